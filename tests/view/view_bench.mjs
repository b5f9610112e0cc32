// The live view's section of ./run bench: headless Chromium against the real
// wenlox-recv, fed over loopback by a stand-in for the blocks.
//   node tests/view/view_bench.mjs [PATH/TO/wenlox-recv] [--heap-seconds S] [--trail POINTS]
// Latency is from the step's write to the socket (where the block's sendData
// hands it over) to the end of the page's animation frame that drew it; the
// floor is from the same write to the frame's arrival in the page (in its
// feed worker, off the socket). Busy is the share of wall time the page's main
// thread spent in tasks; the heap is the page's and its feed worker's
// together, at its peak (garbage included) and after a collection.
import { performance } from 'node:perf_hooks';
import { launchBrowser, openPage, startReceiver, stopTool, waitFor } from './browser/harness.mjs';
import { manyObjects, Simulation } from './browser/simulation.mjs';

const args = process.argv.slice(2);
const option = (name, fallback) => {
  const at = args.indexOf(name);
  return at >= 0 ? Number(args[at + 1]) : fallback;
};
const recvPath = args.find((a) => !a.startsWith('--') && !/^\d/.test(a)) ?? process.env.WENLOX_RECV;
const HEAP_SECONDS = option('--heap-seconds', 600); // simulated time of the memory run
const LATENCY_SECONDS = option('--latency-seconds', 6);
const TRAIL = option('--trail', null); // the page's trail length (Settings); its default without
const epochNow = () => performance.timeOrigin + performance.now();

const percentile = (sorted, p) => sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))];
const ms = (value) => (value === undefined ? '–' : value.toFixed(2));

const objectsFor = (count) =>
  count === 3 ? [{ index: 0, name: 'base' }, { index: 1, name: 'arm', parent: 0 }, { index: 2, name: 'tool', parent: 1 }] : manyObjects(count);
const motion = (index, time) => [index % 16, Math.floor(index / 16), Math.sin(time / 1000), 0, 0, time / 1000];

// Streams `seconds` at `hz` in real time, each step stamped when written.
async function latencyRun(receiver, page, cdp, objectCount, hz) {
  const simulation = new Simulation(receiver.port, { name: `${objectCount} at ${hz} Hz`, objects: objectsFor(objectCount), stepMs: Math.round(1000 / hz), motion });
  await simulation.announce();
  await waitFor(page, (n) => window.wenloxView.state().objects.length === n, objectCount, 20000);
  await page.evaluate(() => window.wenloxView.probe.start());
  const busyBefore = await mainThreadBusy(cdp);
  const sentAt = new Map();
  const steps = Math.round(LATENCY_SECONDS * hz);
  const begin = performance.now();
  for (let step = 0; step < steps; step++) {
    const due = begin + (step * 1000) / hz;
    const wait = due - performance.now();
    if (wait > 1) await new Promise((resolve) => setTimeout(resolve, wait));
    const time = Math.round((step * 1000) / hz);
    sentAt.set(time, epochNow());
    await simulation.sendStep(time);
  }
  const last = Math.round(((steps - 1) * 1000) / hz);
  await waitFor(page, (t) => window.wenloxView.state().shownTime === t, last, 30000);
  const taken = await page.evaluate(() => window.wenloxView.probe.take());
  const busyAfter = await mainThreadBusy(cdp);
  await simulation.stop();
  await waitFor(page, () => window.wenloxView.state().ended, undefined, 20000);
  const latency = [];
  const floor = [];
  for (const [time, arrived, drawn] of taken.frames) {
    const sent = sentAt.get(time);
    if (sent === undefined) continue;
    latency.push(drawn - sent);
    floor.push(arrived - sent);
  }
  latency.sort((a, b) => a - b);
  floor.sort((a, b) => a - b);
  return {
    frames: latency.length,
    p50: percentile(latency, 50),
    p99: percentile(latency, 99),
    floor50: percentile(floor, 50),
    floor99: percentile(floor, 99),
    scriptPerFrame: taken.scriptMs / Math.max(1, taken.drawn),
    busy: (busyAfter.task - busyBefore.task) / (busyAfter.wall - busyBefore.wall),
  };
}

// The main thread's time in tasks so far (s) and the wall clock (s).
async function mainThreadBusy(cdp) {
  const { metrics } = await cdp.send('Performance.getMetrics');
  const metric = (name) => metrics.find((m) => m.name === name)?.value ?? 0;
  return { task: metric('TaskDuration'), wall: performance.now() / 1000 };
}

// The feed worker's heap, through the page's session (its own target).
async function workerHeaps(cdp) {
  const sessions = [];
  const replies = new Map();
  let next = 1;
  cdp.on('Target.attachedToTarget', ({ sessionId, targetInfo }) => {
    if (targetInfo.type === 'worker') sessions.push(sessionId);
  });
  cdp.on('Target.receivedMessageFromTarget', ({ message }) => {
    const reply = JSON.parse(message);
    replies.get(reply.id)?.(reply.result);
  });
  await cdp.send('Target.setAutoAttach', { autoAttach: true, waitForDebuggerOnStart: false, flatten: false });
  const ask = (sessionId, method) =>
    new Promise((resolve) => {
      const id = next++;
      replies.set(id, resolve);
      cdp.send('Target.sendMessageToTarget', { sessionId, message: JSON.stringify({ id, method }) }).catch(() => resolve(null));
    });
  return async (collect = false) => {
    let total = 0;
    for (const sessionId of sessions) {
      if (collect) await ask(sessionId, 'HeapProfiler.collectGarbage');
      const usage = await ask(sessionId, 'Runtime.getHeapUsage');
      total += (usage?.usedSize ?? 0) + (usage?.backingStorageSize ?? 0);
    }
    return total;
  };
}

