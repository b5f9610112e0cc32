// Trails from the stored history: where each sample put its object in the
// world, its parents' poses (as of the sample's frame) composed in. A point
// is composed once per pose reading and kept beside its sample.
import * as THREE from 'three';
import { applyValues } from './pose.js';

const MAX_DEPTH = 64; // a parent chain longer than this is a loop in a damaged stream

const scratch = {
  local: new THREE.Object3D(),
  matrix: new THREE.Matrix4(),
  point: new THREE.Vector3(),
  values: new Float64Array(6),
};

// The chain [object, parent, grandparent, ...], stopping at a loop.
export function ancestry(run, index) {
  const chain = [index];
  for (let up = run.objects.get(index)?.parent ?? null; up !== null && up !== undefined; ) {
    if (chain.includes(up) || chain.length >= MAX_DEPTH) break;
    chain.push(up);
    up = run.objects.get(up)?.parent ?? null;
  }
  return chain;
}

// World position (the stream's axes) of sample `sample` of object `index`,
// into `out` (3 numbers); parents that have no sample yet count as not moved.
export function composePosition(run, index, sample, settings, out) {
  const track = run.tracks.get(index);
  const slot = track.slot(sample);
  const { values, frame } = track.columns;
  const point = scratch.point.set(values[slot * 6], values[slot * 6 + 1], values[slot * 6 + 2]);
  for (let i = 0; i < 3; i++) if (!Number.isFinite(point.getComponent(i))) point.setComponent(i, 0);
  if (settings.frame === 'parent') {
    const chain = ancestry(run, index);
    const k = frame[slot];
    for (let i = 1; i < chain.length; i++) {
      if (!run.valuesInto(chain[i], k, scratch.values)) continue;
      applyValues(scratch.local, scratch.values, settings);
      scratch.local.updateMatrix();
      point.applyMatrix4(scratch.local.matrix);
    }
  }
  out[0] = point.x;
  out[1] = point.y;
  out[2] = point.z;
  return out;
}

// Fills `target` (Float32Array, 3 per point) with the trail of object `index`
// ending at frame k: at most `length` samples, oldest first. `stamp` names the
// pose reading (a new one for every change of settings that moves poses).
// Returns the number of points.
export function trailPoints(run, index, k, length, settings, stamp, target) {
  const end = run.sampleAt(index, k);
  if (end < 0 || length <= 0) return 0;
  const track = run.tracks.get(index);
  const start = Math.max(track.first, end - length + 1);
  const { world, worldStamp } = track.columns;
  const point = [0, 0, 0];
  let n = 0;
  for (let s = start; s <= end; s++, n++) {
    const slot = track.slot(s);
    if (worldStamp[slot] !== stamp) {
      composePosition(run, index, s, settings, point);
      world[slot * 3] = point[0];
      world[slot * 3 + 1] = point[1];
      world[slot * 3 + 2] = point[2];
      worldStamp[slot] = stamp;
    }
    target[n * 3] = world[slot * 3];
    target[n * 3 + 1] = world[slot * 3 + 1];
    target[n * 3 + 2] = world[slot * 3 + 2];
  }
  return n;
}
