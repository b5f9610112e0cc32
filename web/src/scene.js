// The 3-D scene: ground grid, axes, one node per object under its parent (or
// under the world in world mode), a box or a loaded mesh in the object's
// colour, trails from the stored history, name labels and the camera.
import * as THREE from 'three';
import { OrbitControls } from 'three/examples/jsm/controls/OrbitControls.js';
import { CSS2DObject, CSS2DRenderer } from 'three/examples/jsm/renderers/CSS2DRenderer.js';
import { GLTFLoader } from 'three/examples/jsm/loaders/GLTFLoader.js';
import { OBJLoader } from 'three/examples/jsm/loaders/OBJLoader.js';
import { STLLoader } from 'three/examples/jsm/loaders/STLLoader.js';
import { BoxBatch } from './box-batch.js';
import { colourOf } from './colours.js';
import { applyGeometry, applyValues, worldRotationX } from './pose.js';
import { trailPoints } from './trail.js';
import { TrailLines } from './trail-lines.js';

const BACKGROUND = 0x1d2228;
const HIGHLIGHT = 0xffffff;
// Every object drawn as a box is a part of a single drawn mesh (BoxBatch),
// and objects of a colour share a material: few draw calls however many objects.
const UNIT_BOX = new THREE.Box3(new THREE.Vector3(-0.5, -0.5, -0.5), new THREE.Vector3(0.5, 0.5, 0.5));
const POSE_VALUES = new Float64Array(6); // the values of the pose being placed
const materials = new Map();
function materialOf(index) {
  const colour = colourOf(index);
  if (!materials.has(colour)) materials.set(colour, new THREE.MeshStandardMaterial({ color: colour }));
  return materials.get(colour);
}
const HOME = { position: new THREE.Vector3(6, 5, 8), target: new THREE.Vector3(0, 0, 0) };

