// The feed's WebSocket, off the page's main thread. The worker reads every
// message as it comes, files frames into a packet and hands the page one
// packet at a time: until the page gives the last one back, what comes in
// gathers in the next, so a busy page finds one packet waiting, never a queue.
import { fileFrameText } from './frame-text.js';
import { addFrame, addMessage, addSample, clearPacket, newPacket, NO_RUN, packetBuffers, packetIsEmpty } from './packet.js';

const epochNow = () => performance.timeOrigin + performance.now();

let url = null;
let socket = null;
let retryDelay = 500;
let filling = newPacket();
let spare = null;
let handedOver = false;

function post(message, transfer = []) {
  self.postMessage(message, transfer);
}

function handOver() {
  if (handedOver || packetIsEmpty(filling)) return;
  const packet = filling;
  filling = spare ?? newPacket(packet.frameCapacity, packet.sampleCapacity);
  spare = null;
  handedOver = true;
  post({ kind: 'packet', packet }, packetBuffers(packet));
}

// A frame that JSON.parse read (the text reader did not know its shape).
function fileFrameObject(message, arrived) {
  const first = filling.sampleCount;
  for (const sample of message.objects ?? []) {
    const s = addSample(filling, sample.index);
    const { values, attributes } = filling.samples;
    for (let i = 0; i < 6; i++) values[s * 6 + i] = sample.values?.[i] ?? NaN;
    for (let i = 0; i < 3; i++) attributes[s * 3 + i] = sample.attributes?.[i] ?? 0;
  }
  addFrame(filling, message.seq, message.time, message.run ?? NO_RUN, arrived, first);
}

function take(data) {
  const arrived = epochNow();
  if (typeof data === 'string' && fileFrameText(filling, data, arrived)) return handOver();
  let message;
  try {
    message = JSON.parse(data);
  } catch (error) {
    console.error('feed message is not JSON', error);
    return;
  }
  if (message === null || typeof message !== 'object') return;
  if (message.type === 'frame' && Array.isArray(message.objects)) fileFrameObject(message, arrived);
  else addMessage(filling, message);
  handOver();
}

function connect() {
  post({ kind: 'status', status: 'connecting' });
  const next = new WebSocket(url);
  socket = next;
  next.onopen = () => {
    retryDelay = 500;
    post({ kind: 'status', status: 'connected' });
  };
  next.onmessage = (event) => take(event.data);
  next.onclose = () => {
    if (socket !== next) return;
    const delay = retryDelay;
    retryDelay = Math.min(retryDelay * 2, 5000);
    post({ kind: 'status', status: 'lost', delay });
    setTimeout(connect, delay);
  };
}

self.onmessage = ({ data }) => {
  if (data.kind === 'connect') {
    url = data.url;
    connect();
  } else if (data.kind === 'send') {
    if (socket?.readyState === WebSocket.OPEN) socket.send(JSON.stringify(data.message));
  } else if (data.kind === 'return') {
    clearPacket(data.packet);
    spare = data.packet;
    handedOver = false;
    handOver();
  }
};
