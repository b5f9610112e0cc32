// The WebSocket feed from the view's server, read by a worker of its own
// (feed-worker.js) that reconnects by itself. Frames come in packets
// (packet.js); every other message as the object it is.
import { packetBuffers } from './packet.js';

export const FEED_VERSION = 1;

export class Feed {
  // onPacket(packet): frames and messages in the order they came; the packet
  // goes back with giveBack() once filed.
  constructor({ onPacket, onStatus }) {
    this.onPacket = onPacket;
    this.onStatus = onStatus;
    this.status = 'connecting';
    this.worker = null;
  }

  // Sends a control message; false while the feed is not open.
  send(message) {
    if (!this.worker || this.status !== 'connected') return false;
    this.worker.postMessage({ kind: 'send', message });
    return true;
  }

  url() {
    const scheme = location.protocol === 'https:' ? 'wss:' : 'ws:';
    return `${scheme}//${location.host}/feed`;
  }

  connect() {
    this.worker = new Worker('feed-worker.js');
    this.worker.onmessage = ({ data }) => {
      if (data.kind === 'status') {
        this.status = data.status;
        this.onStatus(data.status, data.delay);
      } else this.onPacket(data.packet);
    };
    this.worker.onerror = (event) => console.error('the feed worker failed', event.message);
    this.worker.postMessage({ kind: 'connect', url: this.url() });
  }

  giveBack(packet) {
    this.worker.postMessage({ kind: 'return', packet }, packetBuffers(packet));
  }
}