function extensionOf(url) {
  const path = url.split(/[?#]/)[0].toLowerCase();
  const dot = path.lastIndexOf('.');
  return dot < 0 ? '' : path.slice(dot);
}

function loadMesh(url) {
  const extension = extensionOf(url);
  if (extension === '.gltf' || extension === '.glb') return new GLTFLoader().loadAsync(url).then((gltf) => gltf.scene);
  if (extension === '.obj') return new OBJLoader().loadAsync(url);
  if (extension === '.stl')
    return new STLLoader().loadAsync(url).then((geometry) => {
      geometry.computeVertexNormals();
      return new THREE.Mesh(geometry);
    });
  return Promise.reject(new Error(`no loader for ${url}`));
}

// WebGL drawn on the CPU: smoothing its edges costs more than the page can
// spare with many objects, and the page waits for every frame it draws.
export function softwareRenderer() {
  const canvas = document.createElement('canvas');
  const gl = canvas.getContext('webgl2') ?? canvas.getContext('webgl');
  if (!gl) return false;
  const info = gl.getExtension('WEBGL_debug_renderer_info');
  const name = info ? String(gl.getParameter(info.UNMASKED_RENDERER_WEBGL)) : '';
  gl.getExtension('WEBGL_lose_context')?.loseContext();
  return /swiftshader|llvmpipe|softpipe|software/i.test(name);
}

export class ViewScene {
  constructor(container, settings) {
    this.container = container;
    this.software = softwareRenderer();
    this.renderer = new THREE.WebGLRenderer({ antialias: !this.software });
    this.renderer.setPixelRatio(window.devicePixelRatio);
    this.renderer.setClearColor(BACKGROUND);
    container.appendChild(this.renderer.domElement);
    this.labelRenderer = new CSS2DRenderer();
    this.labelRenderer.domElement.className = 'label-layer';
    container.appendChild(this.labelRenderer.domElement);

    this.scene = new THREE.Scene();
    this.camera = new THREE.PerspectiveCamera(50, 1, 0.01, 10000);
    this.controls = new OrbitControls(this.camera, this.renderer.domElement);
    this.controls.addEventListener('change', () => (this.changed = true));
    this.changed = true;
    this.resetCamera();

    this.scene.add(new THREE.HemisphereLight(0xffffff, 0x404850, 1.6));
    const sun = new THREE.DirectionalLight(0xffffff, 1.6);
    sun.position.set(5, 10, 7);
    this.scene.add(sun);
    this.scene.add(new THREE.GridHelper(20, 20, 0x5a6470, 0x39414a));

    // The stream's axes, turned so that the chosen up axis points up from the start.
    this.world = new THREE.Group();
    this.world.rotation.x = worldRotationX(settings);
    this.world.add(new THREE.AxesHelper(1.5));
    this.scene.add(this.world);
    this.trails = new TrailLines(this.world);
    this.trailCapacity = settings.trail;
    this.boxes = null;
    this.outlineBox = new THREE.Box3();
    this.outline = new THREE.Box3Helper(this.outlineBox, HIGHLIGHT);
    this.outline.material.depthTest = false;
    this.outline.renderOrder = 2;
    this.outline.visible = false;
    this.scene.add(this.outline);

    this.nodes = new Map(); // index -> entry {node, shape, instance, mesh, material, trailSlot, label, ...}
    this.selected = null;
    this.following = null;
    this.labels = false;
    this.poseStamp = 1;
    this.trailStride = 1; // the trails draw every trailStride-th sample (see DrawBudget)
    this.coarse = false; // drawn at half the resolution, boxes lit more simply (see DrawBudget)
    this.boxLooks = {
      full: new THREE.MeshStandardMaterial({ vertexColors: true, flatShading: true }),
      // Diffuse light alone, for frames drawn coarse: a third cheaper per pixel in software.
      coarse: new THREE.MeshLambertMaterial({ vertexColors: true, flatShading: true }),
    };
    this.resize();
    new ResizeObserver(() => this.resize()).observe(container);
  }

  drawCoarse(coarse) {
    this.coarse = coarse;
    this.renderer.setPixelRatio(window.devicePixelRatio * (coarse ? 0.5 : 1));
    if (this.boxes) this.boxes.mesh.material = this.boxLook();
    this.resize();
  }

  boxLook() {
    return this.coarse ? this.boxLooks.coarse : this.boxLooks.full;
  }

  resize() {
    this.changed = true;
    const width = this.container.clientWidth || 1;
    const height = this.container.clientHeight || 1;
    this.renderer.setSize(width, height);
    this.labelRenderer.setSize(width, height);
    this.camera.aspect = width / height;
    this.camera.updateProjectionMatrix();
  }

  clear() {
    for (const entry of this.nodes.values()) {
      entry.node.removeFromParent();
      entry.label?.removeFromParent();
    }
    this.nodes.clear();
    this.trails.reserve([], 0);
  }

  // Builds the nodes of a run's objects (announced or seen only in frames).
  build(run, settings, looks) {
    this.changed = true;
    this.clear();
    this.world.rotation.x = worldRotationX(settings);
    if (!run) return this.refreshHighlight();
    for (const index of run.indices()) this.addNode(index, run.objects.get(index), settings);
    this.makeBoxes();
    this.attachAll(settings);
    this.applyLooks(looks);
    this.refreshHighlight();
  }

  addNode(index, object, settings) {
    const node = new THREE.Group();
    node.name = object ? object.name : `#${index}`;
    const shape = new THREE.Group();
    const material = materialOf(index);
    node.add(shape);
    applyGeometry(shape, object ? object.geometry : null, settings);

    const entry = { index, node, shape, instance: -1, material, mesh: null, meshState: 'none', trailDrawn: {}, object };
    entry.meshState = object?.meshUrl ? 'loading' : object?.mesh ? 'not served' : 'none';
    this.nodes.set(index, entry);
    if (object?.meshUrl) this.startMeshLoad(entry, object.meshUrl);
    return entry;
  }

  startMeshLoad(entry, url) {
    loadMesh(url).then(
      (mesh) => {
        if (this.nodes.get(entry.index) !== entry) return;
        // The object's colour, not the file's: it is how the object is told apart.
        mesh.traverse((part) => {
          if (part.isMesh) part.material = entry.material;
        });
        entry.shape.add(mesh);
        entry.mesh = mesh;
        entry.meshState = 'loaded';
        this.changed = true;
        this.onMeshState?.(entry.index);
      },
      (error) => {
        entry.meshState = 'failed';
        console.warn(`mesh ${url} could not be loaded; drawing a box`, error);
        this.onMeshState?.(entry.index);
      },
    );
  }

  makeBoxes() {
    if (this.boxes) {
      this.boxes.mesh.removeFromParent();
      this.boxes.dispose();
    }
    const entries = [...this.nodes.values()];
    this.boxes = new BoxBatch(
      entries.map((entry) => colourOf(entry.index)),
      this.boxLook(),
    );
    entries.forEach((entry, i) => (entry.instance = i));
    this.scene.add(this.boxes.mesh);
    this.makeTrails();
  }

  // A trail slot for each object, each of the trail's length: drawn again when next shown.
  makeTrails() {
    const entries = [...this.nodes.values()];
    this.trails.reserve(
      entries.map((entry) => colourOf(entry.index)),
      this.trailCapacity,
    );
    entries.forEach((entry, slot) => {
      entry.trailSlot = slot;
      entry.trailDrawn = {};
    });
  }

  // Each box where its object's shape is, or nowhere when the object is
  // hidden, has no pose yet or is drawn by its mesh. The shapes' matrices
  // are as show() left them: nothing else moves a node.
  placeBoxes() {
    if (!this.boxes) return;
    for (const entry of this.nodes.values()) {
      if (entry.instance < 0) continue;
      const shown = !entry.mesh && !entry.hidden && entry.node.visible;
      this.boxes.place(entry.instance, shown ? entry.shape.matrixWorld : null);
    }
  }

  // The shape's bounds in the scene: its mesh's, or its box's.
  boundsOf(entry, target = new THREE.Box3()) {
    if (entry.mesh) return target.setFromObject(entry.shape);
    entry.shape.updateWorldMatrix(true, false);
    return target.copy(UNIT_BOX).applyMatrix4(entry.shape.matrixWorld);
  }

  // Children hang under their parents, unless poses are absolute.
  attachAll(settings) {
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

  // looks: index -> {hidden, trail}; labels follow `this.labels`.
  applyLooks(looks) {
    this.changed = true;
    for (const entry of this.nodes.values()) {
      const look = looks.get(entry.index);
      entry.hidden = look?.hidden ?? false;
      entry.trailOn = look?.trail ?? true;
      entry.shape.visible = !entry.hidden;
      if (this.labels && !entry.label) {
        const text = document.createElement('span');
        text.className = 'object-label';
        text.textContent = entry.node.name;
        entry.label = new CSS2DObject(text);
        entry.node.add(entry.label);
      }
      if (entry.label) entry.label.visible = this.labels && !entry.hidden;
    }
  }

  // A new pose reading: every trail point is composed again when next drawn.
  posesChanged() {
    this.poseStamp++;
  }

  // Shows the run at frame k: each object at its last pose at or before k.
  show(run, k, settings) {
    this.changed = true;
    if (!run) return;
    let added = false;
    for (const index of run.tracks.keys()) {
      if (this.nodes.has(index)) continue;
      this.world.add(this.addNode(index, null, settings).node);
      added = true;
    }
    if (added) this.makeBoxes();
    for (const entry of this.nodes.values()) {
      const shown = run.valuesInto(entry.index, k, POSE_VALUES);
      entry.node.visible = shown;
      if (shown) applyValues(entry.node, POSE_VALUES, settings);
    }
    this.world.updateMatrixWorld(true);
    if (settings.trail > this.trails.capacity) {
      this.trailCapacity = settings.trail;
      this.makeTrails();
    }
    for (const entry of this.nodes.values()) this.drawTrail(entry, run, k, settings);
    this.trails.update();
  }

  drawTrail(entry, run, k, settings) {
    const length = entry.trailOn && !entry.hidden && entry.node.visible ? settings.trail : 0;
    const end = run.sampleAt(entry.index, k);
    const first = run.tracks.get(entry.index)?.first;
    const drawn = entry.trailDrawn;
    const stride = this.trailStride;
    if (
      drawn.run === run.id &&
      drawn.end === end &&
      drawn.length === length &&
      drawn.stamp === this.poseStamp &&
      drawn.first === first &&
      drawn.stride === stride
    )
      return;
    drawn.stride = stride;
    drawn.run = run.id;
    drawn.end = end;
    drawn.length = length;
    drawn.stamp = this.poseStamp;
    drawn.first = first;
    const { trails } = this;
    const slot = entry.trailSlot;
    const count = trailPoints(run, entry.index, k, length, settings, this.poseStamp, trails.positions, trails.offsetOf(slot), stride);
    trails.filled(slot, count);
  }

  select(index) {
    this.selected = index;
    this.refreshHighlight();
  }

  refreshHighlight() {
    this.changed = true;
    const entry = this.nodes.get(this.selected);
    this.outline.visible = Boolean(entry && !entry.hidden);
  }

  follow(index) {
    this.following = index;
  }

  resetCamera() {
    this.changed = true;
    this.following = null;
    this.camera.position.copy(HOME.position);
    this.controls.target.copy(HOME.target);
    this.controls.update();
  }

  // Frames the camera on the given objects (all shown ones when null).
  fit(indices = null) {
    this.world.updateMatrixWorld(true);
    const bounds = new THREE.Box3();
    for (const entry of this.nodes.values()) {
      if (indices && !indices.includes(entry.index)) continue;
      if (entry.hidden || !entry.node.visible) continue;
      bounds.union(this.boundsOf(entry));
    }
    if (bounds.isEmpty()) return false;
    const sphere = bounds.getBoundingSphere(new THREE.Sphere());
    const radius = Math.max(sphere.radius, 0.5);
    const distance = radius / Math.sin(THREE.MathUtils.degToRad(this.camera.fov / 2));
    const direction = this.camera.position.clone().sub(this.controls.target).normalize();
    if (direction.lengthSq() === 0) direction.set(0.5, 0.5, 0.7).normalize();
    this.controls.target.copy(sphere.center);
    this.camera.position.copy(sphere.center).addScaledVector(direction, distance);
    this.camera.far = Math.max(10000, distance * 10);
    this.camera.updateProjectionMatrix();
    this.changed = true;
    return true;
  }

  // Keeps the followed object where the camera looks, at the same distance.
  keepFollowing() {
    const entry = this.nodes.get(this.following);
    if (!entry || !entry.node.visible) return;
    const target = entry.node.getWorldPosition(new THREE.Vector3());
    if (target.distanceToSquared(this.controls.target) === 0) return;
    this.camera.position.add(target.clone().sub(this.controls.target));
    this.controls.target.copy(target);
    this.changed = true;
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
    const byShape = new Map();
    const bySlot = new Map();
    for (const entry of this.nodes.values()) {
      if (entry.hidden || !entry.node.visible) continue;
      if (entry.mesh) byShape.set(entry.shape, entry);
      else bySlot.set(entry.instance, entry);
    }
    const box = this.boxes?.pick(caster.ray);
    const boxEntry = box ? bySlot.get(box.slot) : undefined;
    for (const hit of caster.intersectObjects([...byShape.keys()], true)) {
      if (boxEntry && box.distance < hit.distance) break;
      for (let part = hit.object; part; part = part.parent) {
        const entry = byShape.get(part);
        if (entry) return entry.index;
      }
    }
    return boxEntry ? boxEntry.index : null;
  }

  shapeLook(index) {
    const entry = this.nodes.get(index);
    if (!entry) return null;
    const colours = new Set();
    if (entry.mesh) entry.mesh.traverse((part) => part.isMesh && colours.add(part.material.color.getHex()));
    else if (this.boxes) colours.add(this.boxes.colourOf(entry.instance));
    // Measured in the object's own axes, so that its pose does not change the answer.
    this.world.updateMatrixWorld(true);
    const toNode = entry.node.matrixWorld.clone().invert();
    const bounds = new THREE.Box3();
    if (entry.mesh) {
      entry.mesh.traverse((part) => {
        if (!part.isMesh) return;
        part.geometry.computeBoundingBox();
        const matrix = toNode.clone().multiply(part.matrixWorld);
        bounds.union(part.geometry.boundingBox.clone().applyMatrix4(matrix));
      });
    } else {
      bounds.copy(UNIT_BOX).applyMatrix4(entry.shape.matrix);
    }
    const size = bounds.getSize(new THREE.Vector3()).toArray();
    return { colours: [...colours], colour: colourOf(index), size };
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

  // The trail as drawn, in the stream's axes.
  trailOf(index) {
    const entry = this.nodes.get(index);
    return entry ? this.trails.points(entry.trailSlot) : null;
  }

  // Draws the scene when it may look different from the last time drawn.
  render() {
    if (this.following !== null) this.keepFollowing();
    this.controls.update();
    if (!this.changed) return false;
    this.changed = false;
    this.placeBoxes();
    const selected = this.nodes.get(this.selected);
    if (this.outline.visible && selected) this.boundsOf(selected, this.outlineBox);
    this.renderer.render(this.scene, this.camera);
    // The renderer starts on the picture now, not once the page is laid out.
    this.renderer.getContext().flush();
    if (this.labels) this.labelRenderer.render(this.scene, this.camera);
    return true;
  }

  // Renders once and counts the pixels that are not the background.
  countDrawnPixels() {
    this.changed = true;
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
