// The real tools judged by the formats' own libraries: the protocol's client against
// wenlox-recv --foxglove fed by wenlox-sim runs, and the container's readers on what
// wenlox-recv --record FILE.mcap writes, read back by wenlox-recv --input and wenlox-play.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { after, before, describe, test } from 'node:test';

import { McapIndexedReader, McapStreamReader } from '@mcap/core';
import { decompress } from 'fzstd';
import WebSocket from 'ws';

import { scratchFile, until } from './harness.mjs';
import { pageQuaternion } from './stream.mjs';
import { Receiver, jsonlRecords, play, recvInput, simulate } from './tools.mjs';
import { Viewer, assertClose, distinctTimes, latestTransforms, sceneAfter, transformTimeStamps } from './viewer.mjs';

const require = createRequire(import.meta.url);
const schemas = require('@foxglove/schemas/jsonschema');
const textDecoder = new TextDecoder();
const decompressHandlers = { zstd: (data, size) => decompress(data, new Uint8Array(Number(size))) };

// A base, an arm under it, and an object whose name collides with the world frame.
const demo = { name: 'live demo', steps: 30, objects: [{ name: 'base' }, { name: 'arm', parent: 'base' }, { name: 'world' }] };
const demoFrames = ['base', 'arm', 'world#2'];
const demoParents = ['world', 'base', 'world'];
// Another run with other objects, so that whatever the first left behind shows.
const second = { name: 'second run', steps: 5, objects: [{ name: 'solo' }, { name: 'base' }] };

const ofType = (records, type) => records.filter((record) => record.type === type);

// Each frame's transform must be the last sample of its object, read as the page reads it.
function assertTransformsFollow(byFrame, records, frames, parents) {
  const lastSample = new Map();
  for (const sample of ofType(records, 3)) lastSample.set(sample.objectIndex, sample);
  assert.equal(Object.keys(byFrame).length, frames.length);
  frames.forEach((frame, index) => {
    const last = lastSample.get(index);
    const transform = byFrame[frame];
    assert.ok(transform, `a transform of ${frame}`);
    assert.equal(transform.parent_frame_id, parents[index]);
    assert.deepEqual(transform.timestamp, { sec: Math.floor(last.time / 1000), nsec: (last.time % 1000) * 1e6 });
    assertClose(transform.translation, { x: last.values[0], y: last.values[1], z: last.values[2] }, `${frame} translation`);
    assertClose(transform.rotation, pageQuaternion(last.values.slice(3)), `${frame} rotation`);
  });
}