// 256 objects at 100 Hz for HEAP_SECONDS of simulated time, sent as fast as
// the page keeps up; the heap after a collection, against the bound.
async function heapRun(receiver, page, cdp) {
  const workerHeap = await workerHeaps(cdp);
  // Typed arrays live outside the JS heap proper, in its backing storage.
  const pageHeap = async () => {
    const usage = await cdp.send('Runtime.getHeapUsage');
    return usage.usedSize + (usage.backingStorageSize ?? 0);
  };
  let peak = 0;
  let peakWorker = 0;
  const simulation = new Simulation(receiver.port, { name: 'memory', objects: manyObjects(256), stepMs: 10, motion });
  await simulation.announce();
  const steps = HEAP_SECONDS * 100;
  const started = performance.now();
  const before = await cdp.send('Performance.getMetrics');
  await page.evaluate(() => window.wenloxView.probe.start());
  // Ahead of the page by fewer frames than the server queues for it, so
  // that a frame missed is one the page lost, not one it was sent too fast.
  for (let done = 0; done < steps; done += 50) {
    await simulation.sendSteps(Math.min(50, steps - done));
    await waitFor(page, (time) => (window.wenloxView.state().time ?? -1) >= time, (done - 100) * 10, 120000);
    const worker = await workerHeap();
    peakWorker = Math.max(peakWorker, worker);
    peak = Math.max(peak, (await pageHeap()) + worker);
  }
  await waitFor(page, (time) => window.wenloxView.state().time === time, (steps - 1) * 10, 120000);
  const wallSeconds = (performance.now() - started) / 1000;
  const after = await cdp.send('Performance.getMetrics');
  const taken = await page.evaluate(() => window.wenloxView.probe.take());
  await cdp.send('HeapProfiler.collectGarbage');
  const worker = await workerHeap(true);
  const heap = (await pageHeap()) + worker;
  const state = await page.evaluate(() => window.wenloxView.state());
  const metric = (set, name) => set.metrics.find((m) => m.name === name)?.value ?? 0;
  const scriptSeconds = metric(after, 'ScriptDuration') - metric(before, 'ScriptDuration');
  await simulation.stop();
  return { heap, peak, worker, peakWorker, state, wallSeconds, drawn: taken.drawn, scriptPerFrame: (scriptSeconds * 1000) / Math.max(1, taken.drawn) };
}

if (!recvPath) {
  console.error('usage: node tests/view/view_bench.mjs PATH/TO/wenlox-recv');
  process.exit(2);
}
const receiver = await startReceiver(recvPath);
const browser = await launchBrowser({ width: 1280, height: 760 });
try {
  if (TRAIL !== null)
    await browser.context.addInitScript((trail) => localStorage.setItem('wenlox-view-settings', JSON.stringify({ trail })), TRAIL);
  const { page } = await openPage(browser.context, receiver.url);
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Performance.enable');
  await waitFor(page, () => window.wenloxView?.state().connection === 'connected', undefined, 20000);
  const gl = await page.evaluate(() => {
    const context = document.createElement('canvas').getContext('webgl2');
    const info = context?.getExtension('WEBGL_debug_renderer_info');
    return info ? context.getParameter(info.UNMASKED_RENDERER_WEBGL) : 'unknown';
  });
  console.log(`\nview (headless Chromium, WebGL by ${gl}; ${LATENCY_SECONDS} s per latency row${TRAIL === null ? '' : `; trails of ${TRAIL} points`})`);
  console.log('objects   rate   frames   latency p50   p99 ms   floor p50   p99 ms   p99 / 3-object p99   script/frame ms   main thread busy');
  // The ratio's base is the 3-object row at 100 Hz of this run.
  let base = null;
  for (const [objects, hz] of [
    [3, 100],
    [3, 60],
    [256, 60],
    [256, 100],
    [256, 255],
  ]) {
    const r = await latencyRun(receiver, page, cdp, objects, hz);
    base ??= r.p99;
    console.log(
      `${String(objects).padStart(7)} ${String(hz).padStart(4)} Hz ${String(r.frames).padStart(8)} ${ms(r.p50).padStart(13)} ${ms(r.p99).padStart(8)} ${ms(r.floor50).padStart(11)} ${ms(r.floor99).padStart(8)} ${(r.p99 / base).toFixed(2).padStart(20)} ${ms(r.scriptPerFrame).padStart(17)} ${`${(100 * r.busy).toFixed(0)} %`.padStart(18)}`,
    );
  }
  const h = await heapRun(receiver, page, cdp);
  const mb = (bytes) => (bytes / 2 ** 20).toFixed(1);
  console.log(
    `heap through ${HEAP_SECONDS} s of 256 objects at 100 Hz (sent in ${h.wallSeconds.toFixed(0)} s): peak ${mb(h.peak)} MB with its garbage ` +
      `(the feed worker's ${mb(h.peakWorker)} MB), ${mb(h.heap)} MB after a collection (the worker's ${mb(h.worker)} MB), ` +
      `history ${mb(h.state.historyBytes)} MB of ${mb(h.state.historyBound)} MB bound, ${h.state.missed} frames missed, ` +
      `history from ${(h.state.historyStart.time / 1000).toFixed(1)} s, script ${ms(h.scriptPerFrame)} ms per drawn frame ` +
      `(${h.drawn} drawn, each after many frames filed)`,
  );
} finally {
  await browser.close();
  await stopTool(receiver);
}
