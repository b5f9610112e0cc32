// The page: feed in, runs, scene, tree, details and timeline wired together.
import 'uplot/dist/uPlot.min.css';
import '../style.css';
import { DetailsPane } from './details.js';
import { Feed, FEED_VERSION } from './feed.js';
import { bindLayout } from './layout.js';
import { POSE_SETTINGS } from './pose.js';
import { RunList } from './runs.js';
import { ViewScene } from './scene.js';
import { bindSettingsForm, loadSettings } from './settings.js';
import { ticks } from './timeline.js';
import { ObjectTree } from './tree.js';

const MB = 1024 * 1024;
const PANEL_PERIOD_MS = 200; // how often the panel follows a live run
const $ = (id) => document.getElementById(id);
const NARROW = window.matchMedia('(max-width: 760px)');

const settings = loadSettings();
const runs = new RunList({ historyBytes: settings.historyMB * MB });
const scene = new ViewScene($('viewport'), settings);
const looks = new Map(); // index -> {hidden, trail}
const hud = {
  status: $('status'),
  time: $('sim-time'),
  frames: $('frame-count'),
  missed: $('missed'),
  mode: $('feed-mode'),
  runSelect: $('run-select'),
  offer: $('new-run'),
  offerText: $('new-run-text'),
  historyStart: $('history-start'),
  ticks: $('ticks'),
  notice: $('notice'),
};
// A replay the server plays (wenlox-play --view) can be paused and moved; its
// state comes in 'source' messages. A live feed sends none, and gets no controls.
const source = {
  group: $('source'),
  pause: $('source-pause'),
  seek: $('source-seek'),
  time: $('source-time'),
  state: null, // {paused, start, end, rewinds} as last sent
  dragging: false,
  superseded: null, // the run a seek back started over; the next run takes its place
};
const timeline = {
  slider: $('scrub'),
  pause: $('pause'),
  replay: $('replay'),
  live: $('follow-live'),
  speed: $('speed'),
  loop: $('loop'),
};

// play: 'live' follows the newest frame of the run shown; 'paused' holds the
// cursor; 'replay' moves it on at the pace of the frames' times. `run` is the
// run shown (studied); a new run takes its place only while following live
// the newest run (not `pinned`: one the user picked from the list).
const view = {
  run: null,
  pinned: false,
  cursor: -1,
  shownCursor: -1,
  shownRun: null,
  play: 'live',
  replayClock: 0,
  replayWall: 0,
  dirty: true,
  connection: 'connecting',
  offer: null,
  builtTracks: -1,
  lastPanel: -Infinity,
  panelCursor: null,
  panelStale: true,
  ticksKey: null,
  rebuildDue: false,
};
const log = { types: [], counts: {}, errors: [] };
// For measuring: when each frame arrived and when the page drew it (epoch ms).
const probe = { on: false, pending: [], done: [], drawn: 0, scriptMs: 0 };
const epochNow = () => performance.timeOrigin + performance.now();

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
    view.dirty = true;
  },
});
const details = new DetailsPane($('details-pane'), {
  onSeek: (time) => {
    if (!view.run) return;
    setPlay('paused');
    moveCursor(view.run.frameAtTime(time));
  },
  onPinsChanged: () => panelNow(),
});
scene.onMeshState = (index) => tree.showFacts(view.run, index, scene.nodes.get(index)?.meshState);

function select(index) {
  tree.select(index);
  details.select(index);
  scene.select(index);
  if (scene.following !== null && index !== null) scene.follow(index);
  panelNow();
  if (index === null) return;
  // The pane takes its size now, so that the row it pushes up stays in view.
  details.update(view.run, view.cursor, settings);
  tree.scrollToSelected();
  // Stacked (narrow) the pane sits below the tree: it comes into view.
  if (NARROW.matches) $('object-chart').scrollIntoView({ block: 'nearest', inline: 'nearest' });
}

function panelNow() {
  view.panelStale = true;
  view.dirty = true;
}

