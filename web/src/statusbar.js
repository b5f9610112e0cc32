// The status bar: the feed's state, the moment and frame shown, how far the
// picture lags behind the feed and the run's pace, the runs held and the
// offer of a new run, and the notices the server sends.
import { setClass, setText } from './dom.js';
import { BEHIND_MS } from './lag.js';

const $ = (id) => document.getElementById(id);

const seconds = (ms) => (ms < 1000 ? `${Math.round(ms)} ms` : `${(ms / 1000).toFixed(1)} s`);

export class StatusBar {
  constructor() {
    this.status = $('status');
    this.time = $('sim-time');
    this.frames = $('frame-count');
    this.missed = $('missed');
    this.mode = $('feed-mode');
    this.runSelect = $('run-select');
    this.offer = $('new-run');
    this.offerText = $('new-run-text');
    this.notice = $('notice');
    this.lag = $('lag');
    this.pace = $('pace');
    this.connection = 'connecting';
    this.lagShown = { ms: null, pace: null, behind: false, trailStride: 1, coarse: false };
    this.trailStride = 1;
    this.coarse = false;
  }

  // The trails draw every stride-th sample, and the picture may be drawn
  // coarse, to keep up (see DrawBudget).
  showBudget(stride, coarse) {
    this.trailStride = stride;
    this.coarse = coarse;
    this.showLag(this.lagShown.ms, this.lagShown.pace);
  }

  showConnection(status, delay) {
    this.connection = status;
    this.status.dataset.state = status;
    this.status.textContent =
      status === 'lost'
        ? `feed lost, reconnecting in ${(delay / 1000).toFixed(1)} s`
        : status === 'connected'
          ? 'connected'
          : 'connecting…';
  }

  showMode(mode) {
    this.mode.textContent = mode === 'replay' ? 'replay' : 'live';
  }

  showNotice(text) {
    this.notice.textContent = String(text ?? '');
    this.notice.hidden = !text;
  }

  get noticeShown() {
    return this.notice.hidden ? null : this.notice.textContent;
  }

  showRuns(runs, shown, offer) {
    const options = runs.runs.map((run) => {
      const option = document.createElement('option');
      option.value = String(run.id);
      option.textContent = runLabel(run);
      return option;
    });
    this.runSelect.replaceChildren(...options);
    this.runSelect.value = shown ? String(shown.id) : '';
    this.runSelect.disabled = runs.runs.length < 2;
    this.offer.hidden = !offer;
    if (offer) this.offerText.textContent = `A new run started: ${offer.simulation?.name || '(unnamed)'}.`;
  }

  // The run shown at frame `cursor`.
  update(run, cursor) {
    const held = run ? run.endFrame - run.firstFrame : 0;
    const position = run && held > 0 ? cursor - run.firstFrame : -1;
    setText(this.time, position >= 0 ? (run.timeOf(cursor) / 1000).toFixed(3) : '–');
    setText(this.frames, `${position + 1} / ${held}`);
    const missed = run ? run.missed : 0;
    setText(this.missed, String(missed));
    setClass(this.missed.parentElement, 'warn', missed > 0);
    setClass(document.body, 'ended', Boolean(run?.ended));
  }

  // lagMs: null when the picture does not follow the feed live; pace: null
  // without frames of late.
  showLag(lagMs, pace) {
    const behind = lagMs !== null && lagMs > BEHIND_MS;
    this.lagShown = { ms: lagMs, pace, behind, trailStride: this.trailStride, coarse: this.coarse };
    const lag = lagMs === null ? '–' : behind ? `behind by ${seconds(lagMs)}` : seconds(lagMs);
    // Short: the bar has little room on a narrow screen; the title says it in full.
    const given = [];
    if (this.coarse) given.push(['coarse', 'drawn at half the resolution']);
    if (this.trailStride > 1) given.push([`trails 1/${this.trailStride}`, `trails drawn through 1 sample in ${this.trailStride}`]);
    setText(this.lag, [lag, ...given.map(([short]) => short)].join(' · '));
    this.lag.title = given.length > 0 ? `${given.map(([, long]) => long).join(', ')}, to keep up` : '';
    setClass(this.lag.parentElement, 'warn', behind || given.length > 0);
    setText(this.pace, pace === null ? '–' : `${pace.toFixed(2)}×`);
  }
}

function runLabel(run) {
  const name = run.simulation?.name || '(unnamed)';
  return `run ${run.id}: ${name}${run.ended ? ' (ended)' : ' (live)'}`;
}
