// The page: feed in, runs, scene, tree, details and timeline wired together.
import 'uplot/dist/uPlot.min.css';
import '../style.css';
import { ReplayControls } from './controls.js';
import { DetailsPane } from './details.js';
import { DrawBudget } from './draw-budget.js';
import { Feed, FEED_VERSION } from './feed.js';
import { installHandle, Probe } from './handle.js';
import { LagMeter } from './lag.js';
import { bindLayout } from './layout.js';
import { Playback } from './playback.js';
import { POSE_SETTINGS } from './pose.js';
import { RunList } from './runs.js';
import { ViewScene } from './scene.js';
import { bindSettingsForm, loadSettings } from './settings.js';
import { SourceControls } from './source.js';
import { StatusBar } from './statusbar.js';
import { ObjectTree } from './tree.js';

const MB = 1024 * 1024;
const PANEL_PERIOD_MS = 200; // how often the panel follows a live run
const LAG_PERIOD_MS = 200; // how often the lag and pace shown follow
// How often the bars follow a live run: each change of their text or slider
// costs the page a layout and a paint, which at the drawing's rate would be
// as much as the page's own work, for figures too quick to read.
const BARS_PERIOD_MS = 100;
const $ = (id) => document.getElementById(id);
const NARROW = window.matchMedia('(max-width: 760px)');

const settings = loadSettings();
const runs = new RunList({ historyBytes: settings.historyMB * MB });
const scene = new ViewScene($('viewport'), settings);
const looks = new Map(); // index -> {hidden, trail}
const statusBar = new StatusBar();
const playback = new Playback(runs, {
  onStudy: () => {
    lag.reset();
    rebuild();
  },
  onPlay: (play) => controls.showPlay(play),
  onMoved: panelNow,
});
const controls = new ReplayControls(playback);
const source = new SourceControls(runs, {
  send: (message) => feed.send(message),
  onSought: () => playback.setPlay('live'),
  onChanged: () => (playback.dirty = true),
  shownRun: () => playback.run,
});
// What the wiring itself keeps: when the scene and the panel were last built.
const wiring = {
  builtRun: null,
  builtTracks: -1,
  lastPanel: -Infinity,
  panelCursor: null,
  panelStale: true,
  rebuildDue: false,
  lastLag: -Infinity,
  barsStale: true,
  lastBars: -Infinity,
  slowDownMs: 0, // the test hook's busy time per animation frame
};
const log = { types: [], counts: {}, errors: [] };
const probe = new Probe();
const lag = new LagMeter();
const budget = new DrawBudget();

const tree = new ObjectTree($('tree-pane'), looks, {
  onSelect: select,
  onDoubleClick: (index) => {
    select(index);
    scene.fit([index]);
    scene.follow(index);
    $('cam-follow').classList.add('active');
  },
  onLooksChanged: () => {
    scene.applyLooks(looks);
    scene.refreshHighlight();
    playback.dirty = true;
  },
});
const details = new DetailsPane($('details-pane'), {
  onSeek: (time) => {
    if (!playback.run) return;
    playback.setPlay('paused');
    playback.moveCursor(playback.run.frameAtTime(time));
  },
  onPinsChanged: () => panelNow(),
});
scene.onMeshState = (index) => tree.showFacts(playback.run, index, scene.nodes.get(index)?.meshState);

function select(index) {
  tree.select(index);
  details.select(index);
  scene.select(index);
  if (scene.following !== null && index !== null) scene.follow(index);
  panelNow();
  if (index === null) return;
  // The pane takes its size now, so that the row it pushes up stays in view.
  details.update(playback.run, playback.cursor, settings);
  tree.scrollToSelected();
  // Stacked (narrow) the pane sits below the tree: it comes into view.
  if (NARROW.matches) $('object-chart').scrollIntoView({ block: 'nearest', inline: 'nearest' });
}

function panelNow() {
  wiring.panelStale = true;
  playback.dirty = true;
}