function rebuild() {
  const run = view.run;
  scene.build(run, settings, looks);
  scene.select(tree.selected);
  tree.build(run, (index) => scene.nodes.get(index)?.meshState ?? 'none');
  $('simulation-name').textContent = run
    ? run.simulation
      ? run.simulation.name || '(unnamed)'
      : '(no simulation record)'
    : 'waiting for the stream…';
  view.builtTracks = run ? run.tracks.size : -1;
  view.rebuildDue = false;
  showRuns();
  panelNow();
}

function study(run) {
  view.run = run;
  view.pinned = Boolean(run) && run !== runs.live;
  runs.studied = run;
  if (view.offer === run) view.offer = null;
  view.cursor = run ? run.endFrame - 1 : -1;
  rebuild();
}

function noteMessage(type) {
  if (log.types.length < 200) log.types.push(type);
  log.counts[type] = (log.counts[type] ?? 0) + 1;
}

function onMessage(message) {
  noteMessage(message.type);
  if (probe.on && message.type === 'frame') probe.pending.push([message.time, epochNow()]);
  if (message.type === 'hello') {
    if (message.version !== FEED_VERSION) log.errors.push(`feed version ${message.version}, page ${FEED_VERSION}`);
    hud.mode.textContent = message.mode === 'replay' ? 'replay' : 'live';
    timeline.live.textContent = message.mode === 'replay' ? 'Latest' : 'Live';
  }
  if (message.type === 'source') takeSource(message);
  if (message.type === 'notice') showNotice(message.text);
  const change = runs.take(message);
  const about = runs.changed;
  if (change === 'run' && source.superseded) {
    // The same recording from its start: it replaces the run it started over.
    const old = source.superseded;
    source.superseded = null;
    const wasShown = view.run === old;
    runs.forget(old);
    if (wasShown || !view.run) study(runs.live);
    showRuns();
  } else if (change === 'run') {
    if (!view.run || (view.play === 'live' && !view.pinned)) study(runs.live);
    else view.offer = runs.live;
    showRuns();
  } else if (change === 'objects' && about === view.run) {
    // A run of many objects re-announces them one by one: rebuilt once per drawn frame.
    view.rebuildDue = true;
  } else if (change === 'frame' && about === view.run) {
    if (view.run.tracks.size !== view.builtTracks) view.rebuildDue = true;
    if (view.play === 'live') view.cursor = view.run.endFrame - 1;
    view.dirty = true;
  } else if (change === 'end' || message.type === 'reset') {
    showRuns();
    view.dirty = true;
  }
  // The bound may have let go of the run shown, or of frames under the cursor.
  if (view.run && !runs.runs.includes(view.run)) study(runs.live ?? runs.runs[runs.runs.length - 1] ?? null);
  if (view.run && view.cursor < view.run.firstFrame) view.cursor = view.run.firstFrame;
  if (view.offer && !runs.runs.includes(view.offer)) view.offer = null;
}

function takeSource(message) {
  const state = {
    paused: Boolean(message.paused),
    start: Number(message.start) || 0,
    end: Number(message.end) || 0,
    rewinds: Number(message.rewinds) || 0,
  };
  if (source.state && state.rewinds > source.state.rewinds) source.superseded = runs.live;
  source.state = state;
  source.group.hidden = false;
  source.pause.textContent = state.paused ? 'Play source' : 'Pause source';
  source.pause.classList.toggle('active', state.paused);
  source.seek.min = String(state.start);
  source.seek.max = String(state.end);
  view.dirty = true;
}

function showNotice(text) {
  hud.notice.textContent = String(text ?? '');
  hud.notice.hidden = !text;
}

// Where the server's replay stands: the newest frame it has sent.
function sourceTime() {
  const run = runs.live ?? view.run;
  return run && run.endFrame > run.firstFrame ? run.timeOf(run.endFrame - 1) : (source.state?.start ?? 0);
}

function updateSource() {
  if (!source.state) return;
  const at = source.dragging ? Number(source.seek.value) : sourceTime();
  if (!source.dragging) source.seek.value = String(at);
  source.time.textContent = `source ${(at / 1000).toFixed(2)} / ${(source.state.end / 1000).toFixed(2)} s`;
}

