// Reads a feed 'frame' message's JSON text straight into a packet, creating
// no object per sample (JSON.parse would make three). Anything it does not
// expect (another message, a key it does not know, a number it cannot read
// exactly) leaves the packet as it was and returns false: the caller then
// parses the text as any other message. Numbers come out as JSON.parse reads
// them: up to 15 significant digits and a power of ten up to 22 make one
// correctly rounded operation; longer ones go to Number().
import { addFrame, addSample, NO_RUN, rollBack } from './packet.js';

const FRAME_KEYS = ['type', 'seq', 'time', 'run', 'objects'];
const SAMPLE_KEYS = ['index', 'values', 'attributes'];
const FRAME = 'frame';
const POWERS = Array.from({ length: 23 }, (_, i) => 10 ** i);
const FAIL = new Error('not a frame this reader knows');

let text = '';
let at = 0;

const code = () => text.charCodeAt(at);

function skipSpace() {
  for (;;) {
    const c = code();
    if (c === 32 || c === 10 || c === 13 || c === 9) at++;
    else return;
  }
}

function expect(c) {
  skipSpace();
  if (code() !== c) throw FAIL;
  at++;
}

// True and past it when the next token is `c`.
function take(c) {
  skipSpace();
  if (code() !== c) return false;
  at++;
  return true;
}

// The position in `names` of the quoted text that follows (no escapes).
function name(names) {
  expect(34);
  const start = at;
  for (let c = code(); c !== 34; c = code()) {
    if (c === 92 || at >= text.length) throw FAIL;
    at++;
  }
  const length = at - start;
  at++;
  for (let n = 0; n < names.length; n++) {
    const candidate = names[n];
    if (candidate.length !== length) continue;
    let same = true;
    for (let i = 0; i < length && same; i++) same = candidate.charCodeAt(i) === text.charCodeAt(start + i);
    if (same) return n;
  }
  throw FAIL;
}

function digits() {
  let count = 0;
  let value = 0;
  for (let c = code(); c >= 48 && c <= 57; c = code()) {
    value = value * 10 + (c - 48);
    count++;
    at++;
  }
  return [value, count];
}

// A JSON number, or null as NaN (how the server writes a value that is not one).
function number() {
  skipSpace();
  const start = at;
  if (code() === 110) {
    if (text.startsWith('null', at)) {
      at += 4;
      return NaN;
    }
    throw FAIL;
  }
  const negative = code() === 45;
  if (negative) at++;
  let mantissa = 0;
  let significant = 0;
  let scale = 0;
  for (let c = code(); c >= 48 && c <= 57; c = code()) {
    mantissa = mantissa * 10 + (c - 48);
    if (mantissa > 0) significant++;
    at++;
  }
  if (at === start + (negative ? 1 : 0)) throw FAIL;
  if (code() === 46) {
    at++;
    if (!(code() >= 48 && code() <= 57)) throw FAIL;
    for (let c = code(); c >= 48 && c <= 57; c = code()) {
      mantissa = mantissa * 10 + (c - 48);
      if (mantissa > 0) significant++;
      scale--;
      at++;
    }
  }
  const c = code();
  if (c === 101 || c === 69) {
    at++;
    const sign = code() === 45 ? -1 : 1;
    if (code() === 45 || code() === 43) at++;
    const [exponent, count] = digits();
    if (count === 0) throw FAIL;
    scale += sign * exponent;
  }
  if (significant > 15 || scale > 22 || scale < -22) return Number(text.slice(start, at));
  const value = scale >= 0 ? mantissa * POWERS[scale] : mantissa / POWERS[-scale];
  return negative ? -value : value;
}

function frameType() {
  expect(34);
  if (!text.startsWith(FRAME, at) || text.charCodeAt(at + FRAME.length) !== 34) throw FAIL;
  at += FRAME.length + 1;
}

// Up to `width` numbers into `column` from `offset`; the rest of the width is `missing`.
function numbers(column, offset, width, missing) {
  expect(91);
  let n = 0;
  if (!take(93)) {
    do {
      const value = number();
      if (n < width) column[offset + n] = value;
      n++;
    } while (take(44));
    expect(93);
  }
  for (; n < width; n++) column[offset + n] = missing;
}

function sample(packet) {
  expect(123);
  let index = -1;
  let values = -1;
  let attributes = -1;
  // The sample's slot comes first; its values may come before its index.
  const s = addSample(packet, 0);
  const { samples } = packet;
  if (!take(125)) {
    do {
      const key = name(SAMPLE_KEYS);
      expect(58);
      if (key === 0) index = number();
      else if (key === 1) {
        numbers(samples.values, s * 6, 6, NaN);
        values = 1;
      } else {
        numbers(samples.attributes, s * 3, 3, 0);
        attributes = 1;
      }
    } while (take(44));
    expect(125);
  }
  if (!(index >= 0 && index <= 0xffff)) throw FAIL;
  samples.index[s] = index;
  if (values < 0) samples.values.fill(NaN, s * 6, s * 6 + 6);
  if (attributes < 0) samples.attributes.fill(0, s * 3, s * 3 + 3);
}

function frame(packet, arrived) {
  const first = packet.sampleCount;
  let seq = NaN;
  let time = NaN;
  let run = NO_RUN;
  let isFrame = false;
  let objects = false;
  expect(123);
  do {
    const key = name(FRAME_KEYS);
    expect(58);
    if (key === 0) {
      frameType();
      isFrame = true;
    } else if (key === 1) seq = number();
    else if (key === 2) time = number();
    else if (key === 3) run = number();
    else {
      if (objects) throw FAIL;
      objects = true;
      expect(91);
      if (!take(93)) {
        do sample(packet);
        while (take(44));
        expect(93);
      }
    }
  } while (take(44));
  expect(125);
  skipSpace();
  if (!isFrame || !objects || at !== text.length || !Number.isFinite(seq) || !Number.isFinite(time)) throw FAIL;
  addFrame(packet, seq, time, run, arrived, first);
}

// Files the text into the packet when it is a frame; false when it is not.
export function fileFrameText(packet, message, arrived) {
  const frames = packet.frameCount;
  const samples = packet.sampleCount;
  text = message;
  at = 0;
  try {
    frame(packet, arrived);
    return true;
  } catch (error) {
    if (error !== FAIL) throw error;
    rollBack(packet, frames, samples);
    return false;
  } finally {
    text = '';
  }
}
