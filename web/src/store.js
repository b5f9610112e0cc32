// What the page knows about the run it shows: the simulation, its objects and
// every frame received, kept per object so that any moment can be shown again.

export const MAX_FRAMES = 50000;

export class RunStore {
  constructor() {
    this.clear();
  }

  clear() {
    this.simulation = null;
    this.objects = new Map(); // index -> object description from init
    this.frames = []; // {seq, time}
    this.samples = new Map(); // index -> {frame: [], time: [], values: [[]...6], attributes: []}
    this.lastSeq = null;
    this.missed = 0;
    this.ended = false;
    this.initText = null;
    this.droppedFrames = 0; // oldest frames let go to bound memory; frame indices shift by it
  }

  // True when the init describes a different run from the one held.
  takeInit(message) {
    const text = JSON.stringify({ simulation: message.simulation, objects: message.objects });
    const changed = this.initText !== null && text !== this.initText;
    if (changed) this.clear();
    this.initText = text;
    this.simulation = message.simulation;
    this.objects = new Map();
    for (const object of message.objects) this.objects.set(object.index, object);
    return changed;
  }

  // Returns false for a frame already held (a reconnect replays the history).
  takeFrame(message) {
    if (this.lastSeq !== null && message.seq <= this.lastSeq) return false;
    if (this.lastSeq !== null && this.frames.length > 0) this.missed += message.seq - this.lastSeq - 1;
    this.lastSeq = message.seq;
    const frameIndex = this.frames.length;
    this.frames.push({ seq: message.seq, time: message.time });
    for (const sample of message.objects) {
      let track = this.samples.get(sample.index);
      if (!track) {
        track = { frame: [], time: [], values: [[], [], [], [], [], []], attributes: [] };
        this.samples.set(sample.index, track);
      }
      track.frame.push(frameIndex);
      track.time.push(message.time);
      for (let i = 0; i < 6; i++) track.values[i].push(sample.values[i] ?? NaN);
      track.attributes.push(sample.attributes);
    }
    if (this.frames.length > MAX_FRAMES) this.dropOldest(Math.floor(MAX_FRAMES / 10));
    return true;
  }

  dropOldest(count) {
    this.droppedFrames += count;
    this.frames.splice(0, count);
    for (const track of this.samples.values()) {
      let cut = 0;
      while (cut < track.frame.length && track.frame[cut] < count) cut++;
      track.frame.splice(0, cut);
      track.time.splice(0, cut);
      track.attributes.splice(0, cut);
      for (const list of track.values) list.splice(0, cut);
      for (let i = 0; i < track.frame.length; i++) track.frame[i] -= count;
    }
  }

  // The position in an object's track of its last sample at or before frame k.
  sampleAt(index, k) {
    const track = this.samples.get(index);
    if (!track || track.frame.length === 0 || track.frame[0] > k) return -1;
    let low = 0;
    let high = track.frame.length - 1;
    while (low < high) {
      const middle = (low + high + 1) >> 1;
      if (track.frame[middle] <= k) low = middle;
      else high = middle - 1;
    }
    return low;
  }

  valuesAt(index, k) {
    const at = this.sampleAt(index, k);
    if (at < 0) return null;
    const track = this.samples.get(index);
    return {
      values: track.values.map((list) => list[at]),
      attributes: track.attributes[at],
      time: track.time[at],
      position: at,
    };
  }

  // Every object index seen, announced or not.
  indices() {
    const all = new Set([...this.objects.keys(), ...this.samples.keys()]);
    return [...all].sort((a, b) => a - b);
  }
}
