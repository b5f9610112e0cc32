// wenlox-recv --view with simulations side by side: two wenlox-sim runs
// stream to one receiver at once, and the page holds each of them whole.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { EVENT_DEADLINE_MS, SUITE_DEADLINE_MS, launchBrowser, openPage, startReceiver, state, stopTool, waitFor } from './harness.mjs';

const FEED_DEADLINE = EVENT_DEADLINE_MS;

// A model of wenlox blocks, one per object: x follows a ramp of the object's
// slope (x = slope * t), z is constant; every 20 ms.
function model(port, name, stopTime, objects) {
  const block = ({ object, parent = '', slope, z = 0 }) => ({
    parameters: {
      SamplePeriod: 0.02,
      HostAddress: '127.0.0.1',
      Port: port,
      MeshName: 'box.obj',
      ObjectName: object,
      ObjectValues6: [0, 0, 0, 0, 0, 0],
      ObjectValues3: [1, 1, 1],
      SimulationName: name,
      ParentName: parent,
      StaticObject: 0,
    },
    inputs: [{ ramp: { slope } }, { constant: 0 }, { constant: z }, ...Array(3).fill({ constant: 0 }), ...Array(3).fill({ constant: 1 })],
  });
  return { stopTime, blocks: objects.map(block) };
}

// Runs wenlox-sim on a model file of `folder`, paced by the wall clock.
function simulate(folder, file, content) {
  writeFileSync(join(folder, file), JSON.stringify(content));
  const runner = (process.env.WENLOX_FIXTURE_RUNNER ?? '').split(' ').filter(Boolean);
  const command = [...runner, process.env.WENLOX_SIM];
  // Named relative to its folder: a Unix absolute path would read as a
  // Windows-style option to the Windows build under Wine.
  const child = spawn(command[0], [...command.slice(1), file, '--realtime'], { cwd: folder, stdio: ['ignore', 'pipe', 'pipe'] });
  let output = '';
  child.stdout.on('data', (chunk) => (output += chunk));
  child.stderr.on('data', (chunk) => (output += chunk));
  const exited = new Promise((resolve) => child.once('exit', (code) => resolve(code)));
  return { child, exited, output: () => output };
}

const runNamed = (page, name) =>
  page.evaluate((wanted) => window.wenloxView.state().runs.find((run) => run.name === wanted) ?? null, name);

// Every frame of the run from its first, none missed.
async function assertWhole(page, name) {
  const run = await runNamed(page, name);
  assert.ok(run, `${name} is not held`);
  assert.equal(run.missed, 0, `${name}: ${JSON.stringify(run)}`);
  assert.equal(run.cut, false, `${name}: ${JSON.stringify(run)}`);
  assert.equal(run.firstTime, 0, `${name}: ${JSON.stringify(run)}`);
  assert.ok(run.frames >= run.lastTime / 20 + 1, `${name}: ${JSON.stringify(run)}`);
  return run;
}

// Shows the run by the page's own list, as a user picks it.
async function show(page, name) {
  const run = await runNamed(page, name);
  await page.selectOption('#run-select', String(run.id));
  await waitFor(page, (id) => window.wenloxView.state().run === id, run.id);
}

// The object stands where its ramp puts it at the moment drawn.
const standsOnItsRamp = (page, index, slope) =>
  waitFor(
    page,
    ([at, perSecond]) => {
      const s = window.wenloxView.state();
      const position = window.wenloxView.positionOf(at);
      return s.shownTime !== null && position && Math.abs(position[0] - (perSecond * s.shownTime) / 1000) < 1e-3;
    },
    [index, slope],
    FEED_DEADLINE,
  );

