// A .mcap recording as the container's own indexed reader sees it, against the .rec of the
// same stream and the native receiver's jsonl lines of it: /wenlox/raw is the stream byte
// for byte, and each record channel holds the jsonl lines of its record type, in order.
//
//   node mcap_channels.mjs RUN.mcap RUN.rec RUN.jsonl
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';

import { McapIndexedReader } from '@mcap/core';
import { decompress } from 'fzstd';

const [mcapFile, recFile, jsonlFile] = process.argv.slice(2);
const bytes = readFileSync(mcapFile);
const readable = {
  size: async () => BigInt(bytes.length),
  read: async (offset, length) => bytes.subarray(Number(offset), Number(offset + length)),
};
const decompressHandlers = { zstd: (data, size) => decompress(data, new Uint8Array(Number(size))) };
const reader = await McapIndexedReader.Initialize({ readable, decompressHandlers });

const byTopic = {};
for await (const message of reader.readMessages()) {
  const topic = reader.channelsById.get(message.channelId).topic;
  (byTopic[topic] ??= []).push(message);
}
// The reader goes by log time; each channel's sequence numbers keep the stream's order.
for (const list of Object.values(byTopic)) list.sort((a, b) => a.sequence - b.sequence);

const raw = Buffer.concat((byTopic['/wenlox/raw'] ?? []).map((message) => Buffer.from(message.data)));
assert.ok(raw.equals(readFileSync(recFile)), `/wenlox/raw of ${mcapFile} is not the stream of ${recFile}`);

const textDecoder = new TextDecoder();
const lines = readFileSync(jsonlFile, 'utf8')
  .split('\n')
  .filter((line) => line.length)
  .map((line) => {
    const { connection, ...record } = JSON.parse(line);
    return record;
  });
for (const [topic, type] of [['/wenlox/simulation', 1], ['/wenlox/objects', 2], ['/wenlox/coordinates', 3]]) {
  const messages = (byTopic[topic] ?? []).map((message) => JSON.parse(textDecoder.decode(message.data)));
  assert.deepEqual(messages, lines.filter((record) => record.type === type), topic);
}
console.log(`${mcapFile}: ${reader.statistics.messageCount} messages in ${reader.chunkIndexes.length} chunks, as the stream`);
