// The tests' and the benchmark's handle on the page (window.wenloxView):
// read-only views of what it shows, the controls a user has, and a probe.

// For measuring: when each frame arrived and when the page drew it (epoch ms).
export class Probe {
  constructor() {
    this.on = false;
    this.clear();
  }

  clear() {
    this.pending = [];
    this.done = [];
    this.drawn = 0;
    this.scriptMs = 0;
  }

  static now() {
    return performance.timeOrigin + performance.now();
  }

  // A frame came off the socket at `arrived` (epoch ms, stamped by the feed's worker).
  arrived(time, arrived) {
    if (this.on) this.pending.push([time, arrived]);
  }

  drew() {
    if (this.on) this.drawn++;
  }

  // An animation frame that began at `started` (performance.now()) has ended.
  frameEnded(started) {
    if (!this.on) return;
    const drawnAt = Probe.now();
    for (const [time, arrived] of this.pending) if (this.done.length < 1e6) this.done.push([time, arrived, drawnAt]);
    this.pending.length = 0;
    this.scriptMs += performance.now() - started;
  }

  // start() clears; take() hands over [time, arrived, drawn] per frame, the
  // frames drawn and the time spent drawing them.
  handle() {
    return {
      start: () => {
        this.clear();
        this.on = true;
      },
      take: () => {
        const taken = { frames: this.done, drawn: this.drawn, scriptMs: this.scriptMs };
        this.done = [];
        this.drawn = 0;
        this.scriptMs = 0;
        return taken;
      },
    };
  }
}

function stateOf({ playback, runs, statusBar, tree, source }) {
  const run = playback.run;
  const held = run ? run.endFrame - run.firstFrame : 0;
  const at = (frame) => (run && frame >= run.firstFrame && frame < run.endFrame ? run.timeOf(frame) : null);
  return {
    connection: statusBar.connection,
    play: playback.play,
    cursor: run ? playback.cursor - run.firstFrame : -1,
    frames: held,
    missed: run ? run.missed : 0,
    ended: Boolean(run?.ended),
    time: at(playback.cursor),
    shownTime: playback.shownRun === run ? at(playback.shownCursor) : null,
    simulation: run?.simulation ?? null,
    objects: run ? [...run.objects.values()].map((o) => ({ index: o.index, name: o.name, parent: o.parent })) : [],
    run: run?.id ?? null,
    liveRun: runs.live?.id ?? null,
    offer: playback.offer?.id ?? null,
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
    pinned: playback.pinned,
    historyStart: run && held > 0 ? { time: run.timeOf(run.firstFrame), cut: run.historyCut } : null,
    historyBytes: runs.bytes,
    historyBound: runs.historyBytes,
    selected: tree.selected,
    source: source.state ? { ...source.state } : null,
    notice: statusBar.noticeShown,
    // As the status bar shows it: ms behind (null when not live), pace, and whether it says behind.
    lag: { ...statusBar.lagShown },
  };
}

// parts: {playback, runs, statusBar, tree, source, scene, settings, log, probe, slowDown}
export function installHandle(parts) {
  const { playback, scene, source, settings, log, probe, slowDown } = parts;
  window.wenloxView = {
    state: () => stateOf(parts),
    messages: () => ({ types: [...log.types], counts: { ...log.counts }, errors: [...log.errors] }),
    positionOf: (index) => scene.worldPositionOf(index),
    // The trail as drawn, and the times of its points.
    trailOf: (index) => {
      const points = scene.trailOf(index);
      const run = playback.shownRun;
      if (!points || !run) return null;
      const end = run.sampleAt(index, playback.shownCursor);
      const track = run.tracks.get(index);
      const times = [];
      for (let s = end - points.length / 3 + 1; s <= end; s++) times.push(run.timeOf(track.columns.frame[track.slot(s)]));
      return { points, times };
    },
    meshState: (index) => scene.nodes.get(index)?.meshState ?? null,
    // Controls of a replay the server plays, as the page's own buttons send them.
    source: {
      pause: () => source.send('pause'),
      play: () => source.send('play'),
      seek: (time) => source.seekTo(time),
    },
    // The colours the object's shape is drawn in, and its size in metres along the stream's axes.
    shapeLook: (index) => scene.shapeLook(index),
    drawnPixels: () => scene.countDrawnPixels(),
    settings: () => ({ ...settings }),
    probe: probe.handle(),
    // Makes the page fall behind: every animation frame keeps the main thread busy for `ms` (0: no longer).
    slowDown,
  };
}