function rebuild() {
  const run = playback.run;
  // Another run starts from the full picture: what the last one gave up says
  // nothing of what this one costs.
  if (run !== wiring.builtRun) budget.reset();
  wiring.builtRun = run;
  scene.build(run, settings, looks);
  scene.select(tree.selected);
  tree.build(run, (index) => scene.nodes.get(index)?.meshState ?? 'none');
  $('simulation-name').textContent = run
    ? run.simulation
      ? run.simulation.name || '(unnamed)'
      : '(no simulation record)'
    : 'waiting for the stream…';
  wiring.builtTracks = run ? run.tracks.size : -1;
  wiring.rebuildDue = false;
  showRuns();
  panelNow();
}

function showRuns() {
  statusBar.showRuns(runs, playback.run, playback.offer);
}

function noteMessage(type) {
  if (log.types.length < 200) log.types.push(type);
  log.counts[type] = (log.counts[type] ?? 0) + 1;
}

// A packet from the feed's worker: its frames filed in the order they came,
// with the other messages between them where they came.
function onPacket(packet) {
  const started = probe.on ? performance.now() : 0;
  let filed = 0;
  try {
    for (const { at, message } of packet.messages) {
      fileFrames(packet, filed, at);
      filed = at;
      onMessage(message);
    }
    fileFrames(packet, filed, packet.frameCount);
  } finally {
    // Whatever went wrong with one packet, the next one comes.
    feed.giveBack(packet);
  }
  probe.filed(started);
}

function fileFrames(packet, from, to) {
  for (let f = from; f < to; f++) {
    const time = packet.frames.time[f];
    const arrived = packet.frames.arrived[f];
    noteMessage('frame');
    probe.arrived(time, arrived);
    if (runs.takePacketFrame(packet, f) === 'frame' && runs.changed === playback.run) {
      if (playback.run.tracks.size !== wiring.builtTracks) wiring.rebuildDue = true;
      playback.frameArrived();
      lag.received(arrived, time);
    }
    playback.keepWithinHistory();
  }
}

function onMessage(message) {
  noteMessage(message.type);
  if (message.type === 'hello') {
    if (message.version !== FEED_VERSION) log.errors.push(`feed version ${message.version}, page ${FEED_VERSION}`);
    statusBar.showMode(message.mode);
    controls.showMode(message.mode);
    tree.meshFolder = message.meshes !== false;
  }
  if (message.type === 'source') source.take(message);
  if (message.type === 'notice') statusBar.showNotice(message.text);
  const change = runs.take(message);
  const about = runs.changed;
  if (change === 'run' && source.superseded) {
    // The same recording from its start: it replaces the run it started over.
    const old = source.takeSuperseded();
    const wasShown = playback.run === old;
    runs.forget(old);
    if (wasShown || !playback.run) playback.study(runs.live);
    showRuns();
  } else if (change === 'run') {
    if (!playback.run || (playback.play === 'live' && !playback.pinned)) playback.study(runs.live);
    else playback.offer = runs.live;
    showRuns();
  } else if (change === 'objects' && about === playback.run) {
    // A run of many objects re-announces them one by one: rebuilt once per drawn frame.
    wiring.rebuildDue = true;
  } else if (change === 'end' || message.type === 'reset') {
    showRuns();
    playback.dirty = true;
  }
  playback.keepWithinHistory();
}

function onStatus(status, delay) {
  statusBar.showConnection(status, delay);
}

// The runs held, and the offer of a new one.
statusBar.runSelect.addEventListener('change', () => {
  const run = runs.byId(Number(statusBar.runSelect.value));
  if (!run || run === playback.run) return;
  playback.study(run);
  playback.setPlay(playback.followable(run) ? 'live' : 'paused', { jump: false });
});
$('switch-run').addEventListener('click', () => {
  if (!playback.offer) return;
  playback.study(playback.offer);
  playback.setPlay('live');
});
$('dismiss-run').addEventListener('click', () => {
  playback.offer = null;
  showRuns();
});

// The test hook's way to make the page fall behind: busy for `ms` per frame.
function busyFor(ms) {
  const end = performance.now() + ms;
  while (performance.now() < end);
}

