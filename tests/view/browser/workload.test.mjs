// The page under real workloads, fed by wenlox-recv over loopback: many
// objects, trails of children, several runs, and a long fast run.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { SUITE_DEADLINE_MS, launchBrowser, openPage, startReceiver, state, stopTool, waitFor, withReceiver } from './harness.mjs';
import { manyObjects, Simulation } from './simulation.mjs';

const skip = !process.env.WENLOX_RECV;

// A base that drives along X turning 1 rad/s about Z, and a tip 1 m out
// along the base's X and 0.5 m up: where the tip is, composed, at time t.
const ARM = [
  { index: 0, name: 'base' },
  { index: 1, name: 'tip', parent: 0 },
];
const armMotion = (index, time) => {
  const t = time / 1000;
  return index === 0 ? [t, 0, 0, 0, 0, t] : [1, 0, 0.5, 0, 0, 0];
};
const tipInWorld = (time) => {
  const t = time / 1000;
  return [t + Math.cos(t), Math.sin(t), 0.5];
};

describe('many objects', { timeout: SUITE_DEADLINE_MS, skip }, () => {
  let receiver;
  let simulation;

  before(async () => {
    receiver = await startReceiver();
    const objects = manyObjects(256);
    simulation = new Simulation(receiver.port, {
      name: 'many objects',
      objects,
      stepMs: 10,
      motion: (index, time) => [index % 16, Math.floor(index / 16), 0, 0, 0, time / 1000],
    });
    await simulation.announce();
    simulation.start(10);
  });

  after(async () => {
    await simulation?.stop();
    await stopTool(receiver);
  });

  const widths = [
    [390, 844],
    [1280, 760],
    [3840, 2160],
  ];
  for (const [width, height] of widths) {
    test(`${width} px wide: no sideways overflow, and object 200's plot is in view once selected`, async () => {
      const browser = await launchBrowser({ width, height });
      try {
        const { page, errors } = await openPage(browser.context, receiver.url);
        await waitFor(page, () => window.wenloxView?.state().objects.length === 256 && window.wenloxView.state().frames > 10);
        await page.click('#object-tree li[data-index="200"] > .tree-row');
        await waitFor(page, () => document.querySelector('#object-chart canvas') !== null);
        assert.equal(await page.textContent('#object-details td[data-field="name"]'), 'object 200');
        const inView = await page.evaluate(() => {
          const box = document.querySelector('#object-chart canvas').getBoundingClientRect();
          const x = box.left + box.width / 2;
          const y = box.top + box.height / 2;
          const onTop = document.elementFromPoint(x, y);
          return {
            box: [box.left, box.top, box.right, box.bottom],
            inside: box.top >= 0 && box.left >= 0 && box.bottom <= innerHeight && box.right <= innerWidth,
            onTop: Boolean(onTop?.closest('#object-chart')),
          };
        });
        assert.ok(inView.inside && inView.onTop, `plot at ${inView.box} in a ${width}x${height} window`);
        // Nothing runs off sideways, whether the page or one of its parts would scroll or clip it.
        const overflow = await page.evaluate(() =>
          ['html', 'body', '#top-bar', 'main', '#side-panel', '#tree-pane', '#details-pane', '#timeline']
            .map((selector) => {
              const part = document.querySelector(selector);
              return [selector, part.scrollWidth - part.clientWidth, part.scrollLeft];
            })
            .filter(([, beyond, scrolled]) => beyond > 0 || scrolled > 0),
        );
        assert.deepEqual(overflow, [], 'parts wider than their room: [selector, px beyond, px scrolled]');
        assert.deepEqual(errors, []);
      } finally {
        await browser.close();
      }
    });
  }
});

describe('trails of a child object', { timeout: SUITE_DEADLINE_MS, skip }, () => {
  // Every point of the tip's drawn trail sits where its composed history puts
  // it, and the trail is as long as the samples held allow.
  async function trailMatches(page) {
    const { trail, settings, frames } = await page.evaluate(() => ({
      trail: window.wenloxView.trailOf(1),
      settings: window.wenloxView.settings(),
      frames: window.wenloxView.state().cursor + 1,
    }));
    assert.equal(trail.samples, Math.min(settings.trail, frames), 'samples the trail spans');
    assert.equal(trail.points.length, 3 * trail.times.length, 'points in the trail');
    trail.times.forEach((time, i) => {
      const expected = tipInWorld(time);
      const drawn = trail.points.slice(3 * i, 3 * i + 3);
      assert.ok(drawn.every((v, j) => Math.abs(v - expected[j]) < 1e-3), `point ${i} at ${time} ms: ${drawn}, not ${expected}`);
    });
  }

  const cases = [
    [
      'after a scrub',
      async (page) => {
        await page.click('#pause');
        await page.$eval('#scrub', (slider) => {
          slider.value = String(Math.floor(Number(slider.max) / 2));
          slider.dispatchEvent(new Event('input', { bubbles: true }));
        });
        await waitFor(page, () => window.wenloxView.state().shownTime === window.wenloxView.state().time);
      },
    ],
    [
      'after a reload',
      async (page) => {
        await page.reload();
        await waitFor(page, () => window.wenloxView?.state().frames > 300);
      },
    ],
    [
      'while replaying at 16x',
      async (page) => {
        await page.selectOption('#speed', '16');
        await page.click('#go-start');
        await page.click('#replay');
        await waitFor(page, () => window.wenloxView.state().cursor > 250);
      },
    ],
  ];

  for (const [label, act] of cases) {
    test(label, async () => {
      await withReceiver(async ({ receiver, browser, simulations }) => {
        const simulation = new Simulation(receiver.port, { name: 'arm', objects: ARM, stepMs: 20, motion: armMotion });
        simulations.push(simulation);
        await simulation.announce();
        await simulation.sendSteps(400);
        simulation.start(20);
        const { page, errors } = await openPage(browser.context, receiver.url);
        await waitFor(page, () => window.wenloxView?.state().frames > 300);
        await act(page);
        await trailMatches(page);
        assert.deepEqual(errors, []);
      });
    });
  }
});

