// `./run demo` with tools already built: after the run it keeps serving the
// view, the run stays replayable in the page (also after a reload), and
// Ctrl-C stops everything it started.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { test } from 'node:test';
import { EVENT_DEADLINE_MS, SUITE_DEADLINE_MS, launchBrowser, openPage, state, waitFor } from './harness.mjs';

const runScript = process.env.WENLOX_RUN;
const demoBin = process.env.WENLOX_DEMO_BIN;

// Resolves with the first match of `pattern` in all the demo has printed on stderr.
function waitForLine(child, printed, pattern, timeout) {
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`no ${pattern} within ${timeout} ms: ${printed()}`)), timeout);
    const look = () => {
      const match = pattern.exec(printed());
      if (!match) return;
      clearTimeout(timer);
      child.stderr.off('data', look);
      resolve(match);
    };
    child.stderr.on('data', look);
    child.once('exit', (code) => {
      clearTimeout(timer);
      reject(new Error(`the demo exited with ${code} first: ${printed()}`));
    });
    look();
  });
}

test('the demo serves its run until Ctrl-C, then stops', { timeout: SUITE_DEADLINE_MS, skip: !runScript || !demoBin }, async () => {
  const demo = spawn('bash', [runScript, 'demo'], {
    env: { ...process.env, WENLOX_DEMO_BIN: demoBin },
    stdio: ['ignore', 'ignore', 'pipe'],
  });
  let stderr = '';
  demo.stderr.on('data', (chunk) => (stderr += chunk));
  const exited = new Promise((resolve) => demo.once('exit', (code, signal) => resolve({ code, signal })));
  const browser = await launchBrowser();
  try {
    const [, url] = await waitForLine(demo, () => stderr, /the view keeps serving it at (\S+):/, EVENT_DEADLINE_MS);
    const { page, errors } = await openPage(browser.context, url);
    await waitFor(page, () => window.wenloxView?.state().ended && window.wenloxView.state().frames > 10);
    const held = (await state(page)).frames;

    await page.click('#replay');
    await waitFor(page, () => {
      const s = window.wenloxView.state();
      return s.play === 'replay' && s.cursor > 0 && s.cursor < s.frames - 1;
    });

    await page.reload();
    await waitFor(page, (frames) => window.wenloxView?.state().ended && window.wenloxView.state().frames === frames, held);
    // The example's meshes, from the folder the demo names with --mesh-dir.
    await waitFor(page, () => [0, 1, 2].every((index) => window.wenloxView.meshState(index) === 'loaded'));
    assert.deepEqual(errors, []);
  } finally {
    await browser.close();
    demo.kill('SIGINT');
  }
  const { code } = await exited;
  assert.equal(code, 0, stderr);
  assert.match(stderr, /demo done/);
  // The view went with the receiver.
  const [, url] = /the view keeps serving it at (\S+):/.exec(stderr);
  await assert.rejects(fetch(url));
});
