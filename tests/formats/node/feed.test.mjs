// The live feed judged by the protocol's own client library, played a stream built here from
// the wire format: the decoded values of every field, the origin rule, and what a client that
// never reads loses while the receive side loses nothing. live.test.mjs runs the real tools.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import wsProtocol from '@foxglove/ws-protocol';
import WebSocket from 'ws';

import { FeedPlayer, scratchFile, until } from './harness.mjs';
import { Viewer, assertClose, distinctTimes, latestTransforms, sceneAfter, transformTimeStamps } from './viewer.mjs';
import { coordinateMessage, demoFrames, demoParents, demoRun, objectMessage, pageQuaternion, simulationMessage } from './stream.mjs';

const { FoxgloveClient } = wsProtocol;

// The transforms the last sample of each object must give.
function assertFinalTransforms(byFrame, run) {
  for (const object of run.objects) {
    const last = run.coordinates.filter((c) => c.index === object.index).at(-1);
    const transform = byFrame[demoFrames[object.index]];
    assert.ok(transform, `a transform of ${demoFrames[object.index]}`);
    assert.equal(transform.parent_frame_id, demoParents[object.index]);
    assert.deepEqual(transform.timestamp, { sec: Math.floor(last.time / 1000), nsec: (last.time % 1000) * 1e6 });
    assertClose(transform.translation, { x: last.values[0], y: last.values[1], z: last.values[2] }, 'translation');
    assertClose(transform.rotation, pageQuaternion(last.values.slice(3)), 'rotation');
  }
}

describe('live feed', () => {
  let player;
  const run = demoRun();
  const runFile = scratchFile('demo.rec', run.bytes);

  before(async () => {
    player = await FeedPlayer.start();
  });
  after(async () => {
    await player.stop();
  });

  test('a subscriber decodes the transforms and scene entities of a run', async () => {
    const viewer = await Viewer.connect(player.url);
    const tf = viewer.subscribe('/tf');
    const scene = viewer.subscribe('/scene');
    const objects = viewer.subscribe('/wenlox/objects');
    await player.subscriptionsTaken(3);
    assert.equal(await player.play(runFile), 1 + run.objects.length + run.coordinates.length);
    const stamps = distinctTimes([0, ...run.coordinates.map((c) => c.time)]);
    await until('the transforms of every time stamp', () => transformTimeStamps(viewer.messages(tf)) === stamps);
    assertFinalTransforms(latestTransforms(viewer.messages(tf)), run);

    const entities = sceneAfter(viewer.messages(scene));
    assert.deepEqual([...entities.keys()], ['base', 'arm', 'world#2']);
    const base = entities.get('base');
    assert.equal(base.frame_id, 'base');
    assert.equal(base.frame_locked, true);
    assert.deepEqual(base.cubes[0].size, { x: 2, y: 1, z: 0.5 });
    const arm = entities.get('arm');
    assert.deepEqual(arm.cubes[0].size, { x: 1, y: 1, z: 1 }, 'a zero scale counts as 1');
    assertClose(arm.cubes[0].pose.position, { x: Math.fround(0.1), y: Math.fround(0.2), z: Math.fround(0.3) }, 'offset');
    assertClose(arm.cubes[0].pose.orientation, pageQuaternion([0, 0, 0.5]), 'turn');
    assert.deepEqual(viewer.messages(objects).map((o) => o.objectName), ['base', 'arm', 'world']);
    viewer.close();
  });

  test('a browser page of another origin is refused, as the view refuses it', async () => {
    const ws = new WebSocket(player.url, [FoxgloveClient.SUPPORTED_SUBPROTOCOL], { origin: 'http://evil.example' });
    const status = await new Promise((resolve) => {
      ws.on('unexpected-response', (request, response) => resolve(response.statusCode));
      ws.on('open', () => resolve('open'));
      ws.on('error', (error) => resolve(error.message));
    });
    assert.equal(status, 403);
  });
});

describe('a client that never reads', () => {
  test('leaves the run and the other clients untouched', async () => {
    const player = await FeedPlayer.start(['--client-messages', '256']);
    try {
      // 256 objects and enough samples to fill any socket buffer many times over.
      const objects = [];
      for (let index = 0; index < 256; ++index) objects.push(objectMessage({ index, name: `o${index}`, geometry: [1, 1, 1, 0, 0, 0, 0, 0, 0], rate: 100 }));
      const samples = [];
      const steps = 120;
      for (let step = 0; step < steps; ++step)
        for (let index = 0; index < 256; ++index)
          samples.push(coordinateMessage({ time: step * 10, index, attributes: [0, 0, 0], values: [step, index, 0, 0, 0, 0.01 * step] }));
      const file = scratchFile('large.rec', Buffer.concat([simulationMessage({ name: 'large', duration: steps * 10, objectCount: 0 }), ...objects, ...samples]));

      // Listening from the start: the advertisement may come with the handshake's reply.
      const stuck = new WebSocket(player.url, [FoxgloveClient.SUPPORTED_SUBPROTOCOL]);
      const channelIds = {};
      stuck.on('message', (data, binary) => {
        if (binary) return;
        const message = JSON.parse(data.toString());
        if (message.op === 'advertise') for (const channel of message.channels) channelIds[channel.topic] = channel.id;
      });
      await until('the stuck client to get the advertisement', () => channelIds['/tf'] !== undefined);
      stuck.send(JSON.stringify({ op: 'subscribe', subscriptions: [{ id: 1, channelId: channelIds['/tf'] }, { id: 2, channelId: channelIds['/wenlox/coordinates'] }] }));
      const reader = await Viewer.connect(player.url);
      const coordinates = reader.subscribe('/wenlox/coordinates');
      await player.subscriptionsTaken(3);
      stuck._socket.pause(); // from here on it reads nothing

      assert.equal(await player.play(file), 1 + 256 + samples.length);
      // The reader sees the end of the run: the last sample of every object.
      await until('the last sample of every object', () => {
        const last = new Map();
        for (const sample of reader.messages(coordinates)) last.set(sample.objectIndex, sample.time);
        return last.size === 256 && [...last.values()].every((time) => time === (steps - 1) * 10);
      });
      const stats = await until('the stuck client to lose messages or be let go', async () => {
        const current = await player.stats();
        return current.clients === 1 || current.dropped.some((count) => count > 0) ? current : undefined;
      });
      assert.equal(stats.recordsDropped, 0, 'the receive side lost nothing');
      reader.close();
      stuck.terminate();
    } finally {
      await player.stop();
    }
  });
});
