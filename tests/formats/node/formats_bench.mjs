// ./run bench's figures for the formats: how fast wenlox-recv records into a .mcap file
// against --format none, and what the live feed costs the receiver in CPU per record with
// one subscribed client, at 256 objects and 100 Hz.
//
//   node tests/formats/node/formats_bench.mjs BIN_DIR [--rounds N] [--seconds S] [--rows LIST]
//
// --rows names the rows to run, comma-separated: sim, play, 64k (the recording's senders),
// feed (the live feed's cost), outlets (every outlet at once beside each alone); all of them
// by default.
//
// CPU times are the receiver's own (user + system, from /proc), read once its connection
// has ended, so that they hold all of the run and nothing of the tool's exit.
import { spawn } from 'node:child_process';
import { closeSync, mkdtempSync, openSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { connect } from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { createInterface } from 'node:readline';

import WebSocket from 'ws';

import { until } from './harness.mjs';
import { coordinateMessage, objectMessage, simulationMessage } from './stream.mjs';
import { writeModel } from './tools.mjs';
import { Viewer } from './viewer.mjs';

const [binDir, ...rest] = process.argv.slice(2);
if (!binDir) {
  console.error('usage: node formats_bench.mjs BIN_DIR [--rounds N] [--seconds S] [--rows LIST]');
  process.exit(2);
}
const option = (name, fallback) => {
  const at = rest.indexOf(name);
  return at >= 0 ? Number(rest[at + 1]) : fallback;
};
const rounds = option('--rounds', 5);
const feedSeconds = option('--seconds', 10);
const rowsAt = rest.indexOf('--rows');
const rows = rowsAt >= 0 ? rest[rowsAt + 1].split(',') : null;
const wanted = (row) => !rows || rows.includes(row);
const work = mkdtempSync(path.join(os.tmpdir(), 'wenlox-formats-bench-'));
const ticksPerSecond = 100; // USER_HZ, which /proc reports in on Linux
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const DEADLINE_MS = 120000;

function cpuSeconds(pid) {
  const fields = readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
  return (Number(fields[11]) + Number(fields[12])) / ticksPerSecond;
}

// `records`: where the records' lines go (a file descriptor) when the format writes them.
function startReceiver(args, records = 'pipe') {
  // With --format none, the summaries are all there is on standard output.
  const child = spawn(path.join(binDir, 'wenlox-recv'), ['--port', '0', ...args], { stdio: ['ignore', records, 'pipe'] });
  const lines = [];
  for (const output of [child.stdout, child.stderr].filter(Boolean)) createInterface({ input: output }).on('line', (line) => lines.push(line));
  const exited = new Promise((resolve) => child.on('close', resolve));
  const line = (pattern) =>
    until(`${pattern} from wenlox-recv`, () => lines.map((text) => text.match(pattern)).find(Boolean), DEADLINE_MS);
  return { child, lines, exited, line };
}

// The stream of 256 objects over `steps` steps, as the block sends it.
function largeStream(steps) {
  const objects = Array.from({ length: 256 }, (_, index) => objectMessage({ index, name: `o${index}`, geometry: [1, 1, 1, 0, 0, 0, 0, 0, 0], rate: 100 }));
  const samples = [];
  for (let step = 0; step < steps; ++step)
    for (let index = 0; index < 256; ++index)
      samples.push(coordinateMessage({ time: step * 10, index, attributes: [index, step % 256, 0], values: [Math.sin(step * 0.01 + index), step * 0.001, index, 0.01 * step, 0.2, -0.1 * index] }));
  return Buffer.concat([simulationMessage({ name: 'bench', duration: steps * 10, objectCount: 0 }), ...objects, ...samples]);
}

// The tool keeps running after its connection, idle, until its CPU time has been read.
async function stop(receiver) {
  receiver.child.kill('SIGINT');
  return receiver.exited;
}

// One run of the stream into wenlox-recv ARGS: records per second from the first byte sent
// to the connection's summary (the tool has handled every record), and its CPU per record.
async function drain(args, records, sender) {
  const receiver = startReceiver(['--format', 'none', ...args]);
  const port = Number((await receiver.line(/^listening on [0-9.]+:(\d+)$/))[1]);
  const start = process.hrtime.bigint();
  await sender(port);
  await receiver.line(/^(?:\[\d+\] )? {2}records: /);
  const seconds = Number(process.hrtime.bigint() - start) / 1e9;
  const cpu = cpuSeconds(receiver.child.pid);
  const status = await stop(receiver);
  if (status !== 0) throw new Error(`wenlox-recv ${args.join(' ')} exited with ${status}: ${receiver.lines.join('\n')}`);
  return { rate: records / seconds, cpuPerRecord: cpu / records };
}

// 64 KiB writes: the tool's own ceiling.
const largeWrites = (stream) => (port) =>
  new Promise((resolve, reject) => {
    const socket = connect(port, '127.0.0.1', () => {
      for (let at = 0; at < stream.length; at += 65536) socket.write(stream.subarray(at, at + 65536));
      socket.end();
    });
    socket.on('close', resolve);
    socket.on('error', reject);
  });

// wenlox-play: one send per record, as the block makes them.
const recordByRecord = (file) => (port) =>
  new Promise((resolve, reject) => {
    const child = spawn(path.join(binDir, 'wenlox-play'), [file, '--port', String(port)], { stdio: 'ignore' });
    child.on('close', (status) => (status === 0 ? resolve() : reject(new Error(`wenlox-play exited with ${status}`))));
  });

// wenlox-sim, unpaced: the block itself, 256 objects.
const simulated = (steps) => (port) =>
  new Promise((resolve, reject) => {
    const model = writeModel(path.join(work, 'unpaced.json'), {
      port,
      name: 'unpaced',
      steps,
      objects: Array.from({ length: 256 }, (_, index) => ({ name: `o${index}` })),
    });
    const child = spawn(path.join(binDir, 'wenlox-sim'), [model], { stdio: 'ignore' });
    child.on('close', (status) => (status === 0 ? resolve() : reject(new Error(`wenlox-sim exited with ${status}`))));
  });

const microseconds = (seconds) => `${(seconds * 1e6).toFixed(2)} us`;
const perSecond = (rate) => `${(rate / 1e6).toFixed(2)} M/s`;

async function recordingThroughput() {
  const steps = 2000;
  const stream = largeStream(steps);
  const records = 1 + 256 + 256 * steps;
  const file = path.join(work, 'large.rec');
  writeFileSync(file, stream);
  const mcap = path.join(work, 'run.mcap');
  console.log(`recording: ${records} records of 256 objects into wenlox-recv --format none, ${rounds} rounds alternated, medians`);
  console.log('| sender | --format none | --record run.mcap | ratio (target >= 0.5) | CPU per record: none / mcap |');
  console.log('|---|---|---|---|---|');
  for (const [row, name, sender] of [
    ['sim', 'wenlox-sim (the block), unpaced', simulated(steps)],
    ['play', 'wenlox-play, a send per record', recordByRecord(file)],
    ['64k', '64 KiB writes', largeWrites(stream)],
  ]) {
    if (!wanted(row)) continue;
    const none = [];
    const recorded = [];
    for (let round = 0; round < rounds; ++round) {
      none.push(await drain([], records, sender));
      recorded.push(await drain(['--record', mcap], records, sender));
    }
    const noneRate = median(none.map((r) => r.rate));
    const mcapRate = median(recorded.map((r) => r.rate));
    const ratio = mcapRate / noneRate;
    console.log(`| ${name} | ${perSecond(noneRate)} | ${perSecond(mcapRate)} (${(statSync(mcap).size / 1e6).toFixed(1)} MB) | ${ratio.toFixed(2)} ${ratio >= 0.5 ? 'met' : 'MISSED'} | ${microseconds(median(none.map((r) => r.cpuPerRecord)))} / ${microseconds(median(recorded.map((r) => r.cpuPerRecord)))} |`);
  }
}

// A wenlox-sim run of 256 objects at 100 Hz in real time into wenlox-recv ARGS, with one
// client subscribed to /tf and /scene when the feed is served.
async function paced(args) {
  const receiver = startReceiver(['--format', 'none', ...args]);
  const port = Number((await receiver.line(/^listening on [0-9.]+:(\d+)$/))[1]);
  let viewer;
  let tf;
  if (args.includes('--foxglove')) {
    const url = (await receiver.line(/^foxglove feed: (ws:\/\/\S+)$/))[1];
    viewer = await Viewer.connect(url);
    tf = viewer.subscribe('/tf');
    viewer.subscribe('/scene');
    await viewer.settled();
  }
  const model = writeModel(path.join(work, 'paced.json'), {
    port,
    name: 'paced',
    steps: feedSeconds * 100,
    objects: Array.from({ length: 256 }, (_, index) => ({ name: `o${index}` })),
  });
  const sim = spawn(path.join(binDir, 'wenlox-sim'), [model, '--realtime'], { stdio: 'ignore' });
  const simStatus = await new Promise((resolve) => sim.on('close', resolve));
  if (simStatus !== 0) throw new Error(`wenlox-sim exited with ${simStatus}`);
  const summary = (await receiver.line(/^(?:\[\d+\] )? {2}records: .*\((\d+) in all\)/))[1];
  const cpu = cpuSeconds(receiver.child.pid);
  const transforms = viewer ? viewer.messages(tf).reduce((sum, message) => sum + message.transforms.length, 0) : 0;
  viewer?.close();
  await stop(receiver);
  return { records: Number(summary), cpu, transforms };
}

async function feedCost() {
  console.log(`\nlive feed: wenlox-sim, 256 objects at 100 Hz for ${feedSeconds} s in real time, into wenlox-recv --format none`);
  const plain = await paced([]);
  const fed = await paced(['--foxglove', '127.0.0.1:0']);
  const cost = (fed.cpu - plain.cpu) / fed.records;
  console.log('| receiver | records | CPU | CPU per record |');
  console.log('|---|---|---|---|');
  console.log(`| --format none | ${plain.records} | ${plain.cpu.toFixed(2)} s | ${microseconds(plain.cpu / plain.records)} |`);
  console.log(`| --format none --foxglove, one client on /tf and /scene (${fed.transforms} transforms read) | ${fed.records} | ${fed.cpu.toFixed(2)} s | ${microseconds(fed.cpu / fed.records)} |`);
  console.log(`the feed's cost: ${microseconds(cost)} of receiver CPU per record (${((fed.cpu - plain.cpu) / feedSeconds * 100).toFixed(1)} % of one core)`);
}

// A client of the live view's /feed that reads what a page would, without drawing it: the
// samples of every frame.
async function viewClient(url) {
  const ws = new WebSocket(url.replace(/^http/, 'ws').replace(/\/(\?|$)/, '/feed$1'));
  const client = { samples: 0, ends: 0, close: () => ws.close() };
  ws.on('message', (data) => {
    const message = JSON.parse(data.toString());
    if (message.type === 'frame') client.samples += message.objects.length;
    if (message.type === 'end') ++client.ends;
  });
  await new Promise((resolve, reject) => {
    ws.on('open', resolve);
    ws.on('error', reject);
  });
  return client;
}

// How many coordinate records a .mcap recording holds on /wenlox/raw, read back by wenlox-recv.
async function recordedCoordinates(file) {
  const reader = spawn(path.join(binDir, 'wenlox-recv'), ['--input', file, '--format', 'none'], { stdio: ['ignore', 'pipe', 'pipe'] });
  let text = '';
  reader.stdout.on('data', (chunk) => (text += chunk));
  reader.stderr.on('data', (chunk) => (text += chunk));
  await new Promise((resolve) => reader.on('close', resolve));
  return Number((text.match(/ (\d+) coordinate/) ?? [])[1] ?? 0);
}

// 256 blocks at 255 samples/s in real time into wenlox-recv with the outlets of `outlets`,
// each with its client: what each outlet passed on of the coordinate records, and the
// receiver's CPU.
async function everyOutlet(outlets, seconds) {
  const args = ['--format', outlets.includes('jsonl') ? 'jsonl' : 'none'];
  const mcap = path.join(work, 'outlets.mcap');
  const jsonl = path.join(work, 'outlets.jsonl');
  if (outlets.includes('mcap')) args.push('--record', mcap);
  if (outlets.includes('view')) args.push('--view', '127.0.0.1:0');
  if (outlets.includes('foxglove')) args.push('--foxglove', '127.0.0.1:0');
  const out = outlets.includes('jsonl') ? openSync(jsonl, 'w') : 'pipe';
  const receiver = startReceiver(args, out);
  const port = Number((await receiver.line(/^listening on [0-9.]+:(\d+)$/))[1]);
  const clients = {};
  if (outlets.includes('view')) clients.view = await viewClient((await receiver.line(/^live view: (http:\/\/\S+)$/))[1]);
  if (outlets.includes('foxglove')) {
    const viewer = await Viewer.connect((await receiver.line(/^foxglove feed: (ws:\/\/\S+)$/))[1]);
    const ids = new Map([...viewer.channels.keys()].map((topic) => [topic, viewer.subscribe(topic)]));
    await viewer.settled();
    clients.foxglove = { viewer, coordinates: ids.get('/wenlox/coordinates') };
  }
  const steps = Math.round(seconds * 255);
  const model = writeModel(path.join(work, 'outlets.json'), {
    port,
    name: 'outlets',
    steps,
    period: 1 / 255,
    objects: Array.from({ length: 256 }, (_, index) => ({ name: `o${index}` })),
  });
  const sim = spawn(path.join(binDir, 'wenlox-sim'), [model, '--realtime'], { stdio: 'ignore' });
  const simStatus = await new Promise((resolve) => sim.on('close', resolve));
  if (simStatus !== 0) throw new Error(`wenlox-sim exited with ${simStatus}`);
  const summary = (await receiver.line(/^(?:\[\d+\] )? {2}records: .* (\d+) coordinate/))[1];
  const cpu = cpuSeconds(receiver.child.pid);
  const coordinates = Number(summary);
  const passed = {};
  if (clients.view) {
    await until('the end of the run on the view\'s feed', () => clients.view.ends > 0, DEADLINE_MS);
    passed.view = clients.view.samples;
    clients.view.close();
  }
  if (clients.foxglove) {
    const { viewer, coordinates: channel } = clients.foxglove;
    const received = () => viewer.messages(channel).length;
    // The feed has no end of a run to wait for: whatever is still to come has come once
    // every record has, or a few seconds later.
    await until('every coordinate record on the feed', () => received() >= coordinates, 5000).catch(() => {});
    passed.foxglove = received();
    viewer.close();
  }
  await stop(receiver);
  if (typeof out === 'number') {
    closeSync(out);
    passed.jsonl = readFileSync(jsonl, 'utf8').split('\n').filter((line) => /^{("connection":\d+,)?"type":3,/.test(line)).length;
  }
  if (outlets.includes('mcap')) passed.mcap = await recordedCoordinates(mcap);
  return { coordinates, records: coordinates + 257, cpu, passed };
}

async function outletsAtOnce() {
  const seconds = option('--outlet-seconds', 3);
  const outletRounds = option('--outlet-rounds', 3);
  console.log(`\nevery outlet at once: wenlox-sim, 256 blocks at 255 samples/s for ${seconds} s in real time, one client of the view's /feed and one Foxglove client subscribed to every channel; ${outletRounds} rounds alternated, medians`);
  const runs = [
    ['--format none', []],
    ['--format jsonl', ['jsonl']],
    ['--record run.mcap', ['mcap']],
    ['--view', ['view']],
    ['--foxglove', ['foxglove']],
    ['--format jsonl --record run.mcap --view --foxglove', ['jsonl', 'mcap', 'view', 'foxglove']],
  ].map(([label, outlets]) => ({ label, outlets, cpu: [], dropped: {}, coordinates: 0 }));
  for (let round = 0; round < outletRounds; ++round)
    for (const run of runs) {
      const result = await everyOutlet(run.outlets, seconds);
      run.cpu.push(result.cpu / result.records);
      run.coordinates += result.coordinates;
      for (const [outlet, count] of Object.entries(result.passed)) run.dropped[outlet] = (run.dropped[outlet] ?? 0) + result.coordinates - count;
    }
  const own = median(runs[0].cpu);
  console.log('| receiver | coordinates, all rounds | dropped per outlet | CPU per record | over --format none |');
  console.log('|---|---|---|---|---|');
  let sum = 0;
  for (const run of runs) {
    const extra = median(run.cpu) - own;
    if (run.outlets.length === 1) sum += extra;
    const dropped = Object.entries(run.dropped).map(([outlet, count]) => `${outlet} ${count}`).join(', ');
    console.log(`| ${run.label} | ${run.coordinates} | ${dropped} | ${microseconds(median(run.cpu))} | ${run.outlets.length ? microseconds(extra) : ''} |`);
  }
  const together = median(runs[runs.length - 1].cpu) - own;
  console.log(`every outlet at once costs ${microseconds(together)} per record over --format none; each alone, added up: ${microseconds(sum)}`);
}

try {
  if (['sim', 'play', '64k'].some(wanted)) await recordingThroughput();
  if (wanted('feed')) await feedCost();
  if (wanted('outlets')) await outletsAtOnce();
} finally {
  rmSync(work, { recursive: true, force: true });
}
