// Recordings judged by the container's own library: its indexed reader opens every file we
// write, its streaming reader reads every whole chunk of a file cut anywhere, the channels
// hold what the receiver's jsonl output gives, and /wenlox/raw is the original stream.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { describe, test } from 'node:test';

import { McapIndexedReader, McapStreamReader } from '@mcap/core';
import { decompress } from 'fzstd';

import { required, run, scratchFile } from './harness.mjs';
import { demoFrames, demoRun, pageQuaternion } from './stream.mjs';
import { distinctTimes, transformTimeStamps } from './viewer.mjs';

const require = createRequire(import.meta.url);
const schemas = require('@foxglove/schemas/jsonschema');
const textDecoder = new TextDecoder();
const decompressHandlers = { zstd: (data, size) => decompress(data, new Uint8Array(Number(size))) };

function convert(input, output, ...options) {
  const result = run(required('WENLOX_CONVERT'), [input, output, ...options]);
  return result;
}

async function openIndexed(bytes) {
  const readable = {
    size: async () => BigInt(bytes.length),
    read: async (offset, length) => bytes.subarray(Number(offset), Number(offset + length)),
  };
  return McapIndexedReader.Initialize({ readable, decompressHandlers });
}

async function messagesByTopic(reader) {
  const byTopic = {};
  for await (const message of reader.readMessages()) {
    const topic = reader.channelsById.get(message.channelId).topic;
    (byTopic[topic] ??= []).push(message);
  }
  // The reader goes by log time, and the second run's times start again at 0; each
  // channel's sequence numbers keep the order of the stream.
  for (const list of Object.values(byTopic)) list.sort((a, b) => a.sequence - b.sequence);
  return byTopic;
}

const json = (message) => JSON.parse(textDecoder.decode(message.data));

// Two runs in one stream: the demo, then the demo again under another name.
const first = demoRun();
const streamBytes = Buffer.concat([first.bytes, demoRun({ name: 'again', steps: 5 }).bytes]);
const recFile = scratchFile('runs.rec', streamBytes);

describe('recordings', () => {
  const written = {};
  for (const [name, options] of [
    ['zstd', []],
    ['none', ['--compression', 'none']],
    ['small-chunks', ['--compression', 'none', '--chunk-bytes', '4096']],
  ]) {
    const file = scratchFile(`runs-${name}.mcap`);
    const result = convert(recFile, file, ...options);
    assert.equal(result.status, 0, result.stderr);
    written[name] = file;
  }

  for (const name of ['zstd', 'none', 'small-chunks']) {
    test(`the indexed reader opens the ${name} file with its summary`, async () => {
      const reader = await openIndexed(readFileSync(written[name]));
      assert.match(reader.header.library, /^wenlox /);
      const topics = [...reader.channelsById.values()].map((c) => c.topic);
      assert.deepEqual(topics, ['/tf', '/scene', '/wenlox/simulation', '/wenlox/objects', '/wenlox/coordinates', '/wenlox/raw']);
      assert.ok(reader.chunkIndexes.length >= 1);
      if (name === 'small-chunks') assert.ok(reader.chunkIndexes.length > 5);
      for (const chunk of reader.chunkIndexes) assert.equal(chunk.compression, name === 'zstd' ? 'zstd' : '');
      const byTopic = await messagesByTopic(reader);
      const total = Object.values(byTopic).reduce((sum, list) => sum + list.length, 0);
      assert.equal(reader.statistics.messageCount, BigInt(total));
      assert.equal(reader.statistics.chunkCount, reader.chunkIndexes.length);
      const schemaOf = (topic) => reader.schemasById.get([...reader.channelsById.values()].find((c) => c.topic === topic).schemaId);
      assert.equal(schemaOf('/tf').name, 'foxglove.FrameTransforms');
      assert.equal(schemaOf('/tf').encoding, 'jsonschema');
      assert.deepEqual(JSON.parse(textDecoder.decode(schemaOf('/scene').data)), schemas.SceneUpdate);
      assert.deepEqual([...reader.metadataIndexes].map((m) => m.name), ['wenlox']);
      const metadata = [];
      for await (const record of reader.readMetadata({ name: 'wenlox' })) metadata.push(record);
      assert.deepEqual([...metadata[0].metadata.keys()].sort(), ['angleOrder', 'angleUnit', 'version']);
    });
  }

  test('/wenlox/raw gives back the stream byte for byte', async () => {
    const reader = await openIndexed(readFileSync(written.zstd));
    const raw = (await messagesByTopic(reader))['/wenlox/raw'];
    assert.deepEqual(Buffer.concat(raw.map((m) => Buffer.from(m.data))), streamBytes);
    const back = scratchFile('runs-back.rec');
    assert.equal(convert(written.zstd, back).status, 0);
    assert.deepEqual(readFileSync(back), streamBytes);
  });

  test("the record channels hold what the receiver's jsonl lines give", async () => {
    const jsonl = run(required('WENLOX_RECV'), ['--input', recFile, '--format', 'jsonl', '--quiet']);
    assert.equal(jsonl.status, 0, jsonl.stderr);
    // A jsonl line gives the connection's number before the record's own fields.
    const lines = jsonl.stdout
      .trim()
      .split('\n')
      .map((line) => {
        const { connection, ...record } = JSON.parse(line);
        assert.equal(connection, 1);
        return record;
      });
    const byTopic = await messagesByTopic(await openIndexed(readFileSync(written.none)));
    const byType = (list, type) => list.filter((entry) => entry.type === type);
    // In the stream's order, each channel's messages are the jsonl lines of its type.
    for (const [topic, type] of [['/wenlox/simulation', 1], ['/wenlox/objects', 2], ['/wenlox/coordinates', 3]])
      assert.deepEqual(byTopic[topic].map(json), byType(lines, type), topic);
  });

  test('transforms and log times follow the samples', async () => {
    const byTopic = await messagesByTopic(await openIndexed(readFileSync(written.none)));
    const last = first.coordinates.filter((c) => c.index === 1).at(-1);
    const transform = byTopic['/tf'].map(json).flatMap((m) => m.transforms)
      .find((t) => t.child_frame_id === demoFrames[1] && t.timestamp.nsec === last.time * 1e6);
    assert.equal(transform.parent_frame_id, 'base');
    for (const [key, value] of Object.entries(pageQuaternion(last.values.slice(3))))
      assert.ok(Math.abs(transform.rotation[key] - value) < 1e-6, key);
    const moving = first.coordinates.map((c) => c.time);
    assert.ok(transformTimeStamps(byTopic['/tf'].map(json), { onePerStamp: true }) >= distinctTimes([0, ...moving]));
    for (const message of byTopic['/tf']) {
      for (const { timestamp: stamp } of json(message).transforms)
        assert.equal(message.logTime, BigInt(stamp.sec) * 1000000000n + BigInt(stamp.nsec));
    }
    // The second run starts with the deletion of the first run's entities.
    const deletions = byTopic['/scene'].map(json).filter((update) => update.deletions.length);
    assert.equal(deletions.length, 1);
    assert.equal(deletions[0].deletions[0].type, 1);
  });
});

