// Starts the scripted stream and a headless Chromium for the page tests.
import { spawn } from 'node:child_process';
import { launchBrowser } from '../../../web/tools/chromium.mjs';

export { launchBrowser };

// Deadlines, not waits: each is how long a wait may take on a loaded machine (two busy
// cores, the receiver under the sanitizers or Wine) before the test calls it a failure.
export const EVENT_DEADLINE_MS = 120000;
export const SUITE_DEADLINE_MS = 600000;

const env = (name) => {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set (the tests run through ctest)`);
  return value;
};

// Starts view_feed_fixture; resolves with its URL once it listens.
export function startFeed({ port = 0, seconds = 60 } = {}) {
  // A runner (Wine, for the Windows build) goes before the program.
  const command = [...(process.env.WENLOX_FIXTURE_RUNNER ?? '').split(' ').filter(Boolean), env('WENLOX_FIXTURE')];
  const child = spawn(
    command[0],
    [
      ...command.slice(1),
      ...['--web', env('WENLOX_WEB_DIR'), '--meshes', env('WENLOX_MESH_DIR')],
      ...['--port', String(port), '--seconds', String(seconds)],
    ],
    { stdio: ['pipe', 'pipe', 'inherit'] },
  );
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`the feed fixture did not start within ${EVENT_DEADLINE_MS} ms`)), EVENT_DEADLINE_MS);
    let output = '';
    child.stdout.on('data', (chunk) => {
      output += chunk;
      const match = /view: (\S+)/.exec(output);
      if (match) {
        clearTimeout(timer);
        const url = match[1];
        resolve({ url, port: Number(new URL(url).port), stop: () => stopChild(child) });
      }
    });
    child.on('exit', (code) => {
      clearTimeout(timer);
      reject(new Error(`the feed fixture exited with ${code}: ${output}`));
    });
  });
}

// Closing its input ends the fixture; a kill follows if it does not go.
function stopChild(child) {
  return new Promise((resolve) => {
    if (child.exitCode !== null || child.signalCode !== null) return resolve();
    child.removeAllListeners('exit');
    const killer = setTimeout(() => child.kill('SIGKILL'), 5000);
    child.on('exit', () => {
      clearTimeout(killer);
      resolve();
    });
    child.stdin.end();
  });
}

// Opens the page and collects its errors.
export async function openPage(context, url) {
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(`pageerror: ${error.message}`));
  page.on('console', (message) => {
    if (message.type() === 'error') errors.push(`console: ${message.text()}`);
  });
  await page.goto(url, { timeout: EVENT_DEADLINE_MS });
  return { page, errors };
}

export const state = (page) => page.evaluate(() => window.wenloxView.state());

// Polls from node: the page's own policy forbids the eval that a waiting
// function inside the page would need.
export async function waitFor(page, predicate, argument, timeout = EVENT_DEADLINE_MS) {
  const deadline = Date.now() + timeout;
  for (;;) {
    if (await page.evaluate(predicate, argument)) return;
    if (Date.now() > deadline) throw new Error(`timed out after ${timeout} ms waiting for ${predicate}`);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

// Starts a tool; resolves once its output names what `wanted` asks for.
export function startTool(program, args, wanted, cwd = undefined) {
  const runner = (process.env.WENLOX_FIXTURE_RUNNER ?? '').split(' ').filter(Boolean);
  const command = [...runner, program];
  const child = spawn(command[0], [...command.slice(1), ...args], { cwd, stdio: ['ignore', 'pipe', 'pipe'] });
  return new Promise((resolve, reject) => {
    let status = '';
    const timer = setTimeout(() => reject(new Error(`${program} did not start within ${EVENT_DEADLINE_MS} ms: ${status}`)), EVENT_DEADLINE_MS);
    const look = (chunk) => {
      status += chunk;
      const found = wanted(status);
      if (found) {
        clearTimeout(timer);
        resolve({ child, ...found });
      }
    };
    child.stdout.on('data', look);
    child.stderr.on('data', look);
    child.on('exit', (code) => {
      clearTimeout(timer);
      reject(new Error(`${program} exited with ${code}: ${status}`));
    });
  });
}

// wenlox-recv with its live view, both on loopback ports of its choosing.
export function startReceiver(program = env('WENLOX_RECV'), extra = []) {
  return startTool(program, ['--port', '0', '--format', 'none', '--view', '127.0.0.1:0', ...extra], (status) => {
    const port = /listening on 127\.0\.0\.1:(\d+)/.exec(status);
    const url = /live view: (\S+)/.exec(status);
    return port && url ? { port: Number(port[1]), url: url[1] } : null;
  });
}

export async function stopTool(tool) {
  if (!tool || tool.child.exitCode !== null) return;
  const exited = new Promise((resolve) => tool.child.once('exit', resolve));
  tool.child.kill('SIGINT');
  const killer = setTimeout(() => tool.child.kill('SIGKILL'), 5000);
  await exited;
  clearTimeout(killer);
}

// A receiver and a browser for one test, with the simulations it starts:
// all of them stopped afterwards, whatever the test did.
export async function withReceiver(body) {
  const receiver = await startReceiver();
  const browser = await launchBrowser();
  const simulations = [];
  try {
    await body({ receiver, browser, simulations });
  } finally {
    for (const simulation of simulations) await simulation.stop();
    await browser.close();
    await stopTool(receiver);
  }
}