describe('wenlox-recv --foxglove, fed by wenlox-sim', () => {
  let receiver;
  let viewer; // subscribed to everything before the first run
  let firstRecords;
  const subscriptions = {};

  before(async () => {
    receiver = await Receiver.start(['--format', 'jsonl', '--foxglove', '127.0.0.1:0']);
    viewer = await Viewer.connect(receiver.feedUrl);
    for (const topic of ['/tf', '/scene', '/wenlox/simulation', '/wenlox/objects', '/wenlox/coordinates']) subscriptions[topic] = viewer.subscribe(topic);
    await viewer.settled();
    await simulate(demo, receiver.port, 'demo.json');
    await receiver.connectionEnded(1);
    firstRecords = receiver.records();
    const samples = ofType(firstRecords, 3).length;
    await until('every sample of the run on the feed', () => viewer.messages(subscriptions['/wenlox/coordinates']).length === samples);
    // The last time stamp's /tf goes out once the feed has drained its inbox, after its samples.
    const stamps = distinctTimes([...ofType(firstRecords, 2), ...ofType(firstRecords, 3)].map((record) => record.time));
    await until('the transforms of every time stamp', () => transformTimeStamps(viewer.messages(subscriptions['/tf'])) === stamps);
  });
  after(async () => {
    viewer?.close();
    assert.equal(await receiver.stop(), 0);
  });

  test('handshake selects the subprotocol and advertises the channels with their schemas', () => {
    assert.equal(viewer.ws.protocol, 'foxglove.websocket.v1');
    assert.equal(viewer.info.op, 'serverInfo');
    assert.deepEqual([...viewer.channels.keys()], ['/tf', '/scene', '/wenlox/simulation', '/wenlox/objects', '/wenlox/coordinates']);
    const tf = viewer.channels.get('/tf');
    assert.deepEqual([tf.encoding, tf.schemaName, tf.schemaEncoding], ['json', 'foxglove.FrameTransforms', 'jsonschema']);
    assert.deepEqual(JSON.parse(tf.schema), schemas.FrameTransforms);
    assert.deepEqual(JSON.parse(viewer.channels.get('/scene').schema), schemas.SceneUpdate);
  });

  test("the record channels carry the receiver's own jsonl lines", () => {
    for (const [topic, type] of [['/wenlox/simulation', 1], ['/wenlox/objects', 2], ['/wenlox/coordinates', 3]])
      assert.deepEqual(viewer.messages(subscriptions[topic]), ofType(firstRecords, type), topic);
  });

  test('the transforms follow every sample, and the scene holds one entity per object', () => {
    const transforms = viewer.messages(subscriptions['/tf']);
    const moving = [...ofType(firstRecords, 2), ...ofType(firstRecords, 3)];
    assert.equal(transformTimeStamps(transforms), distinctTimes(moving.map((record) => record.time)), 'one per time stamp');
    assertTransformsFollow(latestTransforms(transforms), firstRecords, demoFrames, demoParents);
    const entities = sceneAfter(viewer.messages(subscriptions['/scene']));
    assert.deepEqual([...entities.keys()], demoFrames);
    ofType(firstRecords, 2).forEach((object, index) => {
      const entity = entities.get(demoFrames[index]);
      assert.equal(entity.frame_id, demoFrames[index]);
      const [x, y, z] = object.geometry;
      assert.deepEqual(entity.cubes[0].size, { x, y, z });
    });
  });

  test('a late joiner gets the current state at once, one message a channel', async () => {
    const late = await Viewer.connect(receiver.feedUrl);
    const tf = late.subscribe('/tf');
    const scene = late.subscribe('/scene');
    await late.settled();
    await until('the current state', () => late.messages(tf).length && late.messages(scene).length);
    assert.equal(late.messages(tf).length, 1);
    assertTransformsFollow(latestTransforms(late.messages(tf)), firstRecords, demoFrames, demoParents);
    assert.deepEqual([...sceneAfter(late.messages(scene)).keys()], demoFrames);
    late.close();
  });

  test('an unsubscribed client gets nothing of the next run, and the next run deletes the last', async () => {
    const leaving = await Viewer.connect(receiver.feedUrl);
    const tf = leaving.subscribe('/tf');
    await leaving.settled();
    leaving.client.unsubscribe(tf);
    await leaving.settled();
    const before = leaving.messages(tf).length;

    await simulate(second, receiver.port, 'second.json');
    await receiver.connectionEnded(2);
    const secondRecords = receiver.records().slice(firstRecords.length);
    const samples = ofType(firstRecords, 3).length + ofType(secondRecords, 3).length;
    await until('every sample of the second run', () => viewer.messages(subscriptions['/wenlox/coordinates']).length === samples);
    assert.equal(leaving.messages(tf).length, before);
    leaving.close();

    const updates = viewer.messages(subscriptions['/scene']);
    assert.ok(updates.some((update) => update.deletions.some((deletion) => deletion.type === 1)), 'a deletion of every entity');
    assert.deepEqual([...sceneAfter(updates).keys()], ['solo', 'base']);
    assert.equal(viewer.messages(subscriptions['/wenlox/simulation']).at(-1).simulationName, 'second run');
  });
});

