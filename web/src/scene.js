// The 3-D scene: ground grid, axes, one node per object under its parent (or
// under the world in world mode), a box or a loaded mesh, and trails.
import * as THREE from 'three';
import { OrbitControls } from 'three/examples/jsm/controls/OrbitControls.js';
import { GLTFLoader } from 'three/examples/jsm/loaders/GLTFLoader.js';
import { OBJLoader } from 'three/examples/jsm/loaders/OBJLoader.js';
import { STLLoader } from 'three/examples/jsm/loaders/STLLoader.js';
import { applyGeometry, applyValues, worldRotationX } from './pose.js';

const BACKGROUND = 0x1d2228;
const PALETTE = [0x4e9af1, 0xf1a94e, 0x6cc570, 0xe0605a, 0xb07de8, 0x4fc9c4, 0xd9cf55, 0xe57fb8];
const HIGHLIGHT = 0xffffff;

function colourOf(index) {
  return PALETTE[index % PALETTE.length];
}

function extensionOf(url) {
  const path = url.split(/[?#]/)[0].toLowerCase();
  const dot = path.lastIndexOf('.');
  return dot < 0 ? '' : path.slice(dot);
}

function loadMesh(url) {
  const extension = extensionOf(url);
  if (extension === '.gltf' || extension === '.glb')
    return new GLTFLoader().loadAsync(url).then((gltf) => gltf.scene);
  if (extension === '.obj') return new OBJLoader().loadAsync(url);
  if (extension === '.stl')
    return new STLLoader().loadAsync(url).then((geometry) => {
      geometry.computeVertexNormals();
      return new THREE.Mesh(geometry, new THREE.MeshStandardMaterial({ color: 0xb8c0c8 }));
    });
  return Promise.reject(new Error(`no loader for ${url}`));
}

export class ViewScene {
  constructor(container) {
    this.container = container;
    this.renderer = new THREE.WebGLRenderer({ antialias: true });
    this.renderer.setPixelRatio(window.devicePixelRatio);
    this.renderer.setClearColor(BACKGROUND);
    container.appendChild(this.renderer.domElement);

    this.scene = new THREE.Scene();
    this.camera = new THREE.PerspectiveCamera(50, 1, 0.01, 10000);
    this.camera.position.set(6, 5, 8);
    this.controls = new OrbitControls(this.camera, this.renderer.domElement);
    this.controls.target.set(0, 0, 0);

    this.scene.add(new THREE.HemisphereLight(0xffffff, 0x404850, 1.6));
    const sun = new THREE.DirectionalLight(0xffffff, 1.6);
    sun.position.set(5, 10, 7);
    this.scene.add(sun);
    this.grid = new THREE.GridHelper(20, 20, 0x5a6470, 0x39414a);
    this.scene.add(this.grid);

    this.world = new THREE.Group();
    this.world.add(new THREE.AxesHelper(1.5));
    this.scene.add(this.world);
    this.nodes = new Map(); // index -> {node, shape, box, mesh, trail, ...}
    this.selected = null;
    this.resize();
    window.addEventListener('resize', () => this.resize());
  }

  resize() {
    const width = this.container.clientWidth || 1;
    const height = this.container.clientHeight || 1;
    this.renderer.setSize(width, height);
    this.camera.aspect = width / height;
    this.camera.updateProjectionMatrix();
  }

  clear() {
    for (const entry of this.nodes.values()) {
      entry.node.removeFromParent();
      entry.trail.removeFromParent();
    }
    this.nodes.clear();
    this.selected = null;
  }

  // Builds the nodes for the announced objects (and any object seen only in frames).
  build(objects, indices, settings) {
    this.clear();
    this.world.rotation.x = worldRotationX(settings);
    for (const index of indices) this.addNode(index, objects.get(index), settings);
    this.attachAll(objects, settings);
  }

  addNode(index, object, settings) {
    const node = new THREE.Group();
    node.name = object ? object.name : `#${index}`;
    const shape = new THREE.Group();
    const material = new THREE.MeshStandardMaterial({ color: colourOf(index) });
    const box = new THREE.Mesh(new THREE.BoxGeometry(0.5, 0.5, 0.5), material);
    shape.add(box);
    node.add(shape);
    applyGeometry(shape, object ? object.geometry : null, settings);

    const trailGeometry = new THREE.BufferGeometry();
    trailGeometry.setAttribute('position', new THREE.BufferAttribute(new Float32Array(3 * 2), 3));
    trailGeometry.setDrawRange(0, 0);
    const trail = new THREE.Line(
      trailGeometry,
      new THREE.LineBasicMaterial({ color: colourOf(index), transparent: true, opacity: 0.7 }),
    );
    trail.frustumCulled = false;
    this.world.add(trail);

    const entry = { index, node, shape, box, material, mesh: null, meshState: 'none', trail, object };
    this.nodes.set(index, entry);
    if (object && object.meshUrl) this.startMeshLoad(entry, object.meshUrl);
    return entry;
  }

  startMeshLoad(entry, url) {
    entry.meshState = 'loading';
    loadMesh(url).then(
      (mesh) => {
        if (this.nodes.get(entry.index) !== entry) return;
        entry.shape.remove(entry.box);
        entry.shape.add(mesh);
        entry.mesh = mesh;
        entry.meshState = 'loaded';
        this.refreshHighlight();
      },
      (error) => {
        entry.meshState = 'failed';
        console.warn(`mesh ${url} could not be loaded; drawing a box`, error);
      },
    );
  }

  // Children hang under their parents, unless poses are absolute.
  attachAll(objects, settings) {
    for (const entry of this.nodes.values()) {
      const parentIndex = entry.object ? entry.object.parent : null;
      const parent =
        settings.frame === 'parent' && parentIndex !== null && this.nodes.has(parentIndex)
          ? this.nodes.get(parentIndex).node
          : this.world;
      if (entry.node.parent !== parent && !this.wouldCycle(entry, parent)) parent.add(entry.node);
      else if (!entry.node.parent) this.world.add(entry.node);
    }
  }

  wouldCycle(entry, parent) {
    for (let up = parent; up; up = up.parent) if (up === entry.node) return true;
    return false;
  }

  ensureNode(index, settings) {
    return this.nodes.get(index) ?? this.addNode(index, null, settings);
  }

  // Shows the state at frame k: each object at its last pose at or before k.
  show(store, k, settings) {
    for (const index of store.indices()) {
      const entry = this.ensureNode(index, settings);
      const state = store.valuesAt(index, k);
      entry.node.visible = state !== null;
      if (state) applyValues(entry.node, state.values, settings);
    }
    this.world.updateMatrixWorld(true);
    for (const entry of this.nodes.values()) this.drawTrail(entry, store, k, settings);
  }

  drawTrail(entry, store, k, settings) {
    const count = settings.trail;
    const end = store.sampleAt(entry.index, k);
    if (count <= 0 || end < 0 || settings.frame === 'parent' && entry.node.parent !== this.world) {
      // A child's trail would need its parents' past poses: drawn from the
      // node's own world positions as they are recorded below instead.
      this.drawRecordedTrail(entry, count);
      return;
    }
    const track = store.samples.get(entry.index);
    const start = Math.max(0, end - count + 1);
    const points = end - start + 1;
    const attribute = this.trailBuffer(entry, points);
    for (let i = 0; i < points; i++) {
      const at = start + i;
      attribute.setXYZ(
        i,
        Number.isFinite(track.values[0][at]) ? track.values[0][at] : 0,
        Number.isFinite(track.values[1][at]) ? track.values[1][at] : 0,
        Number.isFinite(track.values[2][at]) ? track.values[2][at] : 0,
      );
    }
    attribute.needsUpdate = true;
    entry.trail.geometry.setDrawRange(0, points);
  }

  drawRecordedTrail(entry, count) {
    entry.recorded = entry.recorded ?? [];
    if (count <= 0 || !entry.node.visible) {
      entry.trail.geometry.setDrawRange(0, 0);
      return;
    }
    const here = entry.node.getWorldPosition(new THREE.Vector3());
    this.world.worldToLocal(here);
    const last = entry.recorded[entry.recorded.length - 1];
    if (!last || last.distanceToSquared(here) > 1e-12) entry.recorded.push(here);
    while (entry.recorded.length > count) entry.recorded.shift();
    const attribute = this.trailBuffer(entry, entry.recorded.length);
    entry.recorded.forEach((p, i) => attribute.setXYZ(i, p.x, p.y, p.z));
    attribute.needsUpdate = true;
    entry.trail.geometry.setDrawRange(0, entry.recorded.length);
  }

  trailBuffer(entry, points) {
    let attribute = entry.trail.geometry.getAttribute('position');
    if (attribute.count < points) {
      attribute = new THREE.BufferAttribute(new Float32Array(3 * Math.max(points, 2 * attribute.count)), 3);
      entry.trail.geometry.setAttribute('position', attribute);
    }
    return attribute;
  }

  forgetRecordedTrails() {
    for (const entry of this.nodes.values()) entry.recorded = [];
  }

  select(index) {
    this.selected = index;
    this.refreshHighlight();
  }

  refreshHighlight() {
    for (const entry of this.nodes.values()) {
      const on = entry.index === this.selected;
      entry.node.traverse((part) => {
        if (!part.isMesh) return;
        const materials = Array.isArray(part.material) ? part.material : [part.material];
        for (const material of materials) {
          if (!material.emissive) continue;
          material.emissive.setHex(on ? HIGHLIGHT : 0x000000);
          material.emissiveIntensity = on ? 0.35 : 0;
        }
      });
    }
  }

  // Turns the camera to an object, keeping its distance.
  focus(index) {
    const entry = this.nodes.get(index);
    if (!entry) return;
    const target = entry.node.getWorldPosition(new THREE.Vector3());
    this.camera.position.add(target.clone().sub(this.controls.target));
    this.controls.target.copy(target);
  }

  // The object drawn at a point of the viewport, or null.
  pick(clientX, clientY) {
    const bounds = this.renderer.domElement.getBoundingClientRect();
    const pointer = new THREE.Vector2(
      ((clientX - bounds.left) / bounds.width) * 2 - 1,
      -((clientY - bounds.top) / bounds.height) * 2 + 1,
    );
    const caster = new THREE.Raycaster();
    caster.setFromCamera(pointer, this.camera);
    const shapes = [...this.nodes.values()].map((entry) => entry.shape);
    for (const hit of caster.intersectObjects(shapes, true)) {
      for (let part = hit.object; part; part = part.parent) {
        const entry = [...this.nodes.values()].find((e) => e.shape === part);
        if (entry) return entry.index;
      }
    }
    return null;
  }

  // Where an object is drawn, in world coordinates (the stream's axes).
  worldPositionOf(index) {
    const entry = this.nodes.get(index);
    if (!entry) return null;
    this.world.updateMatrixWorld(true);
    const p = entry.node.getWorldPosition(new THREE.Vector3());
    this.world.worldToLocal(p);
    return [p.x, p.y, p.z];
  }

  render() {
    this.controls.update();
    this.renderer.render(this.scene, this.camera);
  }

  // Renders once and counts the pixels that are not the background.
  countDrawnPixels() {
    this.render();
    const gl = this.renderer.getContext();
    const width = gl.drawingBufferWidth;
    const height = gl.drawingBufferHeight;
    const pixels = new Uint8Array(width * height * 4);
    gl.readPixels(0, 0, width, height, gl.RGBA, gl.UNSIGNED_BYTE, pixels);
    const r = (BACKGROUND >> 16) & 255;
    const g = (BACKGROUND >> 8) & 255;
    const b = BACKGROUND & 255;
    let drawn = 0;
    for (let i = 0; i < pixels.length; i += 4)
      if (Math.abs(pixels[i] - r) + Math.abs(pixels[i + 1] - g) + Math.abs(pixels[i + 2] - b) > 24) drawn++;
    return drawn;
  }
}
