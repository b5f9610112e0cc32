// What the page holds of the feed: every run the server sent, each with its
// frames and, per object, its samples, in rings bounded together in bytes.
// Runs the feed is still sending are not ended, and `live` is the newest of
// the runs it began; the ended ones stay until the bound needs their room.
import { NO_RUN, samplesEnd } from './packet.js';
import { Ring } from './ring.js';

const TRACK_COLUMNS = {
  frame: [Uint32Array, 1], // the run's frame ordinal the sample came in
  values: [Float32Array, 6],
  attributes: [Uint8Array, 3],
  world: [Float32Array, 3], // the composed position, filled when a trail needs it
  worldStamp: [Uint32Array, 1], // which pose reading `world` was composed under; 0: none
};
const FRAME_COLUMNS = { seq: [Float64Array, 1], time: [Float64Array, 1] };
const FIRST_CAPACITY = 64;

export const DEFAULT_HISTORY_BYTES = 200 * 1024 * 1024;

export class Run {
  constructor(id, key, init, budget) {
    this.id = id; // the page's own number for it, from 1
    this.key = key; // who sent it: server instance and its run number
    this.budget = budget;
    this.frames = new Ring(FRAME_COLUMNS, FIRST_CAPACITY);
    this.tracks = new Map(); // object index -> Ring of TRACK_COLUMNS
    this.lastSeq = null;
    this.missed = 0;
    this.ended = false;
    this.startSeq = null; // the server's number of the run's first frame, when known
    this.trimmed = false; // the page let go of frames of this run
    this.takeInit(init);
  }

  takeInit(init) {
    this.simulation = init.simulation;
    this.objects = new Map(init.objects.map((object) => [object.index, object]));
  }

  get bytes() {
    let total = this.frames.bytes;
    for (const track of this.tracks.values()) total += track.bytes;
    return total;
  }

  // Every object index known, announced or only seen in frames.
  indices() {
    return [...new Set([...this.objects.keys(), ...this.tracks.keys()])].sort((a, b) => a - b);
  }

  // Returns false for a frame already held (a reconnect replays the history).
  takeFrame(message) {
    if (!this.beginFrame(message.seq, message.time)) return false;
    const ordinal = this.frames.end - 1;
    for (const sample of message.objects) this.writeSample(sample.index, sample.values, 0, sample.attributes, 0, ordinal);
    return true;
  }

  // Frame f of a packet from the feed's worker: its columns copied, nothing made.
  takePacketFrame(packet, f) {
    if (!this.beginFrame(packet.frames.seq[f], packet.frames.time[f])) return false;
    const ordinal = this.frames.end - 1;
    const { index, values, attributes } = packet.samples;
    const end = samplesEnd(packet, f);
    for (let s = packet.frames.first[f]; s < end; s++) this.writeSample(index[s], values, s * 6, attributes, s * 3, ordinal);
    return true;
  }

  beginFrame(seq, time) {
    if (this.lastSeq !== null && seq <= this.lastSeq) return false;
    if (this.lastSeq !== null) this.missed += seq - this.lastSeq - 1;
    this.lastSeq = seq;
    if (this.startSeq === null) this.startSeq = seq;
    this.makeRoom(this.frames);
    const slot = this.frames.push();
    this.frames.columns.seq[slot] = seq;
    this.frames.columns.time[slot] = time;
    return true;
  }

  // Six values from values[at] and three attributes from attributes[attributesAt]
  // (an array of a message or a packet's column); missing ones are NaN and 0.
  writeSample(index, values, at, attributes, attributesAt, ordinal) {
    let track = this.tracks.get(index);
    if (!track) {
      track = new Ring(TRACK_COLUMNS, FIRST_CAPACITY);
      this.tracks.set(index, track);
    }
    this.makeRoom(track);
    const slot = track.push();
    const columns = track.columns;
    columns.frame[slot] = ordinal;
    for (let i = 0; i < 6; i++) columns.values[slot * 6 + i] = values?.[at + i] ?? NaN;
    for (let i = 0; i < 3; i++) columns.attributes[slot * 3 + i] = attributes?.[attributesAt + i] ?? 0;
    columns.worldStamp[slot] = 0;
  }

