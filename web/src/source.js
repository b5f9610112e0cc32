// The controls of a replay the server plays (wenlox-play --view): it can be
// paused and moved; its state comes in 'source' messages. A live feed sends
// none, and gets no controls.
import { setText, setValue } from './dom.js';

const $ = (id) => document.getElementById(id);

export class SourceControls {
  // send(message): false while the feed is not open; onSought: the page
  // follows the replay to the moment sought; shownRun(): the run the page shows.
  constructor(runs, { send, onSought, onChanged, shownRun }) {
    this.runs = runs;
    this.hooks = { send, onSought, onChanged, shownRun };
    this.group = $('source');
    this.pause = $('source-pause');
    this.seek = $('source-seek');
    this.time = $('source-time');
    this.state = null; // {paused, start, end, rewinds} as last sent
    this.dragging = false;
    this.superseded = null; // the run a seek back started over; the next run takes its place
    this.bind();
  }

  bind() {
    this.pause.addEventListener('click', () => {
      if (this.state) this.hooks.send({ type: 'control', action: this.state.paused ? 'play' : 'pause' });
    });
    this.seek.addEventListener('input', () => {
      this.dragging = true;
      this.update();
    });
    this.seek.addEventListener('change', () => {
      this.dragging = false;
      this.seekTo(Number(this.seek.value));
    });
  }

  send(action) {
    return this.hooks.send({ type: 'control', action });
  }

  seekTo(time) {
    if (this.hooks.send({ type: 'control', action: 'seek', time: Math.round(time) })) this.hooks.onSought();
  }

  take(message) {
    const state = {
      paused: Boolean(message.paused),
      start: Number(message.start) || 0,
      end: Number(message.end) || 0,
      rewinds: Number(message.rewinds) || 0,
    };
    if (this.state && state.rewinds > this.state.rewinds) this.superseded = this.runs.live;
    this.state = state;
    this.group.hidden = false;
    this.pause.textContent = state.paused ? 'Play source' : 'Pause source';
    this.pause.classList.toggle('active', state.paused);
    this.seek.min = String(state.start);
    this.seek.max = String(state.end);
    this.hooks.onChanged();
  }

  // The run a seek back started over, once: the run now beginning replaces it.
  takeSuperseded() {
    const old = this.superseded;
    this.superseded = null;
    return old;
  }

  // Where the server's replay stands: the newest frame it has sent.
  sourceTime() {
    const run = this.runs.live ?? this.hooks.shownRun();
    return run && run.endFrame > run.firstFrame ? run.timeOf(run.endFrame - 1) : (this.state?.start ?? 0);
  }

  update() {
    if (!this.state) return;
    const at = this.dragging ? Number(this.seek.value) : this.sourceTime();
    if (!this.dragging) setValue(this.seek, 'value', String(at));
    setText(this.time, `source ${(at / 1000).toFixed(2)} / ${(this.state.end / 1000).toFixed(2)} s`);
  }
}
