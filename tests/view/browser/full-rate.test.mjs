// The page at the block's full rate, fed by wenlox-recv over loopback. CTest
// runs this suite alone: its claim is that the page keeps up, which a flood
// test beside it on two cores would make a claim about the flood.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { SUITE_DEADLINE_MS, openPage, state, waitFor, withReceiver } from './harness.mjs';
import { manyObjects, Simulation } from './simulation.mjs';

const skip = !process.env.WENLOX_RECV;
// A receiver under the sanitizers spends several times the CPU per record:
// on two cores it cannot serve 65,280 samples a second beside the browser,
// and the server lets a page that falls that far behind lose frames. There
// the frames lost must still be counted as missed, each one, and the last
// frame still drawn right.
const sanitized = process.env.WENLOX_SANITIZED === '1';

describe('the block\'s full rate', { timeout: SUITE_DEADLINE_MS, skip }, () => {
  // Every fourth object a root, the others each under the one before: an
  // object's place in the world is the sum of its chain's moves.
  const move = (index, time) => [index % 4 === 0 ? index % 16 : 0.5, index % 4 === 0 ? Math.floor(index / 16) : 0, Math.sin(time / 1000 + index), 0, 0, 0];
  const inWorld = (index, time) => {
    const sum = [0, 0, 0];
    for (let i = index; ; i--) {
      move(i, time).slice(0, 3).forEach((v, j) => (sum[j] += v));
      if (i % 4 === 0) return sum;
    }
  };

  test('256 objects at 255 Hz: the last frame drawn has every object at its last place, and no frame is missed', async () => {
    await withReceiver(async ({ receiver, browser, simulations }) => {
      const { page, errors } = await openPage(browser.context, receiver.url);
      await waitFor(page, () => window.wenloxView?.state().connection === 'connected');
      const simulation = new Simulation(receiver.port, { name: 'full rate', objects: manyObjects(256), stepMs: 4, motion: move });
      simulations.push(simulation);
      await simulation.announce();
      await waitFor(page, () => window.wenloxView.state().objects.length === 256);
      // Three seconds in real time, each step on the simulation's own clock.
      const steps = 765;
      const timeOf = (step) => Math.round((step * 1000) / 255);
      const begin = performance.now();
      for (let step = 0; step < steps; step++) {
        const ahead = begin + timeOf(step) - performance.now();
        if (ahead > 1) await new Promise((resolve) => setTimeout(resolve, ahead));
        await simulation.sendStep(timeOf(step));
      }
      const last = timeOf(steps - 1);
      await waitFor(page, (time) => window.wenloxView.state().shownTime === time, last);
      const shown = await state(page);
      if (sanitized) assert.equal(shown.frames + shown.missed, steps, 'frames held and missed');
      else assert.deepEqual([shown.frames, shown.missed], [steps, 0], 'frames held and missed');
      const places = await page.evaluate(() => Array.from({ length: 256 }, (_, index) => window.wenloxView.positionOf(index)));
      places.forEach((place, index) => {
        const expected = inWorld(index, last);
        assert.ok(place.every((v, j) => Math.abs(v - expected[j]) < 1e-4), `object ${index} at ${place}, not ${expected}`);
      });
      assert.deepEqual(errors, []);
    });
  });
});
