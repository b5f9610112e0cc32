// Every object's trail in one line, drawn at once: each trail has a slot of
// its own in the positions and is a strip of its own in the index, which
// restarts the strip between trails. One draw instead of one per object
// matters most where the renderer is slow to start a draw (software WebGL).
import * as THREE from 'three';

const RESTART = 0xffffffff; // WebGL 2 always restarts a strip at the largest index

export class TrailLines {
  constructor(parent) {
    this.material = new THREE.LineBasicMaterial({ vertexColors: true, transparent: true, opacity: 0.7 });
    this.line = new THREE.Line(new THREE.BufferGeometry(), this.material);
    this.line.frustumCulled = false;
    parent.add(this.line);
    this.slots = 0;
    this.capacity = 0; // points per slot
    this.counts = new Uint32Array(0);
    this.positions = new Float32Array(0);
    this.indexStale = false;
  }

  // Room for `colours.length` trails (slot i in colours[i]) of up to
  // `capacity` points each; the trails held so far are let go.
  reserve(colours, capacity) {
    this.slots = colours.length;
    this.capacity = Math.max(2, capacity);
    const points = this.slots * this.capacity;
    this.counts = new Uint32Array(this.slots);
    this.positions = new Float32Array(3 * points);
    const colourValues = new Float32Array(3 * points);
    const colour = new THREE.Color();
    colours.forEach((hex, slot) => {
      colour.setHex(hex);
      for (let p = slot * this.capacity; p < (slot + 1) * this.capacity; p++) colour.toArray(colourValues, 3 * p);
    });
    this.line.geometry.dispose();
    const geometry = new THREE.BufferGeometry();
    geometry.setAttribute('position', new THREE.BufferAttribute(this.positions, 3));
    geometry.setAttribute('color', new THREE.BufferAttribute(colourValues, 3));
    geometry.setIndex(new THREE.BufferAttribute(new Uint32Array(Math.max(1, points + this.slots)), 1));
    geometry.setDrawRange(0, 0);
    this.line.geometry = geometry;
    this.indexStale = false;
  }

  // Where slot's points begin in `positions` (3 numbers each).
  offsetOf(slot) {
    return 3 * slot * this.capacity;
  }

  // The slot now holds `count` points from offsetOf(slot) on.
  filled(slot, count) {
    this.counts[slot] = count;
    this.line.geometry.getAttribute('position').needsUpdate = true;
    this.indexStale = true;
  }

  points(slot) {
    const from = this.offsetOf(slot);
    return Array.from(this.positions.subarray(from, from + 3 * this.counts[slot]));
  }

  // The index for what the slots hold now, before the line is drawn.
  update() {
    if (!this.indexStale) return;
    this.indexStale = false;
    const index = this.line.geometry.getIndex();
    const values = index.array;
    let n = 0;
    for (let slot = 0; slot < this.slots; slot++) {
      const count = this.counts[slot];
      if (count < 2) continue;
      const first = slot * this.capacity;
      for (let p = first; p < first + count; p++) values[n++] = p;
      values[n++] = RESTART;
    }
    index.needsUpdate = true;
    this.line.geometry.setDrawRange(0, n);
  }
}
