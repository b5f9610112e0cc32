// A client of the protocol's own library for the feed suites, and what its messages add up to.
import assert from 'node:assert/strict';

import wsProtocol from '@foxglove/ws-protocol';
import WebSocket from 'ws';

import { until } from './harness.mjs';

const { FoxgloveClient } = wsProtocol;
const textDecoder = new TextDecoder();

// A client of the library that keeps what it was told.
export class Viewer {
  static async connect(url, options = {}) {
    const viewer = new Viewer(url, options);
    await until('the server info and advertisement', () => viewer.info && viewer.channels.size > 0);
    return viewer;
  }

  constructor(url, options) {
    this.ws = new WebSocket(url, [FoxgloveClient.SUPPORTED_SUBPROTOCOL], options);
    this.client = new FoxgloveClient({ ws: this.ws });
    this.channels = new Map();
    this.received = new Map(); // subscription id -> decoded messages
    this.statuses = [];
    this.client.on('serverInfo', (info) => (this.info = info));
    this.client.on('advertise', (channels) => channels.forEach((channel) => this.channels.set(channel.topic, channel)));
    this.client.on('status', (status) => this.statuses.push(status));
    this.client.on('message', ({ subscriptionId, timestamp, data }) => {
      const list = this.received.get(subscriptionId) ?? [];
      list.push({ timestamp, message: JSON.parse(textDecoder.decode(data)) });
      this.received.set(subscriptionId, list);
    });
  }

  subscribe(topic) {
    const channel = this.channels.get(topic);
    assert.ok(channel, `${topic} is advertised`);
    const id = this.client.subscribe(channel.id);
    this.received.set(id, []);
    return id;
  }

  messages(id) {
    return (this.received.get(id) ?? []).map((entry) => entry.message);
  }

  // The server handles a client's requests in order: once it answers a request for a
  // channel that does not exist, every earlier request has been honoured.
  async settled() {
    const count = this.statuses.length;
    this.client.subscribe(65535);
    await until('the reply to a request for no channel', () => this.statuses.length > count);
  }

  close() {
    this.client.close();
  }
}

// The last transform of each frame, and the entities left after every update's deletions.
// /tf carries one message per time stamp, holding every frame that moved at it: checks that
// each message holds one time stamp and gives the number of time stamps. A recording has
// exactly one message for each (`onePerStamp`); a live feed sends what it has whenever the
// stream pauses, which may be inside a time stamp.
export function transformTimeStamps(messages, { onePerStamp = false } = {}) {
  const stamps = messages.map((message) => {
    const own = new Set(message.transforms.map((t) => `${t.timestamp.sec}.${t.timestamp.nsec}`));
    assert.equal(own.size, 1, 'one time stamp in each /tf message');
    return [...own][0];
  });
  if (onePerStamp) stamps.slice(1).forEach((stamp, i) => assert.notEqual(stamp, stamps[i], 'one /tf message per time stamp'));
  return new Set(stamps).size;
}

// The time stamps at which records of the given times move frames (an object record moves
// its frame at its own time).
export function distinctTimes(times) {
  return new Set(times).size;
}

export function latestTransforms(messages) {
  const byFrame = {};
  for (const message of messages) for (const transform of message.transforms) byFrame[transform.child_frame_id] = transform;
  return byFrame;
}

export function sceneAfter(messages) {
  let entities = new Map();
  for (const update of messages) {
    for (const deletion of update.deletions) {
      if (deletion.type === 1) entities = new Map();
      else entities.delete(deletion.id);
    }
    for (const entity of update.entities) entities.set(entity.id, entity);
  }
  return entities;
}

export function assertClose(actual, expected, what) {
  for (const key of Object.keys(expected))
    assert.ok(Math.abs(actual[key] - expected[key]) < 1e-6, `${what}.${key}: ${actual[key]} vs ${expected[key]}`);
}