function seekSource(time) {
  // The page follows the replay to the moment sought.
  if (feed.send({ type: 'control', action: 'seek', time: Math.round(time) })) setPlay('live');
}

function onStatus(status, delay) {
  view.connection = status;
  hud.status.dataset.state = status;
  hud.status.textContent =
    status === 'lost'
      ? `feed lost, reconnecting in ${(delay / 1000).toFixed(1)} s`
      : status === 'connected'
        ? 'connected'
        : 'connecting…';
}

function runLabel(run) {
  const name = run.simulation?.name || '(unnamed)';
  return `run ${run.id}: ${name}${run.ended ? ' (ended)' : ' (live)'}`;
}

function showRuns() {
  const options = runs.runs.map((run) => {
    const option = document.createElement('option');
    option.value = String(run.id);
    option.textContent = runLabel(run);
    return option;
  });
  hud.runSelect.replaceChildren(...options);
  hud.runSelect.value = view.run ? String(view.run.id) : '';
  hud.runSelect.disabled = runs.runs.length < 2;
  hud.offer.hidden = !view.offer;
  if (view.offer) hud.offerText.textContent = `A new run started: ${view.offer.simulation?.name || '(unnamed)'}.`;
}

// A run still being sent, or the newest one, can be followed live.
const followable = (run) => Boolean(run) && (run === runs.live || !run.ended);

// `jump`: Live goes to the newest run; following the run shown does not.
function setPlay(play, { jump = true } = {}) {
  const run = view.run;
  if (play === 'live' && jump && runs.live && view.run !== runs.live) study(runs.live);
  view.play = play;
  if (play === 'live' && view.run) view.cursor = view.run.endFrame - 1;
  if (play === 'replay' && run) {
    if (view.cursor >= run.endFrame - 1) view.cursor = run.firstFrame;
    view.replayClock = run.timeOf(view.cursor);
    view.replayWall = performance.now();
  }
  runs.studied = view.run;
  timeline.pause.textContent = play === 'paused' ? 'Resume' : 'Pause';
  for (const [button, name] of [
    [timeline.live, 'live'],
    [timeline.replay, 'replay'],
    [timeline.pause, 'paused'],
  ])
    button.classList.toggle('active', view.play === name);
  panelNow();
}

// Pause holds the moment; Resume plays on from it.
function togglePause() {
  setPlay(view.play === 'paused' ? 'replay' : 'paused');
}

function moveCursor(frame) {
  const run = view.run;
  if (!run || run.endFrame === run.firstFrame) return;
  view.cursor = Math.max(run.firstFrame, Math.min(frame, run.endFrame - 1));
  if (view.play === 'replay') {
    view.replayClock = run.timeOf(view.cursor);
    view.replayWall = performance.now();
  }
  panelNow();
}

function step(frames) {
  if (view.play !== 'paused') setPlay('paused');
  moveCursor(view.cursor + frames);
}

function goToEnd() {
  if (followable(view.run)) setPlay('live', { jump: false });
  else {
    setPlay('paused');
    moveCursor(view.run ? view.run.endFrame - 1 : -1);
  }
}

timeline.pause.addEventListener('click', togglePause);
timeline.live.addEventListener('click', () => setPlay('live'));
timeline.replay.addEventListener('click', () => setPlay('replay'));
$('step-back').addEventListener('click', () => step(-1));
$('step-forward').addEventListener('click', () => step(1));
$('go-start').addEventListener('click', () => {
  setPlay('paused');
  moveCursor(view.run ? view.run.firstFrame : 0);
});
$('go-end').addEventListener('click', goToEnd);
timeline.slider.addEventListener('input', () => {
  if (view.play !== 'paused') setPlay('paused');
  if (view.run) moveCursor(view.run.firstFrame + Number(timeline.slider.value));
});
source.pause.addEventListener('click', () => {
  if (source.state) feed.send({ type: 'control', action: source.state.paused ? 'play' : 'pause' });
});
source.seek.addEventListener('input', () => {
  source.dragging = true;
  updateSource();
});
source.seek.addEventListener('change', () => {
  source.dragging = false;
  seekSource(Number(source.seek.value));
});
hud.runSelect.addEventListener('change', () => {
  const run = runs.byId(Number(hud.runSelect.value));
  if (!run || run === view.run) return;
  study(run);
  setPlay(followable(run) ? 'live' : 'paused', { jump: false });
});
$('switch-run').addEventListener('click', () => {
  if (!view.offer) return;
  study(view.offer);
  setPlay('live');
});
$('dismiss-run').addEventListener('click', () => {
  view.offer = null;
  showRuns();
});

