// wenlox-recv --view (the native build, or the Windows one under Wine): a
// simulation streams to it over loopback and the page shows what arrives.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { connect } from 'node:net';
import { after, before, describe, test } from 'node:test';
import { launchBrowser, openPage, state, waitFor } from './harness.mjs';
import { coordinateMessage, objectMessage, simulationMessage } from './wire.mjs';

// Starts the receiver; resolves with its stream port and the view's URL.
function startReceiver() {
  const runner = (process.env.WENLOX_FIXTURE_RUNNER ?? '').split(' ').filter(Boolean);
  const command = [...runner, process.env.WENLOX_RECV];
  const child = spawn(command[0], [...command.slice(1), '--port', '0', '--format', 'none', '--view', '127.0.0.1:0'], {
    stdio: ['ignore', 'ignore', 'pipe'],
  });
  return new Promise((resolve, reject) => {
    let status = '';
    const timer = setTimeout(() => reject(new Error(`wenlox-recv did not start within 30 s: ${status}`)), 30000);
    child.stderr.on('data', (chunk) => {
      status += chunk;
      const port = /listening on 127\.0\.0\.1:(\d+)/.exec(status);
      const url = /live view: (\S+)/.exec(status);
      if (port && url) {
        clearTimeout(timer);
        resolve({ child, port: Number(port[1]), url: url[1] });
      }
    });
    child.on('exit', (code) => {
      clearTimeout(timer);
      reject(new Error(`wenlox-recv exited with ${code}: ${status}`));
    });
  });
}

// A small simulation: the base moves along X, the tool sits on it 0.5 up.
class Simulation {
  constructor(port) {
    this.socket = connect(port, '127.0.0.1');
    this.step = 0;
    this.ready = new Promise((resolve, reject) => {
      this.socket.once('connect', resolve);
      this.socket.once('error', reject);
    });
  }
  async start() {
    await this.ready;
    this.socket.write(simulationMessage({ name: 'recv demo', objectCount: 2, duration: 60000 }));
    this.socket.write(objectMessage({ index: 0, name: 'base' }));
    this.socket.write(objectMessage({ index: 1, name: 'tool', parent: 0 }));
    this.timer = setInterval(() => this.sendStep(), 20);
  }
  sendStep() {
    const time = this.step++ * 20;
    this.socket.write(coordinateMessage({ time, index: 0, values: [time / 1000, 0, 0, 0, 0, 0] }));
    this.socket.write(coordinateMessage({ time, index: 1, values: [0, 0, 0.5, 0, 0, 0], attributes: [3, 2, 1] }));
  }
  stop() {
    clearInterval(this.timer);
    this.socket.end();
  }
}

describe('wenlox-recv --view', { timeout: 90000, skip: !process.env.WENLOX_RECV }, () => {
  let receiver;
  let simulation;
  let browser;
  let page;
  let errors;

  before(async () => {
    receiver = await startReceiver();
    simulation = new Simulation(receiver.port);
    await simulation.start();
    browser = await launchBrowser();
    ({ page, errors } = await openPage(browser.context, receiver.url));
    await waitFor(page, () => window.wenloxView?.state().frames > 10, undefined, 20000);
  });

  after(async () => {
    simulation?.stop();
    await browser?.close();
    if (receiver && receiver.child.exitCode === null) {
      const exited = new Promise((resolve) => receiver.child.once('exit', resolve));
      receiver.child.kill('SIGINT');
      const killer = setTimeout(() => receiver.child.kill('SIGKILL'), 5000);
      await exited;
      clearTimeout(killer);
    }
  });

  test('the page shows the run the receiver gets, live', async () => {
    const shown = await state(page);
    assert.equal(shown.simulation.name, 'recv demo');
    assert.deepEqual(
      shown.objects.map((o) => [o.index, o.name, o.parent]),
      [
        [0, 'base', null],
        [1, 'tool', 0],
      ],
    );
    assert.equal((await page.evaluate(() => window.wenloxView.messages())).types[0], 'hello');
    await waitFor(page, () => {
      const s = window.wenloxView.state();
      const tool = window.wenloxView.positionOf(1);
      return s.shownTime !== null && Math.abs(tool[0] - s.shownTime / 1000) < 1e-4 && Math.abs(tool[2] - 0.5) < 1e-4;
    });
    assert.ok(await page.$('#object-tree li[data-index="0"] > ul > li[data-index="1"]'));
    assert.deepEqual(errors, []);
  });

  test('a new run of the simulation resets the page', async () => {
    simulation.stop();
    await waitFor(page, () => window.wenloxView.state().ended);
    simulation = new Simulation(receiver.port);
    await simulation.start();
    await waitFor(page, () => {
      const s = window.wenloxView.state();
      return !s.ended && s.frames > 0 && s.time < 2000;
    }, undefined, 15000);
    assert.ok((await page.evaluate(() => window.wenloxView.messages())).types.includes('reset'));
  });
});