describe('runs', { timeout: SUITE_DEADLINE_MS, skip }, () => {
  test('a paused run survives the start of the next run, which the page offers', async () => {
    await withReceiver(async ({ receiver, browser, simulations }) => {
      const first = new Simulation(receiver.port, { name: 'first', objects: ARM, motion: armMotion });
      await first.announce();
      await first.sendSteps(100);
      const { page, errors } = await openPage(browser.context, receiver.url);
      await waitFor(page, () => window.wenloxView?.state().frames === 100);
      await first.stop();
      await waitFor(page, () => window.wenloxView.state().ended);
      await page.click('#pause');
      await page.keyboard.press('Home');
      await page.keyboard.press('ArrowRight');
      const held = await state(page);
      assert.equal(held.cursor, 1);

      const second = new Simulation(receiver.port, { name: 'second', objects: ARM, motion: armMotion });
      simulations.push(second);
      await second.announce();
      second.start(20);
      await waitFor(page, () => window.wenloxView.state().offer !== null);
      const still = await state(page);
      assert.deepEqual([still.run, still.play, still.cursor, still.time], [held.run, 'paused', 1, held.time]);
      assert.deepEqual(still.runs.map((r) => r.name), ['first', 'second']);
      assert.match(await page.textContent('#new-run'), /second/);

      // Resume goes on from the paused moment, not to the new run.
      await page.keyboard.press(' ');
      await waitFor(page, () => window.wenloxView.state().cursor > 1);
      assert.equal((await state(page)).run, held.run);

      await page.click('#switch-run');
      const switched = await state(page);
      assert.deepEqual([switched.run, switched.play, switched.simulation.name], [still.offer, 'live', 'second']);
      assert.deepEqual(errors, []);
    });
  });
});

describe('memory', { timeout: SUITE_DEADLINE_MS, skip }, () => {
  test('a long fast run stays within the history bound set in Settings', async () => {
    const boundMB = 16;
    await withReceiver(async ({ receiver, browser, simulations }) => {
      const { page, errors } = await openPage(browser.context, receiver.url);
      await page.click('#settings > summary');
      await page.fill('#settings-form [name="historyMB"]', String(boundMB));
      await page.press('#settings-form [name="historyMB"]', 'Enter');
      await waitFor(page, (bound) => window.wenloxView.state().historyBound === bound, boundMB * 2 ** 20);
      const cdp = await page.context().newCDPSession(page);
      const heap = async () => {
        await cdp.send('HeapProfiler.collectGarbage');
        // Typed arrays live outside the JS heap proper, in its backing storage.
        const usage = await cdp.send('Runtime.getHeapUsage');
        return usage.usedSize + (usage.backingStorageSize ?? 0);
      };
      const baseline = await heap();

      // 128 objects for 12000 steps: about 72 MB of samples held unbounded.
      const simulation = new Simulation(receiver.port, {
        name: 'long fast run',
        objects: manyObjects(128),
        stepMs: 10,
        motion: (index, time) => [index, time / 1000, 0, 0, 0, 0],
      });
      simulations.push(simulation);
      await simulation.announce();
      const steps = 12000;
      // At most 300 steps ahead of the page: fewer frames than the server
      // queues for a browser, so that every frame reaches the page however
      // slowly it reads, and only the page's own bound can let one go.
      for (let done = 0; done < steps; done += 100) {
        await simulation.sendSteps(100);
        await waitFor(page, (time) => (window.wenloxView.state().time ?? -1) >= time, (done - 200) * 10);
      }
      await waitFor(page, (time) => window.wenloxView.state().time === time, (steps - 1) * 10);
      const shown = await state(page);
      const grown = (await heap()) - baseline;
      assert.equal(shown.missed, 0, 'frames missed');
      assert.ok(shown.historyBytes <= boundMB * 2 ** 20 * 1.1, `${shown.historyBytes} bytes of history held`);
      assert.ok(shown.historyStart.cut, 'the page marks that its history starts later than the run');
      assert.ok(grown < (boundMB + 24) * 2 ** 20, `the heap grew by ${(grown / 2 ** 20).toFixed(1)} MB`);
      assert.deepEqual(errors, []);
    });
  });
});