document.addEventListener('keydown', (event) => {
  if (event.target.closest?.('input, select, textarea') && event.target.type !== 'range') return;
  if (event.ctrlKey || event.metaKey || event.altKey) return;
  const many = event.shiftKey ? 10 : 1;
  const actions = {
    ' ': togglePause,
    ArrowLeft: () => step(-many),
    ArrowRight: () => step(many),
    Home: () => $('go-start').click(),
    End: goToEnd,
  };
  const action = actions[event.key];
  if (!action) return;
  event.preventDefault();
  action();
});

function advanceReplay(now) {
  const run = view.run;
  if (!run || run.endFrame === run.firstFrame) return;
  const speed = Number(timeline.speed.value) || 1;
  view.replayClock += (now - view.replayWall) * speed;
  view.replayWall = now;
  const before = view.cursor;
  while (view.cursor + 1 < run.endFrame && run.timeOf(view.cursor + 1) <= view.replayClock) view.cursor++;
  if (view.cursor !== before) view.dirty = true;
  if (view.cursor < run.endFrame - 1) return;
  if (timeline.loop.checked) {
    view.cursor = run.firstFrame;
    view.replayClock = run.timeOf(view.cursor);
    view.dirty = true;
  } else if (followable(run)) setPlay('live', { jump: false });
  else setPlay('paused');
}

function updateHud() {
  const run = view.run;
  const held = run ? run.endFrame - run.firstFrame : 0;
  const position = run && held > 0 ? view.cursor - run.firstFrame : -1;
  hud.time.textContent = position >= 0 ? (run.timeOf(view.cursor) / 1000).toFixed(3) : '–';
  hud.frames.textContent = `${position + 1} / ${held}`;
  const missed = run ? run.missed : 0;
  hud.missed.textContent = String(missed);
  hud.missed.parentElement.classList.toggle('warn', missed > 0);
  timeline.slider.max = String(Math.max(0, held - 1));
  timeline.slider.value = String(Math.max(0, position));
  document.body.classList.toggle('ended', Boolean(run?.ended));
  const cut = Boolean(run?.historyCut);
  hud.historyStart.hidden = !cut;
  if (cut) hud.historyStart.textContent = `history from ${(run.timeOf(run.firstFrame) / 1000).toFixed(2)} s`;
  updateTicks(run, held);
  updateSource();
}

function updateTicks(run, held) {
  const start = held > 0 ? run.timeOf(run.firstFrame) : 0;
  const end = held > 0 ? run.timeOf(run.endFrame - 1) : 0;
  const key = `${start}:${Math.floor(end / 250)}`;
  if (key === view.ticksKey) return;
  view.ticksKey = key;
  const span = end - start;
  hud.ticks.replaceChildren(
    ...ticks(start, end).map(({ time, label }) => {
      const tick = document.createElement('span');
      tick.textContent = label;
      tick.style.left = `${span > 0 ? ((time - start) / span) * 100 : 0}%`;
      return tick;
    }),
  );
}