  // A full ring grows while the bound allows; otherwise the oldest frames go.
  makeRoom(ring) {
    if (!ring.full) return;
    const grown = ring.capacity * 2;
    if (this.budget.allow(this, (grown - ring.capacity) * ring.bytesPerRecord)) {
      ring.resize(grown);
      return;
    }
    this.dropOldestFrames(Math.max(1, Math.ceil(this.frames.length / 8)));
    // A ring of an object that came late holds only recent samples: it grows
    // a little past the bound rather than lose the frames of everyone else.
    if (ring.full) ring.resize(grown);
  }

  dropOldestFrames(count) {
    this.trimmed = true;
    this.frames.dropBefore(this.frames.first + count);
    const firstFrame = this.frames.first;
    for (const track of this.tracks.values()) {
      // An object's last sample stays: it still says where the object is.
      const keep = Math.min(track.lowerBound('frame', firstFrame), track.end - 1);
      track.dropBefore(keep);
    }
  }

  // Frame ordinals held: first <= k < end.
  get firstFrame() {
    return this.frames.first;
  }

  get endFrame() {
    return this.frames.end;
  }

  timeOf(frame) {
    return this.frames.columns.time[this.frames.slot(frame)];
  }

  seqOf(frame) {
    return this.frames.columns.seq[this.frames.slot(frame)];
  }

  // The last frame at or before a time (ms), clamped to the frames held.
  frameAtTime(time) {
    const at = this.frames.lastAtOrBefore('time', time);
    return Math.max(this.frames.first, Math.min(at, this.frames.end - 1));
  }

  // The ordinal of an object's last sample at or before frame k, or -1.
  sampleAt(index, k) {
    const track = this.tracks.get(index);
    if (!track || track.length === 0) return -1;
    const at = track.lastAtOrBefore('frame', k);
    return at < track.first ? -1 : at;
  }

  // Copies the six values of an object's sample at or before frame k into
  // `out`; false when it has none. Drawing makes nothing per object this way.
  valuesInto(index, k, out) {
    const at = this.sampleAt(index, k);
    if (at < 0) return false;
    const track = this.tracks.get(index);
    const from = track.slot(at) * 6;
    const values = track.columns.values;
    for (let i = 0; i < 6; i++) out[i] = values[from + i];
    return true;
  }

  // Values (6), attributes (3) and frame of an object's sample at or before frame k.
  valuesAt(index, k) {
    const at = this.sampleAt(index, k);
    if (at < 0) return null;
    const track = this.tracks.get(index);
    const slot = track.slot(at);
    const { values, attributes, frame } = track.columns;
    return {
      values: Array.from(values.subarray(slot * 6, slot * 6 + 6)),
      attributes: Array.from(attributes.subarray(slot * 3, slot * 3 + 3)),
      frame: frame[slot],
      sample: at,
    };
  }

  // True when the frames held do not reach back to the run's first frame.
  get historyCut() {
    if (this.frames.length === 0) return false;
    return this.trimmed || (this.startSeq !== null && this.seqOf(this.frames.first) > this.startSeq);
  }
}

// The page's runs and the feed's messages that make them. A server may send
// several runs side by side, each message naming its run; one that names
// none belongs to the run the feed is sending.
export class RunList {
  constructor({ historyBytes = DEFAULT_HISTORY_BYTES } = {}) {
    this.historyBytes = historyBytes;
    this.runs = [];
    this.live = null; // the newest run the feed began, or null between runs
    this.changed = null; // the run the last message was about
    this.instance = null;
    this.nextId = 1;
    this.studied = null; // set by the page: a run it must not let go of first
  }

  get bytes() {
    return this.runs.reduce((sum, run) => sum + run.bytes, 0);
  }

  byId(id) {
    return this.runs.find((run) => run.id === id) ?? null;
  }

  // Runs the server is still sending.
  get liveRuns() {
    return this.runs.filter((run) => !run.ended);
  }

  keyOf(run) {
    return `${this.instance}/${run}`;
  }

  // The run a message names; without a name, the one the feed is sending.
  runOf(message) {
    return this.runNamed(message.run);
  }

