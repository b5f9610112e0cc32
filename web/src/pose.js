// How the six values and the nine geometry values become a pose. The stream
// does not fix their meaning; these are the page's defaults and settings.
import * as THREE from 'three';

export const DEFAULT_SETTINGS = Object.freeze({
  frame: 'parent', // 'parent': values are relative to the parent; 'world': absolute
  angleUnit: 'rad', // 'rad' | 'deg'
  angleOrder: 'XYZ', // order in which values 3, 4, 5 (about X, Y, Z) are applied
  up: 'z', // 'z' | 'y': the world axis that points up
  geometry: 'scale-offset', // 'scale-offset' | 'ignore'
  trail: 200, // recent positions drawn per object; 0: none
  historyMB: 200, // the page's bound on what it keeps of all runs
});

// Settings that change where a pose puts an object (and so every trail point).
export const POSE_SETTINGS = ['frame', 'angleUnit', 'angleOrder'];

export const ANGLE_ORDERS = ['XYZ', 'XZY', 'YXZ', 'YZX', 'ZXY', 'ZYX'];

function finite(value, fallback = 0) {
  return Number.isFinite(value) ? value : fallback;
}

function angle(value, settings) {
  const v = finite(value);
  return settings.angleUnit === 'deg' ? THREE.MathUtils.degToRad(v) : v;
}

// Sets `target` (an Object3D) to the pose values[0..2] (position) and
// values[3..5] (angles about X, Y and Z).
export function applyValues(target, values, settings) {
  target.position.set(finite(values[0]), finite(values[1]), finite(values[2]));
  target.rotation.set(
    angle(values[3], settings),
    angle(values[4], settings),
    angle(values[5], settings),
    settings.angleOrder,
  );
}

// Geometry 0..2 scale the drawn shape (0 counts as 1), 3..5 move it and 6..8
// turn it inside its object, so a mesh can be fitted to its object's origin.
export function applyGeometry(shape, geometry, settings) {
  if (settings.geometry === 'ignore' || !Array.isArray(geometry)) {
    shape.position.set(0, 0, 0);
    shape.rotation.set(0, 0, 0);
    shape.scale.set(1, 1, 1);
    return;
  }
  const scale = (v) => (finite(v) === 0 ? 1 : finite(v));
  shape.scale.set(scale(geometry[0]), scale(geometry[1]), scale(geometry[2]));
  shape.position.set(finite(geometry[3]), finite(geometry[4]), finite(geometry[5]));
  shape.rotation.set(
    angle(geometry[6], settings),
    angle(geometry[7], settings),
    angle(geometry[8], settings),
    settings.angleOrder,
  );
}

// The rotation of the world group that turns the chosen up axis to the
// display's up (three.js draws with Y up).
export function worldRotationX(settings) {
  return settings.up === 'z' ? -Math.PI / 2 : 0;
}