describe('wenlox-recv --view, runs side by side', { timeout: SUITE_DEADLINE_MS, skip: !process.env.WENLOX_RECV || !process.env.WENLOX_SIM }, () => {
  let receiver;
  let browser;
  let folder;
  let first;
  let second;

  before(async () => {
    folder = mkdtempSync(join(tmpdir(), 'wenlox-view-runs-'));
    receiver = await startReceiver();
    browser = await launchBrowser();
  });

  after(async () => {
    for (const run of [first, second]) if (run && run.child.exitCode === null) run.child.kill('SIGKILL');
    await browser?.close();
    await stopTool(receiver);
    rmSync(folder, { recursive: true, force: true });
  });

  test('the page holds both runs whole, shows each on its own, and a late browser gets both', async () => {
    const { page, errors } = await openPage(browser.context, receiver.url);
    first = simulate(
      folder,
      'first.json',
      model(receiver.port, 'sweep a', 3, [
        { object: 'a base', slope: 1 },
        { object: 'a arm', parent: 'a base', slope: 0, z: 0.5 },
      ]),
    );
    await waitFor(page, () => window.wenloxView.state().runs.some((run) => run.name === 'sweep a' && run.frames > 5), undefined, FEED_DEADLINE);
    // The second goes on until it is stopped, so that it is live whatever the first does.
    second = simulate(folder, 'second.json', model(receiver.port, 'sweep b', 'inf', [{ object: 'b probe', slope: -2 }]));
    await waitFor(page, () => window.wenloxView.state().runs.some((run) => run.name === 'sweep b' && run.frames > 5), undefined, FEED_DEADLINE);

    // Following live, the page went over to the run that started last.
    const following = await state(page);
    assert.equal(following.simulation.name, 'sweep b');
    assert.equal(following.play, 'live');

    // A browser that joins now gets both runs' histories from their starts.
    const late = await openPage(browser.context, receiver.url);
    await waitFor(late.page, () => window.wenloxView?.state().runs.length === 2, undefined, FEED_DEADLINE);

    // The first ends; the second stays live and goes on filling in the background.
    assert.equal(await first.exited, 0, first.output());
    await waitFor(page, () => window.wenloxView.state().runs.find((run) => run.name === 'sweep a')?.ended, undefined, FEED_DEADLINE);
    const going = await runNamed(page, 'sweep b');
    assert.equal(going.ended, false);
    await waitFor(page, (frames) => window.wenloxView.state().runs.find((run) => run.name === 'sweep b').frames > frames, going.frames, FEED_DEADLINE);
    assert.equal((await state(page)).simulation.name, 'sweep b');

    for (const view of [page, late.page]) {
      await waitFor(view, () => window.wenloxView.state().runs.find((run) => run.name === 'sweep a')?.ended, undefined, FEED_DEADLINE);
      await assertWhole(view, 'sweep b');
    }
    const ended = await assertWhole(page, 'sweep a');
    assert.equal((await assertWhole(late.page, 'sweep a')).frames, ended.frames);
    assert.match(await page.textContent('#run-select'), /sweep a \(ended\).*sweep b \(live\)/);

    // Each run, once picked, shows its own objects where its stream put them.
    await show(page, 'sweep a');
    const shownA = await state(page);
    assert.deepEqual(
      shownA.objects.map((o) => [o.index, o.name, o.parent]),
      [
        [0, 'a base', null],
        [1, 'a arm', 0],
      ],
    );
    assert.equal(shownA.frames, ended.frames);
    await standsOnItsRamp(page, 0, 1);
    const arm = await page.evaluate(() => window.wenloxView.positionOf(1));
    assert.ok(Math.abs(arm[2] - 0.5) < 1e-3, `arm at ${arm}`);

    await show(page, 'sweep b');
    assert.deepEqual(
      (await state(page)).objects.map((o) => o.name),
      ['b probe'],
    );
    await standsOnItsRamp(page, 0, -2);

    // The second run ends too.
    second.child.kill('SIGINT');
    await second.exited;
    await waitFor(page, () => window.wenloxView.state().runs.every((run) => run.ended), undefined, FEED_DEADLINE);
    await assertWhole(page, 'sweep b');
    assert.deepEqual(errors, []);
    assert.deepEqual(late.errors, []);
  });
});