describe('wenlox-recv --view --foxglove, one inbox for both', () => {
  test('the page and the feed each get every record of the run', async () => {
    const receiver = await Receiver.start(['--format', 'jsonl', '--view', '127.0.0.1:0', '--foxglove', '127.0.0.1:0']);
    const viewUrl = (await receiver.line(/^live view: (http:\/\/\S+)$/))[1];
    const page = new WebSocket(viewUrl.replace(/^http/, 'ws').replace(/\/$/, '/feed'));
    const frames = [];
    page.on('message', (data) => frames.push(JSON.parse(data.toString())));
    await new Promise((resolve, reject) => page.on('open', resolve).on('error', reject));
    const viewer = await Viewer.connect(receiver.feedUrl);
    const coordinates = viewer.subscribe('/wenlox/coordinates');
    await viewer.settled();
    try {
      await simulate(demo, receiver.port, 'both.json');
      await receiver.connectionEnded(1);
      const samples = ofType(receiver.records(), 3);
      await until('the end of the run on the page', () => frames.some((message) => message.type === 'end'));
      const shown = frames.filter((message) => message.type === 'frame').flatMap((frame) => frame.objects.map((object) => [frame.time, object.index]));
      assert.deepEqual(shown, samples.map((sample) => [sample.time, sample.objectIndex]));
      await until('every sample on the feed', () => viewer.messages(coordinates).length === samples.length);
      assert.deepEqual(viewer.messages(coordinates), samples);
    } finally {
      page.close();
      viewer.close();
      assert.equal(await receiver.stop(), 0);
    }
  });
});

describe('a feed client that never reads', () => {
  test('leaves the run and the other clients untouched', async () => {
    const receiver = await Receiver.start(['--format', 'jsonl', '--foxglove', '127.0.0.1:0']);
    try {
      const stuck = await Viewer.connect(receiver.feedUrl);
      stuck.subscribe('/tf');
      stuck.subscribe('/scene');
      await stuck.settled();
      stuck.ws._socket.pause(); // from here on it reads nothing
      const reader = await Viewer.connect(receiver.feedUrl);
      const tf = reader.subscribe('/tf');
      await reader.settled();

      // 256 objects at 100 Hz: many times what the socket buffers hold.
      const objects = Array.from({ length: 256 }, (_, index) => ({ name: `o${index}` }));
      await simulate({ name: 'large', steps: 100, objects }, receiver.port, 'large.json');
      await receiver.connectionEnded(1);
      const records = receiver.records();
      assert.equal(ofType(records, 2).length, 256);
      // Every send of the simulation arrived: a sample of each object at each step.
      assert.equal(ofType(records, 3).length, 256 * 100);

      const frames = objects.map((object) => object.name);
      await until("the reader's last transform of every object", () => {
        const byFrame = latestTransforms(reader.messages(tf));
        const last = new Map(ofType(records, 3).map((sample) => [sample.objectIndex, sample.time]));
        return frames.every((frame, index) => byFrame[frame] && byFrame[frame].timestamp.nsec === (last.get(index) % 1000) * 1e6 && byFrame[frame].timestamp.sec === Math.floor(last.get(index) / 1000));
      });
      assertTransformsFollow(latestTransforms(reader.messages(tf)), records, frames, frames.map(() => 'world'));
      reader.close();
      stuck.ws.terminate();
    } finally {
      assert.equal(await receiver.stop(), 0);
    }
  });
});

async function openIndexed(bytes) {
  const readable = {
    size: async () => BigInt(bytes.length),
    read: async (offset, length) => bytes.subarray(Number(offset), Number(offset + length)),
  };
  return McapIndexedReader.Initialize({ readable, decompressHandlers });
}

async function messagesByTopic(reader) {
  const byTopic = {};
  for await (const message of reader.readMessages()) (byTopic[reader.channelsById.get(message.channelId).topic] ??= []).push(message);
  for (const list of Object.values(byTopic)) list.sort((a, b) => a.sequence - b.sequence);
  return byTopic;
}

