// wenlox-recv --view (the native build, or the Windows one under Wine): a
// simulation streams to it over loopback and the page shows what arrives.
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { connect } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { SUITE_DEADLINE_MS, launchBrowser, openPage, startReceiver, startTool, state, stopTool, waitFor } from './harness.mjs';
import { coordinateMessage, objectMessage, simulationMessage } from './wire.mjs';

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
    this.socket.write(objectMessage({ index: 1, name: 'tool', parent: 0, mesh: 'meshes/tool.obj' }));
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

describe('wenlox-recv --view', { timeout: SUITE_DEADLINE_MS, skip: !process.env.WENLOX_RECV }, () => {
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
    await waitFor(page, () => window.wenloxView?.state().frames > 10);
  });

  after(async () => {
    simulation?.stop();
    await browser?.close();
    await stopTool(receiver);
  });

  test('a mesh that was not looked for, with no --mesh-dir, says so', async () => {
    const facts = await page.textContent('#object-tree li[data-index="1"] .tree-facts');
    assert.equal(facts, 'box: no --mesh-dir · 50/s');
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

  test('a live feed offers no replay controls, and says so to a page that asks', async () => {
    assert.equal(await page.isHidden('#source'), true);
    assert.equal(await page.evaluate(() => window.wenloxView.source.pause()), true);
    await waitFor(page, () => window.wenloxView.state().notice !== null);
    assert.equal((await state(page)).notice, 'this feed is live: it cannot be paused or sought from the page');
    assert.equal((await state(page)).source, null);
  });

  test('a new run of the simulation resets the page', async () => {
    simulation.stop();
    await waitFor(page, () => window.wenloxView.state().ended);
    simulation = new Simulation(receiver.port);
    await simulation.start();
    await waitFor(page, () => {
      const s = window.wenloxView.state();
      return !s.ended && s.frames > 0 && s.time < 2000;
    });
    assert.ok((await page.evaluate(() => window.wenloxView.messages())).types.includes('reset'));
  });
});

// A recording of 10 s of simulated time: the base moves 1 m per second.
function writeRecording(file) {
  const parts = [
    simulationMessage({ name: 'recorded run', objectCount: 1, duration: 10000 }),
    objectMessage({ index: 0, name: 'base' }),
  ];
  for (let time = 0; time <= 10000; time += 50)
    parts.push(coordinateMessage({ time, index: 0, values: [time / 1000, 0, 0, 0, 0, 0] }));
  writeFileSync(file, Buffer.concat(parts));
}

const replayTools = [
  ['wenlox-recv --input FILE --view', process.env.WENLOX_RECV, (file) => ['--input', file, '--format', 'none', '--view', '127.0.0.1:0']],
  ['wenlox-play FILE --view', process.env.WENLOX_PLAY, (file) => [file, '--view', '127.0.0.1:0']],
];

for (const [label, program, argsFor] of replayTools) {
  describe(label, { timeout: SUITE_DEADLINE_MS, skip: !program }, () => {
    test('plays a recording into the page at the pace it was simulated', async () => {
      const folder = mkdtempSync(join(tmpdir(), 'wenlox-view-replay-'));
      const file = join(folder, 'run.rec');
      writeRecording(file);
      let tool;
      const browser = await launchBrowser();
      try {
        // Named relative to its folder: a Unix absolute path would read as
        // a Windows-style option to the Windows build under Wine.
        tool = await startTool(
          program,
          argsFor('run.rec'),
          (status) => {
            const url = /live view: (\S+)/.exec(status);
            return url ? { url: url[1] } : null;
          },
          folder,
        );
        const { page, errors } = await openPage(browser.context, tool.url);
        await waitFor(page, () => window.wenloxView?.state().frames > 5);
        const early = await state(page);
        assert.equal(await page.textContent('#feed-mode'), 'replay');
        assert.equal(early.simulation.name, 'recorded run');
        // Paced: the 201 frames of 10 s do not arrive at once.
        assert.ok(early.frames < 201, `${early.frames} frames at once`);
        await waitFor(page, (seen) => window.wenloxView.state().frames > seen, early.frames);
        assert.deepEqual(errors, []);
      } finally {
        await browser.close();
        await stopTool(tool);
        rmSync(folder, { recursive: true, force: true });
      }
    });
  });
}

// Moves the page's source slider as a user lets go of it at `time`.
const dragSourceTo = (page, time) =>
  page.evaluate((to) => {
    const slider = document.getElementById('source-seek');
    slider.value = String(to);
    slider.dispatchEvent(new Event('input'));
    slider.dispatchEvent(new Event('change'));
  }, time);

// The page's newest frame of the one run it holds, drawn, when that is `time`.
const standsAt = (page, time, frames) =>
  waitFor(
    page,
    ([at, count]) => {
      const s = window.wenloxView.state();
      return s.runs.length === 1 && s.time === at && s.shownTime === at && s.frames === count && s.play === 'live';
    },
    [time, frames],
  );

describe('wenlox-play FILE --view, controlled from the page', { timeout: SUITE_DEADLINE_MS, skip: !process.env.WENLOX_PLAY }, () => {
  test('pauses the replay, seeks it forward and back, and plays on from there', async () => {
    const folder = mkdtempSync(join(tmpdir(), 'wenlox-view-control-'));
    writeRecording(join(folder, 'run.rec'));
    let tool;
    const browser = await launchBrowser();
    try {
      tool = await startTool(
        process.env.WENLOX_PLAY,
        ['run.rec', '--view', '127.0.0.1:0'],
        (status) => {
          const url = /live view: (\S+)/.exec(status);
          return url ? { url: url[1] } : null;
        },
        folder,
      );
      const { page, errors } = await openPage(browser.context, tool.url);
      await waitFor(page, () => window.wenloxView?.state().source !== null && window.wenloxView.state().frames > 2);
      assert.deepEqual((await state(page)).source, { paused: false, start: 0, end: 10000, rewinds: 0 });
      assert.equal(await page.isVisible('#source'), true);

      await page.click('#source-pause');
      await waitFor(page, () => window.wenloxView.state().source.paused);
      assert.equal(await page.textContent('#source-pause'), 'Play source');

      // Ahead, paused: every frame up to 8 s comes at once, and the replay holds there.
      await dragSourceTo(page, 8000);
      await standsAt(page, 8000, 161);
      const ahead = await page.evaluate(() => window.wenloxView.positionOf(0));
      assert.ok(Math.abs(ahead[0] - 8) < 1e-4, `base at ${ahead}`);

      // Back: the recording starts over, up to 2 s, in place of the run held.
      await dragSourceTo(page, 2000);
      await standsAt(page, 2000, 41);
      const shown = await state(page);
      assert.equal(shown.source.rewinds, 1);
      assert.equal(shown.source.paused, true);
      const back = await page.evaluate(() => window.wenloxView.positionOf(0));
      assert.ok(Math.abs(back[0] - 2) < 1e-4, `base at ${back}`);

      await page.click('#source-pause');
      await waitFor(page, () => {
        const s = window.wenloxView.state();
        return !s.source.paused && s.time > 2000 && s.runs.length === 1;
      });
      assert.deepEqual(errors, []);
    } finally {
      await browser.close();
      await stopTool(tool);
      rmSync(folder, { recursive: true, force: true });
    }
  });
});
