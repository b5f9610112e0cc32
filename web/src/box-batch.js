// Every object drawn as a box, in one mesh of one draw: each box is eight
// corners of its own, placed on the CPU where its shape is. Instancing would
// say the same in fewer bytes, but a software renderer (SwiftShader) sets up
// every instance as a draw of its own, which cost about 0.1 ms a box; a real
// GPU draws either form in no time. The faces are lit flat from their own
// slope, as a box's faces are, so the corners need no normals.
import * as THREE from 'three';

const CORNERS = 8;
// Corner c of the unit box at (±0.5, ±0.5, ±0.5): bit 0 is x, bit 1 y, bit 2 z.
const CORNER = Array.from({ length: CORNERS }, (_, c) => [c & 1 ? 0.5 : -0.5, c & 2 ? 0.5 : -0.5, c & 4 ? 0.5 : -0.5]);
// Two triangles per face, counter-clockwise seen from outside.
const FACES = [
  [1, 3, 7, 5], // +x
  [0, 4, 6, 2], // -x
  [2, 6, 7, 3], // +y
  [0, 1, 5, 4], // -y
  [4, 5, 7, 6], // +z
  [0, 2, 3, 1], // -z
];
const TRIANGLES = FACES.flatMap(([a, b, c, d]) => [a, b, c, a, c, d]);
const UNIT_BOX = new THREE.Box3(new THREE.Vector3(-0.5, -0.5, -0.5), new THREE.Vector3(0.5, 0.5, 0.5));
const scratch = { inverse: new THREE.Matrix4(), ray: new THREE.Ray(), hit: new THREE.Vector3() };

export class BoxBatch {
  // colours: the box of slot i in colours[i] (0xRRGGBB); material: one that
  // takes vertex colours and no normals. The material outlives the batch: a
  // program let go would be compiled again for the next batch, which a
  // software renderer takes a long frame over.
  constructor(colours, material) {
    this.slots = colours.length;
    this.positions = new Float32Array(Math.max(1, this.slots) * CORNERS * 3);
    this.placed = new Array(this.slots).fill(null); // the matrix each box stands at, or null
    const colourValues = new Float32Array(this.positions.length);
    const colour = new THREE.Color();
    colours.forEach((hex, slot) => {
      colour.setHex(hex);
      for (let c = 0; c < CORNERS; c++) colour.toArray(colourValues, 3 * (slot * CORNERS + c));
    });
    const Index = this.slots * CORNERS > 0xffff ? Uint32Array : Uint16Array;
    const index = new Index(this.slots * TRIANGLES.length);
    for (let slot = 0; slot < this.slots; slot++)
      for (let i = 0; i < TRIANGLES.length; i++) index[slot * TRIANGLES.length + i] = slot * CORNERS + TRIANGLES[i];
    const geometry = new THREE.BufferGeometry();
    geometry.setAttribute('position', new THREE.BufferAttribute(this.positions, 3));
    geometry.setAttribute('color', new THREE.BufferAttribute(colourValues, 3));
    geometry.setIndex(new THREE.BufferAttribute(index, 1));
    this.mesh = new THREE.Mesh(geometry, material);
    this.mesh.frustumCulled = false;
    // Picked by pick(), not by the scene's raycaster.
    this.mesh.raycast = () => {};
  }

  // The box of `slot` where `matrix` (a shape's matrixWorld) puts the unit
  // box, or nowhere (null).
  place(slot, matrix) {
    const at = slot * CORNERS * 3;
    const p = this.positions;
    if (!matrix) {
      p.fill(0, at, at + CORNERS * 3);
      this.placed[slot] = null;
    } else {
      const e = matrix.elements;
      for (let c = 0; c < CORNERS; c++) {
        const [x, y, z] = CORNER[c];
        const o = at + 3 * c;
        p[o] = e[0] * x + e[4] * y + e[8] * z + e[12];
        p[o + 1] = e[1] * x + e[5] * y + e[9] * z + e[13];
        p[o + 2] = e[2] * x + e[6] * y + e[10] * z + e[14];
      }
      this.placed[slot] = (this.placed[slot] ?? new THREE.Matrix4()).copy(matrix);
    }
    this.mesh.geometry.getAttribute('position').needsUpdate = true;
  }

  // The box slot the ray (in the scene's axes) meets first, and how far
  // along it; null when it meets none.
  pick(ray) {
    let best = null;
    for (let slot = 0; slot < this.slots; slot++) {
      const matrix = this.placed[slot];
      if (!matrix || matrix.determinant() === 0) continue;
      const local = scratch.ray.copy(ray).applyMatrix4(scratch.inverse.copy(matrix).invert());
      if (!local.intersectBox(UNIT_BOX, scratch.hit)) continue;
      const distance = scratch.hit.applyMatrix4(matrix).distanceTo(ray.origin);
      if (!best || distance < best.distance) best = { slot, distance };
    }
    return best;
  }

  // The colour the box of `slot` is drawn in (0xRRGGBB).
  colourOf(slot) {
    const colours = this.mesh.geometry.getAttribute('color');
    return new THREE.Color().fromArray(colours.array, 3 * slot * CORNERS).getHex();
  }

  dispose() {
    this.mesh.geometry.dispose();
  }
}