function animate(now) {
  const started = probe.on ? performance.now() : 0;
  if (view.rebuildDue) rebuild();
  if (view.play === 'replay') advanceReplay(now);
  if (view.dirty || view.run !== view.shownRun) {
    if (probe.on) probe.drawn++;
    scene.show(view.run, view.cursor, settings);
    view.shownCursor = view.cursor;
    view.shownRun = view.run;
    updateHud();
    view.dirty = false;
  }
  // A live run moves on every frame; its panel follows a few times a second.
  const due = now - view.lastPanel >= (view.play === 'live' ? PANEL_PERIOD_MS : 0);
  if (view.panelStale || (due && view.shownCursor !== view.panelCursor)) {
    details.update(view.run, view.cursor, settings);
    if (view.run) tree.updateAttributes(view.run, view.cursor);
    view.panelCursor = view.shownCursor;
    view.panelStale = false;
    view.lastPanel = now;
  }
  scene.render();
  if (probe.on) {
    const drawnAt = epochNow();
    for (const [time, arrived] of probe.pending) if (probe.done.length < 1e6) probe.done.push([time, arrived, drawnAt]);
    probe.pending.length = 0;
    probe.scriptMs += performance.now() - started;
  }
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

// Test and debugging handle: read-only views of what the page shows.
window.wenloxView = {
  state: () => {
    const run = view.run;
    const held = run ? run.endFrame - run.firstFrame : 0;
    const at = (frame) => (run && frame >= run.firstFrame && frame < run.endFrame ? run.timeOf(frame) : null);
    return {
      connection: view.connection,
      play: view.play,
      cursor: run ? view.cursor - run.firstFrame : -1,
      frames: held,
      missed: run ? run.missed : 0,
      ended: Boolean(run?.ended),
      time: at(view.cursor),
      shownTime: view.shownRun === run ? at(view.shownCursor) : null,
      simulation: run?.simulation ?? null,
      objects: run ? [...run.objects.values()].map((o) => ({ index: o.index, name: o.name, parent: o.parent })) : [],
      run: run?.id ?? null,
      liveRun: runs.live?.id ?? null,
      offer: view.offer?.id ?? null,
      runs: runs.runs.map((r) => ({
        id: r.id,
        name: r.simulation?.name ?? null,
        frames: r.endFrame - r.firstFrame,
        missed: r.missed,
        cut: r.historyCut,
        firstTime: r.endFrame > r.firstFrame ? r.timeOf(r.firstFrame) : null,
        lastTime: r.endFrame > r.firstFrame ? r.timeOf(r.endFrame - 1) : null,
        ended: r.ended,
      })),
      pinned: view.pinned,
      historyStart: run && held > 0 ? { time: run.timeOf(run.firstFrame), cut: run.historyCut } : null,
      historyBytes: runs.bytes,
      historyBound: runs.historyBytes,
      selected: tree.selected,
      source: source.state ? { ...source.state } : null,
      notice: hud.notice.hidden ? null : hud.notice.textContent,
    };
  },
  messages: () => ({ types: [...log.types], counts: { ...log.counts }, errors: [...log.errors] }),
  positionOf: (index) => scene.worldPositionOf(index),
  // The trail as drawn, and the times of its points.
  trailOf: (index) => {
    const points = scene.trailOf(index);
    const run = view.shownRun;
    if (!points || !run) return null;
    const end = run.sampleAt(index, view.shownCursor);
    const track = run.tracks.get(index);
    const times = [];
    for (let s = end - points.length / 3 + 1; s <= end; s++) times.push(run.timeOf(track.columns.frame[track.slot(s)]));
    return { points, times };
  },
  meshState: (index) => scene.nodes.get(index)?.meshState ?? null,
  // Controls of a replay the server plays, as the page's own buttons send them.
  source: {
    pause: () => feed.send({ type: 'control', action: 'pause' }),
    play: () => feed.send({ type: 'control', action: 'play' }),
    seek: (time) => seekSource(time),
  },
  // The colours the object's shape is drawn in, and its size in metres along the stream's axes.
  shapeLook: (index) => scene.shapeLook(index),
  drawnPixels: () => scene.countDrawnPixels(),
  settings: () => ({ ...settings }),
  // Measuring: start() clears; take() hands over [time, arrived, drawn] per
  // frame, the frames drawn and the time spent drawing them.
  probe: {
    start: () => Object.assign(probe, { on: true, pending: [], done: [], drawn: 0, scriptMs: 0 }),
    take: () => {
      const taken = { frames: probe.done, drawn: probe.drawn, scriptMs: probe.scriptMs };
      Object.assign(probe, { done: [], drawn: 0, scriptMs: 0 });
      return taken;
    },
  },
};

bindLayout();
const feed = new Feed({ onMessage, onStatus });
feed.connect();
setPlay('live');
requestAnimationFrame(animate);
