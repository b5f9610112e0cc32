// The playback state machine: which run is shown and where its cursor stands.
// play: 'live' follows the newest frame of the run shown; 'paused' holds the
// cursor; 'replay' moves it on at the pace of the frames' times. `run` is the
// run shown (studied); a new run takes its place only while following live
// the newest run (not `pinned`: one the user picked from the list).
export class Playback {
  // onStudy: another run is shown; onPlay: the play mode was set; onMoved:
  // the user moved the cursor (the panel follows at once).
  constructor(runs, { onStudy, onPlay, onMoved }) {
    this.runs = runs;
    this.hooks = { onStudy, onPlay, onMoved };
    this.run = null;
    this.pinned = false;
    this.cursor = -1;
    this.shownCursor = -1;
    this.shownRun = null;
    this.play = 'live';
    this.replayClock = 0;
    this.replayWall = 0;
    this.dirty = true;
    this.offer = null; // a new run the page offers while the user studies another
  }

  // A run still being sent, or the newest one, can be followed live.
  followable(run) {
    return Boolean(run) && (run === this.runs.live || !run.ended);
  }

  study(run) {
    this.run = run;
    this.pinned = Boolean(run) && run !== this.runs.live;
    this.runs.studied = run;
    if (this.offer === run) this.offer = null;
    this.cursor = run ? run.endFrame - 1 : -1;
    this.hooks.onStudy();
  }

  // `jump`: Live goes to the newest run; following the run shown does not.
  setPlay(play, { jump = true } = {}) {
    const run = this.run;
    if (play === 'live' && jump && this.runs.live && this.run !== this.runs.live) this.study(this.runs.live);
    this.play = play;
    if (play === 'live' && this.run) this.cursor = this.run.endFrame - 1;
    if (play === 'replay' && run) {
      if (this.cursor >= run.endFrame - 1) this.cursor = run.firstFrame;
      this.replayClock = run.timeOf(this.cursor);
      this.replayWall = performance.now();
    }
    this.runs.studied = this.run;
    this.hooks.onPlay(play);
    this.hooks.onMoved();
  }

  // Pause holds the moment; Resume plays on from it.
  togglePause() {
    this.setPlay(this.play === 'paused' ? 'replay' : 'paused');
  }

  moveCursor(frame) {
    const run = this.run;
    if (!run || run.endFrame === run.firstFrame) return;
    this.cursor = Math.max(run.firstFrame, Math.min(frame, run.endFrame - 1));
    if (this.play === 'replay') {
      this.replayClock = run.timeOf(this.cursor);
      this.replayWall = performance.now();
    }
    this.hooks.onMoved();
  }

  step(frames) {
    if (this.play !== 'paused') this.setPlay('paused');
    this.moveCursor(this.cursor + frames);
  }

  goToStart() {
    this.setPlay('paused');
    this.moveCursor(this.run ? this.run.firstFrame : 0);
  }

  goToEnd() {
    if (this.followable(this.run)) this.setPlay('live', { jump: false });
    else {
      this.setPlay('paused');
      this.moveCursor(this.run ? this.run.endFrame - 1 : -1);
    }
  }

  // A frame of the run shown came in.
  frameArrived() {
    if (this.play === 'live') this.cursor = this.run.endFrame - 1;
    this.dirty = true;
  }

  // The bound may have let go of the run shown, or of frames under the cursor.
  keepWithinHistory() {
    const runs = this.runs;
    if (this.run && !runs.runs.includes(this.run)) this.study(runs.live ?? runs.runs[runs.runs.length - 1] ?? null);
    if (this.run && this.cursor < this.run.firstFrame) this.cursor = this.run.firstFrame;
    if (this.offer && !runs.runs.includes(this.offer)) this.offer = null;
  }

  // Replay: the cursor moves on to the frame of the replay clock's time.
  advance(now, speed, loop) {
    const run = this.run;
    if (!run || run.endFrame === run.firstFrame) return;
    this.replayClock += (now - this.replayWall) * speed;
    this.replayWall = now;
    const before = this.cursor;
    while (this.cursor + 1 < run.endFrame && run.timeOf(this.cursor + 1) <= this.replayClock) this.cursor++;
    if (this.cursor !== before) this.dirty = true;
    if (this.cursor < run.endFrame - 1) return;
    if (loop) {
      this.cursor = run.firstFrame;
      this.replayClock = run.timeOf(this.cursor);
      this.dirty = true;
    } else if (this.followable(run)) this.setPlay('live', { jump: false });
    else this.setPlay('paused');
  }

  // The scene now shows the cursor.
  shown() {
    this.shownCursor = this.cursor;
    this.shownRun = this.run;
    this.dirty = false;
  }
}
