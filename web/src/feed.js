// The WebSocket feed from the view's server, reconnecting by itself.

export const FEED_VERSION = 1;

export class Feed {
  constructor({ onMessage, onStatus }) {
    this.onMessage = onMessage;
    this.onStatus = onStatus;
    this.retryDelay = 500;
    this.socket = null;
  }

  // Sends a control message; false while the feed is not open.
  send(message) {
    if (!this.socket || this.socket.readyState !== WebSocket.OPEN) return false;
    this.socket.send(JSON.stringify(message));
    return true;
  }

  url() {
    const scheme = location.protocol === 'https:' ? 'wss:' : 'ws:';
    return `${scheme}//${location.host}/feed`;
  }

  connect() {
    this.onStatus('connecting');
    const socket = new WebSocket(this.url());
    this.socket = socket;
    socket.onopen = () => {
      this.retryDelay = 500;
      this.onStatus('connected');
    };
    socket.onmessage = (event) => {
      let message;
      try {
        message = JSON.parse(event.data);
      } catch (error) {
        console.error('feed message is not JSON', error);
        return;
      }
      this.onMessage(message);
    };
    socket.onclose = () => {
      if (this.socket !== socket) return;
      const delay = this.retryDelay;
      this.retryDelay = Math.min(this.retryDelay * 2, 5000);
      this.onStatus('lost', delay);
      setTimeout(() => this.connect(), delay);
    };
  }
}