const json = (message) => JSON.parse(textDecoder.decode(message.data));

// One run of the model through a receiver of its own that records to `file`.
async function recordRun(file, model) {
  const receiver = await Receiver.start(['--once', '--format', 'jsonl', '--record', file]);
  await simulate(model, receiver.port, `${file.split('/').at(-1)}.json`);
  assert.equal(await receiver.stop(), 0);
  return receiver.records();
}

describe('wenlox-recv --record FILE.mcap of a wenlox-sim run', () => {
  const mcapFile = scratchFile('run.mcap');
  const recFile = scratchFile('run.rec');
  let records;
  let byTopic;

  before(async () => {
    records = await recordRun(mcapFile, demo);
    // The simulation sends the same bytes each time it runs the model.
    await recordRun(recFile, demo);
    byTopic = await messagesByTopic(await openIndexed(readFileSync(mcapFile)));
  });

  test("opens in the indexed reader, and its channels hold the receiver's jsonl lines", () => {
    for (const [topic, type] of [['/wenlox/simulation', 1], ['/wenlox/objects', 2], ['/wenlox/coordinates', 3]])
      assert.deepEqual(byTopic[topic].map(json), ofType(records, type), topic);
    assertTransformsFollow(latestTransforms(byTopic['/tf'].map(json)), records, demoFrames, demoParents);
  });

  test('its /wenlox/raw is the .rec of the same run, byte for byte', () => {
    assert.deepEqual(Buffer.concat(byTopic['/wenlox/raw'].map((message) => Buffer.from(message.data))), readFileSync(recFile));
  });

  test('wenlox-recv --input reads it back as the run it recorded', async () => {
    const result = await recvInput(mcapFile, '--format', 'jsonl', '--quiet');
    assert.equal(result.status, 0, result.stderr);
    assert.deepEqual(jsonlRecords(result.stdout.split('\n')), records);
  });

  test('wenlox-play sends it as the simulation did', async () => {
    const played = scratchFile('played.rec');
    const receiver = await Receiver.start(['--once', '--format', 'none', '--record', played]);
    const result = await play(mcapFile, receiver.port);
    assert.equal(result.status, 0, result.stderr);
    assert.equal(await receiver.stop(), 0);
    assert.deepEqual(readFileSync(played), readFileSync(recFile));
  });

  test('cut off, it gives the streaming reader, wenlox-recv and wenlox-play its whole chunks and exit status 2', async () => {
    // A run long enough for several chunks: the chunk is closed at 1 MiB.
    const longFile = scratchFile('long.mcap');
    await recordRun(longFile, { name: 'long', steps: 200, objects: Array.from({ length: 200 }, (_, index) => ({ name: `o${index}` })) });
    const bytes = readFileSync(longFile);
    const reader = await openIndexed(bytes);
    assert.ok(reader.chunkIndexes.length > 1);
    const firstChunkEnd = Number(reader.chunkIndexes[0].chunkStartOffset + reader.chunkIndexes[0].chunkLength);
    const cut = scratchFile('cut.mcap', bytes.subarray(0, firstChunkEnd + 1001));

    const stream = new McapStreamReader({ decompressHandlers });
    stream.append(readFileSync(cut));
    let messages = 0;
    for (let record; (record = stream.nextRecord()); ) if (record.type === 'Message') messages++;
    assert.ok(messages > 0);

    const input = await recvInput(cut, '--format', 'none');
    assert.equal(input.status, 2, input.stderr);
    assert.match(input.stderr, /cut\.mcap: the recording is cut off after its last whole chunk/);

    const receiver = await Receiver.start(['--once', '--format', 'none']);
    const played = await play(cut, receiver.port);
    assert.equal(await receiver.stop(), 0);
    assert.equal(played.status, 2);
    assert.match(played.stderr, /cut off after its last whole chunk; the whole messages before it were sent/);
  });
});