  runNamed(name) {
    if (name === undefined) return this.live;
    const key = this.keyOf(name);
    return this.runs.find((run) => run.key === key) ?? null;
  }

  // The run a frame names, begun when the frame is the first heard of it.
  frameRun(name) {
    let run = this.runNamed(name);
    if (!run) {
      this.takeInit({ run: name, simulation: null, objects: [] });
      run = this.changed;
    }
    this.changed = run;
    return run;
  }

  // Frame f of a packet from the feed's worker, as take() a frame message.
  takePacketFrame(packet, f) {
    this.changed = null;
    const name = packet.frames.run[f];
    return this.frameRun(name === NO_RUN ? undefined : name).takePacketFrame(packet, f) ? 'frame' : null;
  }

  // Applies a feed message; returns what changed: 'run' when a new run
  // began, 'objects' when a run's objects changed, 'frame', 'end', or null;
  // `changed` is the run it was about.
  take(message) {
    this.changed = null;
    switch (message.type) {
      case 'hello':
        // Another server (a restarted receiver): what the old one sent stays,
        // and whatever it sends next is a run of its own.
        if (this.instance !== null && message.instance !== this.instance) this.endAll();
        this.instance = message.instance;
        return null;
      case 'init':
        return this.takeInit(message);
      case 'history': {
        const run = this.runOf(message);
        if (run && run.startSeq === null) run.startSeq = message.firstSeq;
        else if (run) run.startSeq = Math.min(run.startSeq, message.firstSeq);
        return null;
      }
      case 'frame':
        return this.frameRun(message.run).takeFrame(message) ? 'frame' : null;
      case 'reset':
        if (message.run === undefined) this.endLive();
        else this.endRun(this.runOf(message));
        this.takeHeld(message.held);
        return null;
      case 'end': {
        const run = this.runOf(message);
        if (run) run.ended = true;
        this.changed = run;
        return 'end';
      }
      default:
        return null;
    }
  }

  takeInit(message) {
    // A server names its runs; one that does not is told apart by what it announces.
    const key =
      message.run !== undefined
        ? this.keyOf(message.run)
        : `${this.instance}/${JSON.stringify([message.simulation, message.objects])}`;
    const known = message.run !== undefined ? this.runOf(message) : this.live?.key === key ? this.live : null;
    this.takeHeld(message.held);
    if (known) {
      known.takeInit(message);
      this.changed = known;
      return 'objects';
    }
    // Without names there is one run at a time: a new one ends the one before.
    if (message.run === undefined) this.endLive();
    this.live = new Run(this.nextId++, key, message, this);
    this.runs.push(this.live);
    this.changed = this.live;
    return 'run';
  }

  // The runs the server still holds: a run of this server missing from them
  // is over, even where the message that said so was lost to a busy page.
  takeHeld(held) {
    if (!Array.isArray(held)) return;
    const keys = new Set(held.map((run) => this.keyOf(run)));
    for (const run of this.runs)
      if (!run.ended && run.key.startsWith(`${this.instance}/`) && !keys.has(run.key)) this.endRun(run);
  }

  endRun(run) {
    if (!run) return;
    run.ended = true;
    if (this.live === run) this.live = null;
  }

  endLive() {
    this.endRun(this.live);
  }

  endAll() {
    for (const run of this.runs) run.ended = true;
    this.live = null;
  }

  // Whether `run` may grow by `bytes`: runs that are over make room first,
  // oldest first; the one being studied goes only when the growing run has
  // little left. A run still being sent is never let go of: it keeps to the
  // bound by dropping its own oldest frames.
  allow(run, bytes) {
    for (;;) {
      if (this.bytes + bytes <= this.historyBytes) return true;
      const victim = this.runs.find((other) => other !== run && other !== this.studied && other.ended);
      const studiedOther = this.studied !== run && this.studied?.ended ? this.studied : undefined;
      if (victim) this.forget(victim);
      else if (studiedOther && run.bytes < this.historyBytes / 4) this.forget(studiedOther);
      else return false;
    }
  }

  forget(run) {
    this.runs = this.runs.filter((other) => other !== run);
    if (this.studied === run) this.studied = null;
    if (this.live === run) this.live = null;
  }
}
