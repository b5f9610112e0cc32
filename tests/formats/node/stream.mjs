// A wenlox stream built byte by byte from the wire format, independently of the C++
// encoders, and the values a reader of the channels must find in it.
import * as THREE from 'three';

function text(bytes, offset, value, width) {
  const encoded = Buffer.from(value, 'latin1');
  if (encoded.length >= width) throw new Error(`${value} does not fit ${width} bytes`);
  encoded.copy(bytes, offset);
}

export function simulationMessage({ name, duration, objectCount }) {
  const bytes = Buffer.alloc(60);
  bytes[0] = 1;
  bytes[1] = objectCount;
  bytes.writeInt32LE(0, 2);
  bytes.writeInt32LE(duration, 6);
  text(bytes, 10, name, 40);
  return bytes;
}

export function objectMessage({ index, parent = 255, mesh = '', name, geometry, rate }) {
  const bytes = Buffer.alloc(156);
  bytes[0] = 2;
  bytes[1] = index;
  bytes.writeInt32LE(0, 2);
  text(bytes, 6, mesh, 80);
  text(bytes, 87, name, 20);
  geometry.forEach((value, i) => bytes.writeFloatBE(value, 108 + 4 * i));
  bytes[144] = parent;
  bytes[145] = rate;
  return bytes;
}

export function coordinateMessage({ time, index, attributes, values }) {
  const bytes = Buffer.alloc(40);
  bytes[0] = 3;
  bytes.writeInt32LE(time, 1);
  bytes[5] = index;
  attributes.forEach((value, i) => (bytes[6 + i] = value));
  for (let i = 0; i < 3; ++i) bytes.writeFloatBE(values[3 + i], 9 + 4 * i);
  for (let i = 0; i < 3; ++i) bytes.writeFloatBE(values[i], 21 + 4 * i);
  return bytes;
}

// Three objects: a base, an arm under it, and one whose name collides with the world
// frame; `steps` samples of each at 10 ms.
export function demoRun({ name = 'demo', steps = 20 } = {}) {
  const objects = [
    { index: 0, name: 'base', geometry: [2, 1, 0.5, 0, 0, 0, 0, 0, 0], rate: 100 },
    { index: 1, parent: 0, name: 'arm', geometry: [0, 0, 0, 0.1, 0.2, 0.3, 0, 0, 0.5], rate: 100 },
    { index: 2, name: 'world', geometry: [1, 1, 1, 0, 0, 0, 0, 0, 0], rate: 50 },
  ];
  const coordinates = [];
  for (let step = 0; step < steps; ++step) {
    for (const object of objects) {
      const t = step * 0.01;
      coordinates.push({
        time: step * 10,
        index: object.index,
        attributes: [object.index, step % 256, 7],
        values: [object.index + t, -t, 0.5, 0.1 * step, -0.05 * object.index, 0.2 + t].map(Math.fround),
      });
    }
  }
  const messages = [
    simulationMessage({ name, duration: steps * 10, objectCount: objects.length }),
    ...objects.map(objectMessage),
    ...coordinates.map(coordinateMessage),
  ];
  return { objects, coordinates, bytes: Buffer.concat(messages) };
}

// The frames the naming rule gives the demo's objects.
export const demoFrames = { 0: 'base', 1: 'arm', 2: 'world#2' };
export const demoParents = { 0: 'world', 1: 'base', 2: 'world' };

// The orientation the page gives angles about X, Y and Z, by default radians and XYZ.
export function pageQuaternion([x, y, z], order = 'XYZ') {
  const q = new THREE.Quaternion().setFromEuler(new THREE.Euler(x, y, z, order));
  return { x: q.x, y: q.y, z: q.z, w: q.w };
}
