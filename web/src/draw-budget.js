// How much a frame may cost to draw. Where the renderer is slow (software
// WebGL, many objects), frames that keep overrunning the frame's time first
// make a scene of many objects draw coarse (half the resolution, simpler
// shading: a software renderer's time goes on pixels), then make the trails
// draw every second, fourth or eighth sample; the trails keep their length
// and their ends, and the status bar says what was given up. Frames well
// within their time for a while bring it back, the last given up first.
const FRAME_MS = 1000 / 60;
const OVERRUN_MS = 1.5 * FRAME_MS; // a drawn frame this far from the last one overran
const CALM_MS = 1.2 * FRAME_MS;
const OVERRUNS = 4; // overruns in a row that thin the trails
const CALM_FRAMES = 180; // calm drawn frames in a row that thicken them again, at first
const MAX_CALM_FRAMES = 3600;
const MAX_STRIDE = 8;
// Below this many points the trails cost too little to be worth thinning.
const THIN_FROM_POINTS = 8192;
// Below this many objects the picture is not what makes frames overrun.
const COARSE_FROM_OBJECTS = 64;

export class DrawBudget {
  constructor() {
    this.stride = 1;
    this.coarse = false;
    this.last = null;
    this.overruns = 0;
    this.calm = 0;
    this.calmNeeded = CALM_FRAMES;
  }

  // An animation frame at `now` (ms) that drew the scene or not, with trails
  // of `points` points in all at full stride and `objects` objects; returns
  // the stride (`coarse` says whether to draw coarse).
  frame(now, drew, points, objects = 0) {
    const interval = this.last === null ? 0 : now - this.last;
    this.last = now;
    if (!drew) return this.stride;
    this.overruns = interval > OVERRUN_MS ? this.overruns + 1 : 0;
    this.calm = interval < CALM_MS ? this.calm + 1 : 0;
    if (this.overruns >= OVERRUNS && this.giveUp(points, objects)) {
      this.overruns = 0;
      // Each step given up waits longer before trying the fuller picture again.
      this.calmNeeded = Math.min(MAX_CALM_FRAMES, 2 * this.calmNeeded);
    } else if (this.calm >= this.calmNeeded && (this.stride > 1 || this.coarse)) {
      if (this.stride > 1) this.stride /= 2;
      else this.coarse = false;
      this.calm = 0;
    }
    return this.stride;
  }

  // One step towards a cheaper frame; false when there is none left.
  giveUp(points, objects) {
    if (!this.coarse && objects >= COARSE_FROM_OBJECTS) this.coarse = true;
    else if (this.stride < MAX_STRIDE && points >= THIN_FROM_POINTS) this.stride *= 2;
    else return false;
    return true;
  }

  reset() {
    this.stride = 1;
    this.coarse = false;
    this.overruns = 0;
    this.calm = 0;
    this.calmNeeded = CALM_FRAMES;
  }
}
