// The page against a scripted stream: what a person watching it would check.
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { EVENT_DEADLINE_MS, SUITE_DEADLINE_MS, launchBrowser, openPage, startFeed, state, waitFor } from './harness.mjs';

const HOSTILE_NAME = '<b>"&\'</b>\u00ff';

describe('live view page', { timeout: SUITE_DEADLINE_MS }, () => {
  let feed;
  let browser;
  let page;
  let errors;

  before(async () => {
    feed = await startFeed();
    browser = await launchBrowser();
    ({ page, errors } = await openPage(browser.context, feed.url));
    await waitFor(page, () => window.wenloxView?.state().frames > 20);
  });

  after(async () => {
    await browser?.close();
    await feed?.stop();
  });

  test('shows the simulation and every object by name', async () => {
    assert.equal(await page.textContent('#simulation-name'), 'browser demo');
    const names = await page.$$eval('#object-tree .tree-name', (nodes) => nodes.map((n) => n.textContent));
    assert.deepEqual(names.sort(), [HOSTILE_NAME, 'arm', 'base'].sort());
  });

  test('nests the child under its parent in the tree', async () => {
    const nested = await page.$('#object-tree li[data-index="0"] > ul > li[data-index="1"]');
    assert.ok(nested, 'arm (1) should sit under base (0)');
  });

  test('a hostile name is shown as text, not markup', async () => {
    assert.equal(await page.$$eval('#object-tree b, #side-panel b', (nodes) => nodes.length), 0);
    const shown = await page.textContent('#object-tree li[data-index="2"] .tree-name');
    assert.equal(shown, HOSTILE_NAME);
  });

  test('positions follow the stream, children relative to their parent', async () => {
    await waitFor(page, () => window.wenloxView.state().play === 'live');
    const sample = await page.evaluate(() => ({
      time: window.wenloxView.state().shownTime,
      base: window.wenloxView.positionOf(0),
      arm: window.wenloxView.positionOf(1),
    }));
    const t = sample.time / 1000;
    assert.ok(Math.abs(sample.base[0] - t) < 1e-4, `base x ${sample.base[0]} at t ${t}`);
    assert.ok(Math.abs(sample.arm[0] - (t + 1)) < 1e-4, `arm x ${sample.arm[0]} at t ${t}`);
    assert.ok(Math.abs(sample.arm[2] - 0.5) < 1e-4, `arm z ${sample.arm[2]}`);
    const later = await page.evaluate(async (before) => {
      await new Promise((resolve) => setTimeout(resolve, 300));
      return window.wenloxView.state().time > before;
    }, sample.time);
    assert.ok(later, 'the shown time moves on while live');
  });

  test('the mesh loads and WebGL draws pixels', async () => {
    await waitFor(page, () => window.wenloxView.meshState(1) === 'loaded');
    assert.equal(await page.evaluate(() => window.wenloxView.meshState(0)), 'none');
    // At a geometry scale of 1 the box is 1 m and the 0.8 m wedge is 0.8 m;
    // each is drawn in its object's colour.
    const close = (a, b) => a.every((v, i) => Math.abs(v - b[i]) < 1e-4);
    for (const [index, size] of [
      [0, [1, 1, 1]],
      [1, [0.8, 0.8, 0.8]],
    ]) {
      const look = await page.evaluate((i) => window.wenloxView.shapeLook(i), index);
      assert.ok(close(look.size, size), `object ${index} measures ${look.size}`);
      assert.deepEqual(look.colours, [look.colour], `object ${index}'s colours`);
    }
    const drawn = await page.evaluate(() => window.wenloxView.drawnPixels());
    assert.ok(drawn > 2000, `only ${drawn} pixels drawn`);
  });

  test('selecting an object shows its details and a chart', async () => {
    await page.click('#object-tree li[data-index="1"] > .tree-row');
    await page.waitForSelector('#object-chart canvas', { timeout: EVENT_DEADLINE_MS });
    assert.equal(await page.textContent('#object-details td[data-field="name"]'), 'arm');
    assert.equal(await page.textContent('#object-details td[data-field="parent"]'), '0 (base)');
    assert.match(await page.textContent('#object-details td[data-field="attributes"]'), /^7 0 0$/);
    assert.ok(await page.$('#object-tree li.selected[data-index="1"]'));
  });

  test('the settings change how values become poses', async () => {
    const arm = () => page.evaluate(() => window.wenloxView.positionOf(1));
    const set = (name, value) => page.selectOption(`#settings-form [name="${name}"]`, value);
    await page.click('#settings > summary');
    await set('frame', 'world');
    await waitFor(page, () => Math.abs(window.wenloxView.positionOf(1)[0] - 1) < 1e-4);
    assert.ok(Math.abs((await arm())[2] - 0.5) < 1e-4);
    await set('frame', 'parent');
    await waitFor(page, () => {
      const s = window.wenloxView.state();
      return Math.abs(window.wenloxView.positionOf(1)[0] - (s.shownTime / 1000 + 1)) < 1e-4;
    });
    assert.equal((await page.evaluate(() => window.wenloxView.settings())).frame, 'parent');
    await page.click('#settings > summary');
  });

  test('the tree shows each object\'s mesh, rate and attribute bytes', async () => {
    await waitFor(page, () => document.querySelector('#object-tree li[data-index="1"] .tree-attributes')?.textContent === '7 0 0');
    // The settings changed before this rebuilt the scene, and with it the mesh's load.
    await waitFor(page, () => window.wenloxView.meshState(1) === 'loaded');
    assert.equal(await page.textContent('#object-tree li[data-index="1"] .tree-facts'), 'wedge.stl · 50/s');
    assert.equal(await page.textContent('#object-tree li[data-index="0"] .tree-facts'), 'box · 50/s');
  });

  test('pause holds the view while frames keep arriving; scrub shows an earlier moment', async () => {
    await page.click('#pause');
    const held = await state(page);
    assert.equal(held.play, 'paused');
    await waitFor(page, (frames) => window.wenloxView.state().frames > frames + 10, held.frames);
    const still = await state(page);
    assert.equal(still.cursor, held.cursor);
    assert.equal(still.time, held.time);

    await page.$eval('#scrub', (slider) => {
      slider.value = '5';
      slider.dispatchEvent(new Event('input', { bubbles: true }));
    });
    const scrubbed = await state(page);
    assert.equal(scrubbed.cursor, 5);
    await waitFor(page, () => window.wenloxView.state().shownTime === window.wenloxView.state().time);
    const x = await page.evaluate(() => window.wenloxView.positionOf(0)[0]);
    assert.ok(Math.abs(x - scrubbed.time / 1000) < 1e-4, `base x ${x} at scrubbed t ${scrubbed.time}`);
    assert.equal(await page.textContent('#sim-time'), (scrubbed.time / 1000).toFixed(3));

    await page.click('#follow-live');
    await waitFor(page, () => {
      const s = window.wenloxView.state();
      return s.play === 'live' && s.cursor === s.frames - 1;
    });
  });

  test('replay plays on from the cursor and returns to live', async () => {
    await page.$eval('#scrub', (slider) => {
      slider.value = String(Math.max(0, Number(slider.max) - 10));
      slider.dispatchEvent(new Event('input', { bubbles: true }));
    });
    const start = (await state(page)).cursor;
    await page.selectOption('#speed', '16');
    await page.click('#replay');
    await waitFor(page, (from) => window.wenloxView.state().cursor > from, start);
    await waitFor(page, () => window.wenloxView.state().play === 'live');
  });

  test('a browser that joins late gets hello and init before any frame', async () => {
    const late = await openPage(browser.context, feed.url);
    await waitFor(late.page, () => window.wenloxView?.state().frames > 5);
    const { types } = await late.page.evaluate(() => window.wenloxView.messages());
    assert.deepEqual(types.slice(0, 2), ['hello', 'init']);
    assert.ok(types.slice(2).every((type) => type === 'frame'), types.join(','));
    const lateState = await state(late.page);
    assert.equal(lateState.missed, 0);
    assert.ok(lateState.frames > 20, 'the recent history comes along');
    await late.page.close();
    assert.deepEqual(late.errors, []);
  });

  test('the lag reads near zero while the page keeps up, and says plainly when it falls behind', async () => {
    // The lag and pace as state() has them and as the status bar shows them, in one look.
    const keepingUp = () => {
      const { lag } = window.wenloxView.state();
      const text = document.getElementById('lag').textContent;
      const pace = document.getElementById('pace').textContent;
      return !lag.behind && lag.ms < 150 && /^\d+ ms$/.test(text) && Math.abs(lag.pace - 1) < 0.5 && /^\d+\.\d\d×$/.test(pace);
    };
    await page.click('#follow-live');
    await waitFor(page, keepingUp);
    try {
      // Every animation frame now keeps the main thread busy for 600 ms.
      await page.evaluate(() => window.wenloxView.slowDown(600));
      await waitFor(page, () => {
        const { lag } = window.wenloxView.state();
        return lag.behind && lag.ms >= 400 && /^behind by \d/.test(document.getElementById('lag').textContent);
      });
    } finally {
      await page.evaluate(() => window.wenloxView.slowDown(0));
    }
    await waitFor(page, keepingUp);
  });

  test('screenshot of the demo', async () => {
    const folder = process.env.WENLOX_ARTIFACTS;
    if (!folder) return;
    mkdirSync(folder, { recursive: true });
    await page.screenshot({ path: join(folder, 'view-demo.png') });
  });

  test('no page errors', () => {
    assert.deepEqual(errors, []);
  });
});

describe('connection status', { timeout: SUITE_DEADLINE_MS }, () => {
  test('shows a lost feed and reconnects by itself', async () => {
    let feed = await startFeed();
    const browser = await launchBrowser();
    try {
      const { page } = await openPage(browser.context, feed.url);
      // Long enough that the restarted server's first frames come well before
      // the frame numbers the page has already seen.
      await waitFor(page, () => window.wenloxView?.state().frames >= 200);
      const port = feed.port;
      await feed.stop();
      await waitFor(page, () => window.wenloxView.state().connection === 'lost');
      assert.match(await page.textContent('#status'), /lost/);
      const before = await state(page);
      feed = await startFeed({ port });
      await waitFor(page, () => window.wenloxView.state().connection === 'connected');
      // The new server numbers its frames from 0 again: the page starts afresh
      // instead of waiting for frame numbers it has seen.
      await waitFor(page, (old) => {
        const s = window.wenloxView.state();
        return s.frames > 0 && s.time < old;
      }, before.time);
    } finally {
      await browser.close();
      await feed.stop();
    }
  });
});
