// The real tools for the node suites: wenlox-recv as a child with its lines, wenlox-sim runs
// of model files written here, and wenlox-play.
import { spawn } from 'node:child_process';
import { writeFileSync } from 'node:fs';
import { createInterface } from 'node:readline';

import { DEADLINE_MS, required, scratchFile, until } from './harness.mjs';

// Children still running when the suite ends are ended, so that none outlives it.
const children = new Set();
process.on('exit', () => children.forEach((child) => child.kill('SIGKILL')));

function start(program, args) {
  const child = spawn(program, args, { stdio: ['ignore', 'pipe', 'pipe'] });
  children.add(child);
  const result = { child, stdout: [], stderr: [], status: null };
  createInterface({ input: child.stdout }).on('line', (line) => result.stdout.push(line));
  createInterface({ input: child.stderr }).on('line', (line) => result.stderr.push(line));
  result.exited = new Promise((resolve) =>
    child.on('close', (status) => {
      children.delete(child);
      result.status = status;
      resolve(status);
    }),
  );
  return result;
}

// A jsonl line's record fields; the connection's number, where a line gives it, is no field
// of the record channels.
export function jsonlRecords(lines) {
  return lines.filter((line) => line.length).map((line) => {
    const { connection, ...record } = JSON.parse(line);
    return record;
  });
}

export class Receiver {
  // Starts wenlox-recv on a free port with `args`; resolves once it listens (and serves
  // the feed, when asked to).
  static async start(args) {
    const receiver = new Receiver(start(required('WENLOX_RECV'), ['--port', '0', ...args]));
    const listening = await receiver.line(/^listening on 127\.0\.0\.1:(\d+)$/);
    receiver.port = Number(listening[1]);
    if (args.includes('--foxglove')) receiver.feedUrl = (await receiver.line(/^foxglove feed: (ws:\/\/\S+)$/))[1];
    return receiver;
  }

  constructor(process) {
    this.process = process;
  }

  async line(pattern, from = 0) {
    const found = await until(`a line matching ${pattern} from wenlox-recv`, () => {
      if (this.process.status !== null) throw new Error(`wenlox-recv exited: ${this.process.stderr.join('\n')}`);
      for (const line of this.process.stderr.slice(from)) {
        const match = line.match(pattern);
        if (match) return match;
      }
      return null;
    });
    return found;
  }

  // Waits for the summary of connection `number` (jsonl summaries go to standard error).
  async connectionEnded(number) {
    await until(`connection ${number}'s summary`, () => {
      if (this.process.status !== null) throw new Error(`wenlox-recv exited: ${this.process.stderr.join('\n')}`);
      const index = this.process.stderr.findIndex((line) => line.startsWith(`connection ${number}: `));
      return index >= 0 && this.process.stderr.slice(index).some((line) => line.startsWith('  records: '));
    });
  }

  // The jsonl lines printed so far, as the records they give.
  records() {
    return jsonlRecords(this.process.stdout);
  }

  async stop() {
    if (this.process.status === null) this.process.child.kill('SIGINT');
    return this.process.exited;
  }
}

// A model of `objects` blocks sending to `port`, every object moving each 10 ms step for
// `steps` steps. Objects are { name, parent, phase }.
export function writeModel(file, { port, name, objects, steps, period = 0.01 }) {
  const blocks = objects.map((object, index) => ({
    parameters: {
      SamplePeriod: period,
      HostAddress: '127.0.0.1',
      Port: port,
      MeshName: '',
      ObjectName: object.name,
      ObjectValues6: [0, 0, 0, 0, 0, 0],
      ObjectValues3: [1 + (index % 3), 1, 0.5],
      SimulationName: name,
      ParentName: object.parent ?? '',
      StaticObject: 0,
    },
    inputs: [
      { sine: { amplitude: 2, frequency: 1, phase: object.phase ?? index * 0.1 } },
      { ramp: { slope: 0.5 } },
      { constant: index * 0.25 },
      { sine: { amplitude: 1.5, frequency: 2 } },
      { ramp: { slope: -0.3 } },
      { constant: 0.2 },
      { constant: 1 + (index % 3) },
      { constant: 1 },
      { constant: 0.5 },
    ],
  }));
  writeFileSync(file, JSON.stringify({ stopTime: (steps - 1) * period, blocks }));
  return file;
}

async function finish(program, args) {
  const process = start(program, args);
  const timer = setTimeout(() => process.child.kill('SIGKILL'), DEADLINE_MS);
  await process.exited;
  clearTimeout(timer);
  return { status: process.status, stdout: process.stdout.join('\n'), stderr: process.stderr.join('\n') };
}

// Runs a model through wenlox-sim to its end.
export async function simulate(model, port, fileName) {
  const result = await finish(required('WENLOX_SIM'), [writeModel(scratchFile(fileName), { port, ...model })]);
  if (result.status !== 0) throw new Error(`wenlox-sim failed (${result.status}): ${result.stderr}`);
  return result;
}

export const play = (file, port) => finish(required('WENLOX_PLAY'), [file, '--port', String(port)]);
export const recvInput = (file, ...args) => finish(required('WENLOX_RECV'), ['--input', file, ...args]);