// Messages per chunk, from the message indexes that follow each chunk.
function chunkMessageCounts(bytes, reader) {
  return reader.chunkIndexes.map((chunk) => {
    let count = 0;
    for (const offset of chunk.messageIndexOffsets.values()) {
      const at = Number(offset);
      const length = bytes.readUInt32LE(at + 9 + 2);
      count += length / 16;
    }
    return { end: Number(chunk.chunkStartOffset + chunk.chunkLength), count };
  });
}

describe('a recording cut off', () => {
  const file = scratchFile('cut-source.mcap');
  assert.equal(convert(recFile, file, '--chunk-bytes', '3000').status, 0);
  const bytes = readFileSync(file);

  test('is refused by the indexed reader, which needs the summary', async () => {
    await assert.rejects(openIndexed(bytes.subarray(0, Math.floor(bytes.length * 0.6))));
  });

  test('gives the streaming reader every whole chunk, wherever it is cut', async () => {
    const chunks = chunkMessageCounts(bytes, await openIndexed(bytes));
    assert.ok(chunks.length > 5);
    const lastChunkEnd = chunks.at(-1).end;
    // Cuts spread over the data section, at odd offsets, plus one just after a chunk.
    const cuts = [9, 1000, 7919, Math.floor(lastChunkEnd / 3) + 1, Math.floor(lastChunkEnd / 2) - 7, chunks[2].end, lastChunkEnd - 1];
    for (const cut of cuts) {
      const reader = new McapStreamReader({ decompressHandlers });
      reader.append(bytes.subarray(0, cut));
      let messages = 0;
      for (let record; (record = reader.nextRecord()); ) if (record.type === 'Message') messages++;
      const expected = chunks.filter((chunk) => chunk.end <= cut).reduce((sum, chunk) => sum + chunk.count, 0);
      assert.equal(messages, expected, `cut at byte ${cut}`);
      assert.equal(reader.done(), false);
    }
  });

  test('converts back to every whole chunk of the stream', () => {
    const cut = scratchFile('cut.mcap', bytes.subarray(0, Math.floor(bytes.length / 2)));
    const back = scratchFile('cut.rec');
    const result = convert(cut, back);
    assert.equal(result.status, 2);
    assert.match(result.stderr, /cut off; every whole chunk was converted/);
    const recovered = readFileSync(back);
    assert.ok(recovered.length > 0);
    assert.deepEqual(recovered, streamBytes.subarray(0, recovered.length));
  });
});
