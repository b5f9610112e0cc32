// What the feed's worker hands the page in one go: the frames that came in
// since the last hand-over, their samples in typed columns, and the rare
// other messages, each placed after the frames that came before it. The page
// gives a packet back once it has filed it, and the worker fills it again:
// frames cost the page no objects of their own.
const FRAME_COLUMNS = { seq: Float64Array, time: Float64Array, run: Float64Array, arrived: Float64Array, first: Uint32Array };
const SAMPLE_COLUMNS = { index: Uint16Array, values: [Float32Array, 6], attributes: [Uint8Array, 3] };

const widthOf = (layout) => (Array.isArray(layout) ? layout[1] : 1);
const typeOf = (layout) => (Array.isArray(layout) ? layout[0] : layout);

function grown(columns, layouts, capacity, used) {
  const next = {};
  for (const [name, layout] of Object.entries(layouts)) {
    next[name] = new (typeOf(layout))(capacity * widthOf(layout));
    if (columns) next[name].set(columns[name].subarray(0, used * widthOf(layout)));
  }
  return next;
}

export const NO_RUN = -1; // a frame that names no run

export function newPacket(frameCapacity = 16, sampleCapacity = 1024) {
  return {
    frameCount: 0,
    sampleCount: 0,
    frameCapacity,
    sampleCapacity,
    frames: grown(null, FRAME_COLUMNS, frameCapacity, 0),
    samples: grown(null, SAMPLE_COLUMNS, sampleCapacity, 0),
    messages: [], // [{at, message}]: `message` follows the first `at` frames
  };
}

export function clearPacket(packet) {
  packet.frameCount = 0;
  packet.sampleCount = 0;
  packet.messages.length = 0;
}

export const packetIsEmpty = (packet) => packet.frameCount === 0 && packet.messages.length === 0;

// The buffers a hand-over moves rather than copies.
export function packetBuffers(packet) {
  return [...Object.values(packet.frames), ...Object.values(packet.samples)].map((column) => column.buffer);
}

// Adds a frame whose samples were added from `first` on.
export function addFrame(packet, seq, time, run, arrived, first) {
  if (packet.frameCount === packet.frameCapacity) {
    packet.frameCapacity *= 2;
    packet.frames = grown(packet.frames, FRAME_COLUMNS, packet.frameCapacity, packet.frameCount);
  }
  const f = packet.frameCount++;
  const { frames } = packet;
  frames.seq[f] = seq;
  frames.time[f] = time;
  frames.run[f] = run;
  frames.arrived[f] = arrived;
  frames.first[f] = first;
}

// The sample's slot, for the caller to write its six values and three attributes.
export function addSample(packet, index) {
  if (packet.sampleCount === packet.sampleCapacity) {
    packet.sampleCapacity *= 2;
    packet.samples = grown(packet.samples, SAMPLE_COLUMNS, packet.sampleCapacity, packet.sampleCount);
  }
  const s = packet.sampleCount++;
  packet.samples.index[s] = index;
  return s;
}

// The end of frame f's samples, which begin at frames.first[f].
export function samplesEnd(packet, f) {
  return f + 1 < packet.frameCount ? packet.frames.first[f + 1] : packet.sampleCount;
}

// Lets go of what was added since the counts were `frames` and `samples`.
export function rollBack(packet, frames, samples) {
  packet.frameCount = frames;
  packet.sampleCount = samples;
}

export function addMessage(packet, message) {
  packet.messages.push({ at: packet.frameCount, message });
}
