// A simulation's blocks as seen by the receiver: objects announced, then one
// coordinate record per object per step, written over loopback.
import { connect } from 'node:net';
import { coordinateMessage, objectMessage, simulationMessage } from './wire.mjs';

// objects: [{index, name, parent?, mesh?, geometry?}]; motion(index, timeMs) -> six values.
export class Simulation {
  constructor(port, { name, objects, motion, stepMs = 20, duration = 600000, attributes = () => [0, 0, 0] }) {
    Object.assign(this, { name, objects, motion, stepMs, duration, attributes });
    this.step = 0;
    this.socket = connect(port, '127.0.0.1');
    this.socket.setNoDelay(true);
    this.ready = new Promise((resolve, reject) => {
      this.socket.once('connect', resolve);
      this.socket.once('error', reject);
    });
  }

  async announce() {
    await this.ready;
    this.socket.write(simulationMessage({ name: this.name, objectCount: this.objects.length, duration: this.duration }));
    for (const object of this.objects) this.socket.write(objectMessage({ ...object, rate: Math.round(1000 / this.stepMs) }));
  }

  // Writes the next step (or the step at `time`, whole milliseconds);
  // resolves when the socket has taken it.
  sendStep(time = this.step++ * this.stepMs) {
    const parts = this.objects.map(({ index }) =>
      coordinateMessage({ time, index, values: this.motion(index, time), attributes: this.attributes(index, time) }),
    );
    const flushed = this.socket.write(Buffer.concat(parts));
    return flushed ? Promise.resolve(time) : new Promise((resolve) => this.socket.once('drain', () => resolve(time)));
  }

  // Steps every `periodMs` of wall time, `stepsPerTick` at a time, until stop().
  start(periodMs = this.stepMs, stepsPerTick = 1) {
    this.timer = setInterval(() => {
      for (let i = 0; i < stepsPerTick; i++) this.sendStep();
    }, periodMs);
  }

  // Sends `count` steps as fast as the socket takes them.
  async sendSteps(count) {
    for (let i = 0; i < count; i++) await this.sendStep();
  }

  stop() {
    clearInterval(this.timer);
    return new Promise((resolve) => this.socket.end(resolve));
  }
}

// `count` objects: every fourth a root, the others each under the one before it.
export function manyObjects(count) {
  return Array.from({ length: count }, (_, index) => ({
    index,
    name: `object ${index}`,
    parent: index % 4 === 0 ? 255 : index - 1,
  }));
}