function animate(now) {
  const started = probe.on ? performance.now() : 0;
  if (wiring.slowDownMs > 0) busyFor(wiring.slowDownMs);
  if (wiring.rebuildDue) rebuild();
  if (playback.play === 'replay') playback.advance(now, controls.speed, controls.looping);
  const draw = playback.dirty || playback.run !== playback.shownRun;
  if (draw) {
    probe.drew();
    scene.show(playback.run, playback.cursor, settings);
    playback.shown();
    if (playback.play === 'live') lag.drawnLive(Probe.now());
  }
  if (playback.play !== 'live') lag.notLive();
  // The picture first: the renderer works on it while the page lays out the rest.
  scene.render();
  const stride = budget.frame(now, draw, scene.trails.slots * settings.trail, scene.nodes.size);
  if (stride !== scene.trailStride || budget.coarse !== scene.coarse) {
    scene.trailStride = stride;
    if (budget.coarse !== scene.coarse) scene.drawCoarse(budget.coarse);
    statusBar.showBudget(stride, budget.coarse);
    playback.dirty = true;
  }
  if (draw) wiring.barsStale = true;
  if (wiring.barsStale && (playback.play !== 'live' || now - wiring.lastBars >= BARS_PERIOD_MS)) {
    statusBar.update(playback.run, playback.cursor);
    controls.update(playback.run, playback.cursor);
    source.update();
    wiring.barsStale = false;
    wiring.lastBars = now;
  }
  // A live run moves on every frame; its panel follows a few times a second.
  const due = now - wiring.lastPanel >= (playback.play === 'live' ? PANEL_PERIOD_MS : 0);
  if (wiring.panelStale || (due && playback.shownCursor !== wiring.panelCursor)) {
    details.update(playback.run, playback.cursor, settings);
    if (playback.run) tree.updateAttributes(playback.run, playback.cursor);
    wiring.panelCursor = playback.shownCursor;
    wiring.panelStale = false;
    wiring.lastPanel = now;
  }
  if (now - wiring.lastLag >= LAG_PERIOD_MS) {
    const epoch = Probe.now();
    statusBar.showLag(playback.play === 'live' ? lag.lagMs(epoch) : null, lag.pace(epoch));
    wiring.lastLag = now;
  }
  probe.frameEnded(started);
  requestAnimationFrame(animate);
}

bindSettingsForm($('settings-form'), settings, (next, before) => {
  runs.historyBytes = next.historyMB * MB;
  if (POSE_SETTINGS.some((name) => next[name] !== before[name])) scene.posesChanged();
  rebuild();
});

// Camera and scene controls.
$('cam-follow').addEventListener('click', (event) => {
  const on = scene.following === null && tree.selected !== null;
  scene.follow(on ? tree.selected : null);
  event.currentTarget.classList.toggle('active', on);
});
$('cam-fit').addEventListener('click', () => scene.fit());
$('cam-reset').addEventListener('click', () => {
  scene.resetCamera();
  $('cam-follow').classList.remove('active');
});
$('cam-labels').addEventListener('click', (event) => {
  scene.labels = !scene.labels;
  event.currentTarget.classList.toggle('active', scene.labels);
  scene.applyLooks(looks);
});

// A click (not a drag) in the scene selects what is under it, or nothing.
const viewport = $('viewport');
let pressedAt = null;
viewport.addEventListener('pointerdown', (event) => (pressedAt = [event.clientX, event.clientY]));
viewport.addEventListener('pointerup', (event) => {
  if (event.target.closest('button')) return;
  if (!pressedAt || Math.hypot(event.clientX - pressedAt[0], event.clientY - pressedAt[1]) > 4) return;
  select(scene.pick(event.clientX, event.clientY));
});

installHandle({
  playback,
  runs,
  statusBar,
  tree,
  source,
  scene,
  settings,
  log,
  probe,
  slowDown: (ms) => (wiring.slowDownMs = Math.max(0, Number(ms) || 0)),
});
bindLayout();
const feed = new Feed({ onPacket, onStatus });
feed.connect();
playback.setPlay('live');
requestAnimationFrame(animate);
