// The replay controls under the scene: the buttons, the keys and the slider
// that move the playback, the speed and loop of the page's own replay, and the
// timeline's ticks and the mark where the history held begins.
import { setText, setValue } from './dom.js';
import { ticks } from './timeline.js';

const $ = (id) => document.getElementById(id);

export class ReplayControls {
  constructor(playback) {
    this.playback = playback;
    this.slider = $('scrub');
    this.pause = $('pause');
    this.replay = $('replay');
    this.live = $('follow-live');
    this.speedSelect = $('speed');
    this.loop = $('loop');
    this.historyStart = $('history-start');
    this.ticks = $('ticks');
    this.ticksKey = null;
    this.bindButtons();
    this.bindKeys();
  }

  get speed() {
    return Number(this.speedSelect.value) || 1;
  }

  get looping() {
    return this.loop.checked;
  }

  // A replay's newest frame is the latest one sent, not a live one.
  showMode(mode) {
    this.live.textContent = mode === 'replay' ? 'Latest' : 'Live';
  }

  showPlay(play) {
    this.pause.textContent = play === 'paused' ? 'Resume' : 'Pause';
    for (const [button, name] of [
      [this.live, 'live'],
      [this.replay, 'replay'],
      [this.pause, 'paused'],
    ])
      button.classList.toggle('active', play === name);
  }

  bindButtons() {
    const playback = this.playback;
    this.pause.addEventListener('click', () => playback.togglePause());
    this.live.addEventListener('click', () => playback.setPlay('live'));
    this.replay.addEventListener('click', () => playback.setPlay('replay'));
    $('step-back').addEventListener('click', () => playback.step(-1));
    $('step-forward').addEventListener('click', () => playback.step(1));
    $('go-start').addEventListener('click', () => playback.goToStart());
    $('go-end').addEventListener('click', () => playback.goToEnd());
    this.slider.addEventListener('input', () => {
      if (playback.play !== 'paused') playback.setPlay('paused');
      if (playback.run) playback.moveCursor(playback.run.firstFrame + Number(this.slider.value));
    });
  }

  bindKeys() {
    const playback = this.playback;
    document.addEventListener('keydown', (event) => {
      if (event.target.closest?.('input, select, textarea') && event.target.type !== 'range') return;
      if (event.ctrlKey || event.metaKey || event.altKey) return;
      const many = event.shiftKey ? 10 : 1;
      const actions = {
        ' ': () => playback.togglePause(),
        ArrowLeft: () => playback.step(-many),
        ArrowRight: () => playback.step(many),
        Home: () => $('go-start').click(),
        End: () => playback.goToEnd(),
      };
      const action = actions[event.key];
      if (!action) return;
      event.preventDefault();
      action();
    });
  }

  // The run shown at frame `cursor`.
  update(run, cursor) {
    const held = run ? run.endFrame - run.firstFrame : 0;
    const position = run && held > 0 ? cursor - run.firstFrame : -1;
    setValue(this.slider, 'max', String(Math.max(0, held - 1)));
    setValue(this.slider, 'value', String(Math.max(0, position)));
    const cut = Boolean(run?.historyCut);
    setValue(this.historyStart, 'hidden', !cut);
    if (cut) setText(this.historyStart, `history from ${(run.timeOf(run.firstFrame) / 1000).toFixed(2)} s`);
    this.updateTicks(run, held);
  }

  updateTicks(run, held) {
    const start = held > 0 ? run.timeOf(run.firstFrame) : 0;
    const end = held > 0 ? run.timeOf(run.endFrame - 1) : 0;
    const key = `${start}:${Math.floor(end / 250)}`;
    if (key === this.ticksKey) return;
    this.ticksKey = key;
    const span = end - start;
    this.ticks.replaceChildren(
      ...ticks(start, end).map(({ time, label }) => {
        const tick = document.createElement('span');
        tick.textContent = label;
        tick.style.left = `${span > 0 ? ((time - start) / span) * 100 : 0}%`;
        return tick;
      }),
    );
  }
}
