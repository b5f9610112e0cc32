// How far the picture drawn lags behind the newest sample received, and the
// run's pace (simulated seconds per wall second), from the times the feed's
// worker stamped on each frame as it came off the socket, so that a page too
// busy to take its frames still learns when they came.
export const BEHIND_MS = 250; // a lag this long is reported as falling behind
const HOLD_MS = 500; // the lag shown is the longest of the last half second
const MARK_EVERY_MS = 100;
const MARKS = 11; // the pace spans the last second of marks
const STALE_MS = 2000; // no frame for this long: no pace

export class LagMeter {
  constructor() {
    this.marks = new Float64Array(2 * MARKS); // [arrived, time] pairs, a ring
    this.reset();
  }

  reset() {
    this.newestArrived = null;
    this.shownArrived = null;
    this.markCount = 0;
    this.markHead = 0;
    this.peak = 0;
    this.peakAt = -Infinity;
    this.last = 0;
  }

  // A frame of the run shown came in at `arrived` (epoch ms) for simulated `time` (ms).
  received(arrived, time) {
    this.newestArrived = arrived;
    const newest = this.markCount > 0 ? this.marks[2 * ((this.markHead + this.markCount - 1) % MARKS)] : -Infinity;
    if (arrived - newest < MARK_EVERY_MS) return;
    const at = this.markCount < MARKS ? (this.markHead + this.markCount++) % MARKS : this.markHead++ % MARKS;
    this.markHead %= MARKS;
    this.marks[2 * at] = arrived;
    this.marks[2 * at + 1] = time;
  }

  // The newest frame is drawn live at `now` (epoch ms): the picture it replaces
  // was as far behind as the frames that came after it.
  drawnLive(now) {
    if (this.newestArrived === null) return;
    this.last = this.shownArrived === null ? 0 : Math.max(0, this.newestArrived - this.shownArrived);
    this.shownArrived = this.newestArrived;
    if (this.last >= this.peak || now - this.peakAt > HOLD_MS) {
      this.peak = this.last;
      this.peakAt = now;
    }
  }

  // Not following live: the picture is where the user put it.
  notLive() {
    this.shownArrived = null;
    this.peak = 0;
    this.last = 0;
  }

  lagMs(now) {
    if (now - this.peakAt > HOLD_MS) {
      this.peak = this.last;
      this.peakAt = now;
    }
    return this.peak;
  }

  // Simulated ms per wall ms over the last second; null without recent frames.
  pace(now) {
    if (this.markCount < 2) return null;
    const oldest = 2 * this.markHead;
    const newest = 2 * ((this.markHead + this.markCount - 1) % MARKS);
    const wall = this.marks[newest] - this.marks[oldest];
    if (now - this.newestArrived > STALE_MS || wall <= 0) return null;
    return (this.marks[newest + 1] - this.marks[oldest + 1]) / wall;
  }
}
