// Helpers of the formats' node tests: the programs under test, scratch files, and waiting
// for an event with a generous deadline instead of for a fixed time.
import { spawn, spawnSync } from 'node:child_process';
import { mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { createInterface } from 'node:readline';

export const DEADLINE_MS = 30000;

export function required(name) {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set: run this suite through ctest`);
  return value;
}

export function scratchFile(name, bytes) {
  const folder = path.join(required('WENLOX_SCRATCH'), String(process.pid));
  mkdirSync(folder, { recursive: true });
  const file = path.join(folder, name);
  if (bytes !== undefined) writeFileSync(file, bytes);
  return file;
}

// Resolves once `check` returns something truthy; fails past the deadline with `what`.
export async function until(what, check, deadlineMs = DEADLINE_MS) {
  const start = Date.now();
  for (;;) {
    const result = await check();
    if (result) return result;
    if (Date.now() - start > deadlineMs) throw new Error(`timed out waiting for ${what}`);
    await new Promise((resolve) => setImmediate(resolve));
    await new Promise((resolve) => setTimeout(resolve, 5));
  }
}

export function run(program, args) {
  const result = spawnSync(program, args, { encoding: 'buffer', timeout: DEADLINE_MS });
  if (result.error) throw result.error;
  return { status: result.status, stdout: result.stdout.toString(), stderr: result.stderr.toString() };
}

// The feed player: a line protocol on its standard input and output.
export class FeedPlayer {
  static async start(args = []) {
    const player = new FeedPlayer(spawn(required('WENLOX_FEED_PLAYER'), args, { stdio: ['pipe', 'pipe', 'inherit'] }));
    const line = await player.nextLine('feed: ');
    player.url = line.slice('feed: '.length);
    return player;
  }

  constructor(child) {
    this.child = child;
    this.lines = [];
    this.waiters = [];
    this.exited = new Promise((resolve) => child.on('exit', resolve));
    createInterface({ input: child.stdout }).on('line', (line) => {
      this.lines.push(line);
      this.waiters = this.waiters.filter((waiter) => !waiter());
    });
  }

  nextLine(prefix) {
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error(`no "${prefix}" line from the feed player`)), DEADLINE_MS);
      const check = () => {
        const index = this.lines.findIndex((line) => line.startsWith(prefix));
        if (index < 0) return false;
        clearTimeout(timer);
        resolve(this.lines.splice(index, 1)[0]);
        return true;
      };
      if (!check()) this.waiters.push(check);
    });
  }

  async play(file) {
    this.child.stdin.write(`play ${file}\n`);
    return Number((await this.nextLine('played ')).split(' ')[1]);
  }

  async stats() {
    this.child.stdin.write('stats\n');
    const line = await this.nextLine('stats ');
    const fields = Object.fromEntries(line.split(' ').slice(1).map((field) => field.split('=')));
    return {
      clients: Number(fields.clients),
      subscriptions: Number(fields.subscriptions),
      dropped: fields.dropped ? fields.dropped.split(',').map(Number) : [],
      recordsDropped: Number(fields['records-dropped']),
    };
  }

  // Once the feed has taken `count` subscriptions in all, what it is handed goes to them.
  async subscriptionsTaken(count) {
    await until(`${count} subscriptions`, async () => (await this.stats()).subscriptions === count);
  }

  async stop() {
    this.child.stdin.end();
    await this.exited;
  }
}
