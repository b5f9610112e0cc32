// The page: feed in, store, scene, panel and timeline wired together.
import 'uplot/dist/uPlot.min.css';
import '../style.css';
import { Feed, FEED_VERSION } from './feed.js';
import { SidePanel } from './panel.js';
import { ViewScene } from './scene.js';
import { bindSettingsForm, loadSettings } from './settings.js';
import { RunStore } from './store.js';

const settings = loadSettings();
const store = new RunStore();
const scene = new ViewScene(document.getElementById('viewport'));
const hud = {
  status: document.getElementById('status'),
  time: document.getElementById('sim-time'),
  frames: document.getElementById('frame-count'),
  missed: document.getElementById('missed'),
  mode: document.getElementById('feed-mode'),
};
const timeline = {
  slider: document.getElementById('scrub'),
  pause: document.getElementById('pause'),
  replay: document.getElementById('replay'),
  live: document.getElementById('follow-live'),
  speed: document.getElementById('speed'),
};

// play: 'live' follows the newest frame; 'paused' holds the cursor; 'replay'
// moves it forward at the pace of the frames' times.
const view = { cursor: -1, shownCursor: -1, play: 'live', replayClock: 0, replayWall: 0, dirty: true, connection: 'connecting' };
const log = { types: [], counts: {}, errors: [] };
const panel = new SidePanel(document.getElementById('side-panel'), {
  onSelect: select,
  onFocus: (index) => scene.focus(index),
});

function select(index) {
  panel.select(index);
  scene.select(index);
  view.dirty = true;
}

function rebuild() {
  scene.build(store.objects, store.indices(), settings);
  panel.showRun(store);
  if (panel.selected !== null) scene.select(panel.selected);
  view.dirty = true;
}

function noteMessage(type) {
  if (log.types.length < 200) log.types.push(type);
  log.counts[type] = (log.counts[type] ?? 0) + 1;
}

function onMessage(message) {
  noteMessage(message.type);
  switch (message.type) {
    case 'hello':
      if (message.version !== FEED_VERSION) log.errors.push(`feed version ${message.version}, page ${FEED_VERSION}`);
      hud.mode.textContent = message.mode === 'replay' ? 'replay' : 'live';
      // Another server (a restarted receiver) numbers its frames afresh.
      if (view.instance !== undefined && view.instance !== message.instance) {
        store.clear();
        view.cursor = -1;
        scene.forgetRecordedTrails();
        rebuild();
      }
      view.instance = message.instance;
      break;
    case 'init':
      store.takeInit(message);
      rebuild();
      break;
    case 'frame': {
      const known = store.indices().length;
      const dropped = store.droppedFrames;
      if (!store.takeFrame(message)) break;
      // A held moment stays the same moment when old frames are let go.
      view.cursor = Math.max(0, view.cursor - (store.droppedFrames - dropped));
      if (store.indices().length !== known) rebuild();
      if (view.play === 'live') view.cursor = store.frames.length - 1;
      view.dirty = true;
      break;
    }
    case 'reset':
      store.clear();
      view.cursor = -1;
      if (view.play !== 'live') setPlay('live');
      scene.forgetRecordedTrails();
      rebuild();
      break;
    case 'end':
      store.ended = true;
      view.dirty = true;
      break;
    default:
      break;
  }
}

function onStatus(status, delay) {
  view.connection = status;
  hud.status.dataset.state = status;
  hud.status.textContent =
    status === 'lost' ? `feed lost, reconnecting in ${(delay / 1000).toFixed(1)} s` : status === 'connected' ? 'connected' : 'connecting…';
}

function setPlay(play) {
  view.play = play;
  if (play === 'live') view.cursor = store.frames.length - 1;
  if (play === 'replay') {
    if (view.cursor >= store.frames.length - 1) view.cursor = 0;
    view.replayClock = store.frames[view.cursor]?.time ?? 0;
    view.replayWall = performance.now();
  }
  timeline.pause.textContent = play === 'paused' ? 'Resume' : 'Pause';
  for (const [button, name] of [
    [timeline.live, 'live'],
    [timeline.replay, 'replay'],
    [timeline.pause, 'paused'],
  ])
    button.classList.toggle('active', view.play === name);
  view.dirty = true;
}

