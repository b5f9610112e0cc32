// The status bar: the feed's state, the moment and frame shown, the runs held
// and the offer of a new run, and the notices the server sends.
const $ = (id) => document.getElementById(id);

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
    this.connection = 'connecting';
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
    this.time.textContent = position >= 0 ? (run.timeOf(cursor) / 1000).toFixed(3) : '–';
    this.frames.textContent = `${position + 1} / ${held}`;
    const missed = run ? run.missed : 0;
    this.missed.textContent = String(missed);
    this.missed.parentElement.classList.toggle('warn', missed > 0);
    document.body.classList.toggle('ended', Boolean(run?.ended));
  }
}

function runLabel(run) {
  const name = run.simulation?.name || '(unnamed)';
  return `run ${run.id}: ${name}${run.ended ? ' (ended)' : ' (live)'}`;
}