timeline.pause.addEventListener('click', () => setPlay(view.play === 'paused' ? 'live' : 'paused'));
timeline.live.addEventListener('click', () => setPlay('live'));
timeline.replay.addEventListener('click', () => setPlay('replay'));
timeline.slider.addEventListener('input', () => {
  if (view.play !== 'paused') setPlay('paused');
  view.cursor = Number(timeline.slider.value);
  scene.forgetRecordedTrails();
  view.dirty = true;
});

function advanceReplay(now) {
  const speed = Number(timeline.speed.value) || 1;
  view.replayClock += (now - view.replayWall) * speed;
  view.replayWall = now;
  while (view.cursor + 1 < store.frames.length && store.frames[view.cursor + 1].time <= view.replayClock) {
    view.cursor++;
    view.dirty = true;
  }
  if (view.cursor >= store.frames.length - 1) setPlay('live');
}

function updateHud() {
  const frame = store.frames[view.cursor];
  hud.time.textContent = frame ? (frame.time / 1000).toFixed(3) : '–';
  hud.frames.textContent = `${view.cursor + 1} / ${store.frames.length}`;
  hud.missed.textContent = String(store.missed);
  hud.missed.parentElement.classList.toggle('warn', store.missed > 0);
  timeline.slider.max = String(Math.max(0, store.frames.length - 1));
  timeline.slider.value = String(Math.max(0, view.cursor));
  document.body.classList.toggle('ended', store.ended);
}

let lastPanelUpdate = 0;
function animate(now) {
  if (view.play === 'replay') advanceReplay(now);
  if (view.dirty) {
    scene.show(store, view.cursor, settings);
    view.shownCursor = view.cursor;
    updateHud();
    if (now - lastPanelUpdate > 200 || view.play !== 'live') {
      panel.update(store, view.cursor);
      panel.updateTree(store, view.cursor);
      lastPanelUpdate = now;
    }
    view.dirty = view.play === 'live' && now - lastPanelUpdate > 200;
  }
  scene.render();
  requestAnimationFrame(animate);
}

bindSettingsForm(document.getElementById('settings-form'), settings, () => {
  scene.forgetRecordedTrails();
  rebuild();
});

// Test and debugging handle: read-only views of what the page shows.
window.wenloxView = {
  state: () => ({
    connection: view.connection,
    play: view.play,
    cursor: view.cursor,
    frames: store.frames.length,
    missed: store.missed,
    ended: store.ended,
    time: store.frames[view.cursor]?.time ?? null,
    shownTime: store.frames[view.shownCursor]?.time ?? null,
    simulation: store.simulation,
    objects: [...store.objects.values()].map((o) => ({ index: o.index, name: o.name, parent: o.parent })),
  }),
  messages: () => ({ types: [...log.types], counts: { ...log.counts }, errors: [...log.errors] }),
  positionOf: (index) => scene.worldPositionOf(index),
  meshState: (index) => scene.nodes.get(index)?.meshState ?? null,
  drawnPixels: () => scene.countDrawnPixels(),
  settings: () => ({ ...settings }),
};

// A click (not a drag) on an object in the scene selects it.
const viewport = document.getElementById('viewport');
let pressedAt = null;
viewport.addEventListener('pointerdown', (event) => (pressedAt = [event.clientX, event.clientY]));
viewport.addEventListener('pointerup', (event) => {
  if (!pressedAt || Math.hypot(event.clientX - pressedAt[0], event.clientY - pressedAt[1]) > 4) return;
  const index = scene.pick(event.clientX, event.clientY);
  if (index !== null) select(index);
});

new Feed({ onMessage, onStatus }).connect();
setPlay('live');
requestAnimationFrame(animate);
