// The page's own logic without a browser: what it keeps of the feed, how
// values become poses under each setting, and the trails composed from it.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import * as THREE from 'three';
import { BoxBatch } from '../../../web/src/box-batch.js';
import { DrawBudget } from '../../../web/src/draw-budget.js';
import { fileFrameText } from '../../../web/src/frame-text.js';
import { LagMeter } from '../../../web/src/lag.js';
import { newPacket } from '../../../web/src/packet.js';
import { applyGeometry, applyValues, DEFAULT_SETTINGS } from '../../../web/src/pose.js';
import { Ring } from '../../../web/src/ring.js';
import { RunList } from '../../../web/src/runs.js';
import { ticks } from '../../../web/src/timeline.js';
import { drawnSample, trailPoints } from '../../../web/src/trail.js';

const frame = (seq, time, ...objects) => ({
  type: 'frame',
  seq,
  time,
  objects: objects.map(([index, x, yaw = 0]) => ({ index, values: [x, 0, 0, 0, 0, yaw], attributes: [0, 0, 0] })),
});
const init = (run, name, objects = [{ index: 0, name: 'o', parent: null }]) => ({
  type: 'init',
  run,
  simulation: { name },
  objects,
});
const feed = (list, ...messages) => messages.map((message) => list.take(message));

// A browser hands a growing ring's memory over to its larger columns; where
// ArrayBuffer cannot (older node), a stand-in with the same result does.
ArrayBuffer.prototype.transfer ??= function transfer(length) {
  const next = new ArrayBuffer(length);
  new Uint8Array(next).set(new Uint8Array(this, 0, Math.min(length, this.byteLength)));
  return next;
};
const { Ring: MovingRing } = await import('../../../web/src/ring.js?moving');

for (const [how, RingType] of [
  ['copying', Ring],
  ['moving its memory', MovingRing],
])
  describe(`Ring, growing by ${how}`, () => {
    const ints = (capacity) => new RingType({ v: [Int32Array, 1] }, capacity);
    const push = (ring, value) => (ring.columns.v[ring.push()] = value);
    const contents = (ring) => {
      const all = [];
      for (let k = ring.first; k < ring.end; k++) all.push(ring.columns.v[ring.slot(k)]);
      return all;
    };

    test('wraps around, drops from the front and grows without losing order', () => {
      const ring = ints(4);
      for (const v of [1, 2, 3, 4]) push(ring, v);
      assert.ok(ring.full);
      assert.throws(() => ring.push(), /full/);
      ring.dropBefore(2);
      push(ring, 5);
      push(ring, 6); // now stored across the end of the columns
      assert.deepEqual(contents(ring), [3, 4, 5, 6]);
      assert.deepEqual([ring.first, ring.end], [2, 6]);
      ring.resize(8);
      push(ring, 7);
      assert.deepEqual(contents(ring), [3, 4, 5, 6, 7]);
      assert.equal(ring.bytes, 8 * 4);
      assert.throws(() => ring.resize(4), /shrink/);
      ring.dropBefore(100);
      assert.equal(ring.length, 0);
    });

    test('searches a sorted key across the wrap', () => {
      const ring = ints(4);
      for (const v of [10, 20, 30, 40]) push(ring, v);
      ring.dropBefore(2);
      push(ring, 50);
      push(ring, 60); // held: 30 40 50 60 at ordinals 2..5
      const cases = [
        [25, 2, 1],
        [30, 2, 2],
        [45, 4, 3],
        [60, 5, 5],
        [99, 6, 5],
      ];
      for (const [key, lower, atOrBefore] of cases) {
        assert.equal(ring.lowerBound('v', key), lower, `lowerBound ${key}`);
        assert.equal(ring.lastAtOrBefore('v', key), atOrBefore, `lastAtOrBefore ${key}`);
      }
    });
  });

describe('runs', () => {
  test('counts the frames a gap in the sequence says were missed, from the first one held', () => {
    const list = new RunList();
    list.take(init(1, 'a'));
    const cases = [
      [frame(40, 0, [0, 0]), 'frame', 0], // a late joiner's history starts anywhere
      [frame(41, 10, [0, 1]), 'frame', 0],
      [frame(45, 50, [0, 5]), 'frame', 3],
      [frame(44, 40, [0, 4]), null, 3], // already past: a reconnect replays history
      [frame(45, 50, [0, 5]), null, 3],
      [frame(46, 60, [0, 6]), 'frame', 3],
    ];
    for (const [message, change, missed] of cases) {
      assert.equal(list.take(message), change, `seq ${message.seq}`);
      assert.equal(list.live.missed, missed, `seq ${message.seq}`);
    }
    assert.equal(list.live.endFrame - list.live.firstFrame, 4);
  });

  test('each object shows its last sample at or before a frame', () => {
    const list = new RunList();
    feed(list, init(1, 'a'), frame(0, 0, [0, 0], [1, 10]), frame(1, 10, [0, 1]), frame(2, 20, [1, 12]));
    const run = list.live;
    const x = (index, k) => run.valuesAt(index, k)?.values[0] ?? null;
    assert.deepEqual(
      [0, 1, 2].map((k) => [x(0, k), x(1, k)]),
      [
        [0, 10],
        [1, 10],
        [1, 12],
      ],
    );
    assert.equal(run.valuesAt(2, 2), null);
    assert.equal(run.valuesAt(0, -1), null);
    assert.equal(run.frameAtTime(15), 1);
  });

  test('a value that is not finite is held as NaN', () => {
    const list = new RunList();
    list.take({ type: 'frame', seq: 0, time: 0, objects: [{ index: 0, values: [null, 1, 2, 3, 4, 5], attributes: [0, 0, 0] }] });
    assert.ok(Number.isNaN(list.live.valuesAt(0, 0).values[0]));
  });

  test('every run the feed sends is kept; a reconnect or a restarted server adds none it has', () => {
    const list = new RunList();
    const steps = [
      [{ type: 'hello', instance: 'A' }, null, 0],
      [init(1, 'first'), 'run', 1],
      [frame(0, 0, [0, 0]), 'frame', 1],
      [{ type: 'end' }, 'end', 1],
      // The same server after a reconnect: its run again, and its history.
      [{ type: 'hello', instance: 'A' }, null, 1],
      [init(1, 'first'), 'objects', 1],
      [frame(0, 0, [0, 0]), null, 1],
      [{ type: 'reset' }, null, 1],
      [init(2, 'second'), 'run', 2],
      [frame(1, 0, [0, 0]), 'frame', 2],
      // A restarted server numbers its runs afresh: still a run of its own.
      [{ type: 'hello', instance: 'B' }, null, 2],
      [init(1, 'first'), 'run', 3],
    ];
    for (const [message, change, count] of steps) {
      assert.equal(list.take(message), change, JSON.stringify(message));
      assert.equal(list.runs.length, count, JSON.stringify(message));
    }
    assert.deepEqual(
      list.runs.map((run) => [run.simulation.name, run.ended]),
      [
        ['first', true],
        ['second', true],
        ['first', false],
      ],
    );
  });

  test('marks a history that does not reach back to the run\'s first frame', () => {
    const list = new RunList();
    feed(list, init(1, 'a'), { type: 'history', firstSeq: 10 }, frame(30, 600, [0, 0]));
    assert.equal(list.live.historyCut, true);
    const whole = new RunList();
    feed(whole, init(1, 'a'), { type: 'history', firstSeq: 10 }, frame(10, 0, [0, 0]));
    assert.equal(whole.live.historyCut, false);
  });
});

describe('frames read by the feed worker', () => {
  // Texts as the server writes them (its keys in order) and as others might.
  const frames = [
    '{"objects":[{"attributes":[1,2,3],"index":5,"values":[0.1,-2.5e-07,1e+30,null,-0,3.4028235e+38]}],"run":2,"seq":7,"time":-40,"type":"frame"}',
    '{ "type" : "frame", "seq": 8, "time": 20, "objects": [ { "index": 0, "values": [1.17549435e-38, 1.4e-45, 123456789012345678, 0.30000001192092896, 1E2, -7] } ] }',
    '{"type":"frame","seq":9,"time":30,"objects":[{"index":3,"values":[1,2]},{"index":4,"attributes":[9]}]}',
    '{"type":"frame","seq":10,"time":40,"objects":[]}',
  ];
  // Not frames, or not as the reader knows them: JSON.parse takes them.
  const others = [
    '{"type":"hello","version":1,"mode":"live","instance":"A"}',
    '{"objects":[{"geometry":[1,1,1],"index":0}],"run":1,"type":"init"}',
    '{"type":"frame","seq":1,"time":0,"objects":[],"extra":true}',
    '{"type":"frame","seq":1,"time":0,"objects":[{"index":0,"values":[1.]}]}',
    '{"type":"frame","seq":1,"time":0,"objects":[]',
  ];

  test('a frame text files the samples JSON.parse would give, and another message leaves the packet as it was', () => {
    const byText = new RunList();
    const byParse = new RunList();
    const packet = newPacket(1, 1);
    for (const text of [...frames, ...others]) assert.equal(fileFrameText(packet, text, 0), frames.includes(text), text);
    assert.deepEqual([packet.frameCount, packet.sampleCount], [4, 4]);
    for (let f = 0; f < packet.frameCount; f++) byText.takePacketFrame(packet, f);
    for (const text of frames) byParse.take(JSON.parse(text));
    const held = (list) =>
      list.runs.map((run) => ({
        key: run.key.split('/')[1],
        frames: Array.from({ length: run.endFrame - run.firstFrame }, (_, k) => [run.seqOf(k), run.timeOf(k)]),
        samples: run.indices().map((index) => [index, run.valuesAt(index, run.endFrame - 1)]),
      }));
    assert.deepEqual(held(byText), held(byParse));
  });
});

describe('lag and pace', () => {
  test('the lag is how long the picture replaced had been superseded; the pace is simulated per wall time', () => {
    const meter = new LagMeter();
    // 100 frames a second of simulated time at twice real time, drawn every 20 ms.
    for (let arrived = 0; arrived <= 1000; arrived += 10) {
      meter.received(arrived, 2 * arrived);
      if (arrived % 20 === 0) meter.drawnLive(arrived);
    }
    assert.equal(meter.lagMs(1000), 20);
    assert.ok(Math.abs(meter.pace(1000) - 2) < 1e-9, `pace ${meter.pace(1000)}`);
    // A page busy for 600 ms draws once; then it keeps up again.
    for (let arrived = 1010; arrived <= 1600; arrived += 10) meter.received(arrived, 2 * arrived);
    meter.drawnLive(1600);
    assert.equal(meter.lagMs(1600), 600);
    for (let arrived = 1610; arrived <= 2400; arrived += 10) {
      meter.received(arrived, 2 * arrived);
      if (arrived % 20 === 0) meter.drawnLive(arrived);
    }
    assert.equal(meter.lagMs(2400), 20);
    assert.equal(meter.pace(2400 + 3000), null, 'no pace once the frames stop');
  });
});

describe('runs side by side', () => {
  const tagged = (run, message) => ({ ...message, run });
  const summary = (list) => list.runs.map((run) => [run.simulation?.name ?? null, run.endFrame - run.firstFrame, run.missed, run.ended]);

  test('files each message under the run it names, whatever the order', () => {
    const list = new RunList();
    const steps = [
      [{ type: 'hello', instance: 'A' }, null, null],
      [{ ...init(1, 'a'), held: [1] }, 'run', 'a'],
      [{ ...init(2, 'b'), held: [1, 2] }, 'run', 'b'],
      [tagged(1, frame(0, 0, [0, 1])), 'frame', 'a'],
      [tagged(2, frame(0, 0, [0, 2])), 'frame', 'b'],
      [tagged(1, frame(1, 10, [0, 1])), 'frame', 'a'],
      [tagged(2, frame(2, 20, [0, 2])), 'frame', 'b'], // b's frame 1 was lost to this page
      [tagged(2, { type: 'end', records: 5 }), 'end', 'b'],
      [tagged(1, frame(2, 20, [0, 1])), 'frame', 'a'], // a goes on after b ended
      [tagged(1, frame(1, 10, [0, 1])), null, 'a'], // a reconnect's history again
    ];
    for (const [message, change, about] of steps) {
      assert.equal(list.take(message), change, JSON.stringify(message));
      assert.equal(list.changed?.simulation.name ?? null, about, JSON.stringify(message));
    }
    assert.deepEqual(summary(list), [
      ['a', 3, 0, false],
      ['b', 2, 1, true],
    ]);
    assert.equal(list.live.simulation.name, 'b', 'the newest run begun stays the live one');
    assert.deepEqual(list.liveRuns.map((run) => run.simulation.name), ['a']);
  });

  test('a reset ends only its run, and a run the server no longer holds is over', () => {
    const list = new RunList();
    feed(list, { type: 'hello', instance: 'A' }, init(1, 'a'), init(2, 'b'), init(3, 'c'));
    list.take({ type: 'reset', run: 3, held: [1, 2] });
    assert.deepEqual(summary(list).map(([name, , , ended]) => [name, ended]), [['a', false], ['b', false], ['c', true]]);
    assert.equal(list.live, null);
    // A busy page lost b's end and its reset; the next init says b is gone.
    list.take({ ...init(4, 'd'), held: [1, 4] });
    assert.deepEqual(summary(list).map(([name, , , ended]) => [name, ended]), [['a', false], ['b', true], ['c', true], ['d', false]]);
    assert.equal(list.live.simulation.name, 'd');
  });

  test('a run still being sent keeps to the bound by its own frames, never by going', () => {
    const list = new RunList({ historyBytes: 512 * 1024 });
    feed(list, { type: 'hello', instance: 'A' }, init(1, 'a'), init(2, 'b'));
    list.studied = list.runs[0];
    for (let i = 0; i < 20000; i++) {
      list.take(tagged(1, frame(i, i * 10, [0, i])));
      list.take(tagged(2, frame(i, i * 10, [0, -i], [1, i])));
    }
    assert.deepEqual(list.runs.map((run) => run.simulation.name), ['a', 'b']);
    assert.ok(list.bytes <= 512 * 1024 * 1.1, `${list.bytes} bytes held`);
    const newest = list.runs.map((run) => [run.historyCut, run.valuesAt(0, run.endFrame - 1).values[0]]);
    assert.deepEqual(newest, [
      [true, 19999],
      [true, -19999],
    ]);
  });
});

describe('history bound', () => {
  const steady = (list, run, from, count, objects = 4) => {
    for (let i = from; i < from + count; i++)
      list.take(frame(i, i * 10, ...Array.from({ length: objects }, (_, index) => [index, i])));
  };

  test('holds a long run within the bound by letting its oldest frames go', () => {
    const list = new RunList({ historyBytes: 256 * 1024 });
    list.take(init(1, 'long'));
    steady(list, 1, 0, 20000);
    const run = list.live;
    assert.ok(list.bytes <= 256 * 1024 * 1.1, `${list.bytes} bytes held`);
    assert.ok(run.firstFrame > 0 && run.historyCut);
    // What is held is whole: the newest frames, each object on its own frame.
    for (const k of [run.firstFrame, run.endFrame - 1]) assert.equal(run.valuesAt(3, k).values[0], k);
  });

  test('earlier runs make room first, oldest first, but not the one being studied', () => {
    const list = new RunList({ historyBytes: 1.5 * 1024 * 1024 });
    for (const id of [1, 2, 3]) {
      list.take(init(id, `run ${id}`));
      steady(list, id, id * 100000, 1500);
      list.take({ type: 'reset' });
    }
    assert.deepEqual(list.runs.map((r) => r.id), [1, 2, 3]);
    list.studied = list.runs[0];
    list.take(init(4, 'run 4'));
    steady(list, 4, 400000, 1500);
    assert.deepEqual(list.runs.map((r) => r.id), [1, 3, 4], 'run 2 goes before run 3; the studied run 1 stays');
    steady(list, 4, 401500, 30000);
    assert.deepEqual(list.runs.map((r) => r.id), [1, 4]);
    assert.ok(list.live.historyCut, 'the live run gave up its oldest frames instead');
    assert.equal(list.runs[0].endFrame - list.runs[0].firstFrame, 1500);
    assert.ok(list.bytes <= 1.5 * 1024 * 1024 * 1.1);
  });
});

describe('trails', () => {
  // The base turns a quarter turn about Z each 10 ms while the child sits 1 m
  // along the base's X: a child's trail point is where the base was turned
  // at the child's sample, not at the shown moment.
  const setUp = () => {
    const list = new RunList();
    list.take(init(1, 'arm', [
      { index: 0, name: 'base', parent: null },
      { index: 1, name: 'tip', parent: 0 },
    ]));
    for (let i = 0; i < 4; i++) list.take(frame(i, i * 10, [0, i, (i * Math.PI) / 2], [1, 1]));
    return list.live;
  };
  const close = (a, b) => a.length === b.length && a.every((v, i) => Math.abs(v - b[i]) < 1e-5);
  const trail = (run, k, length, settings, stamp = 1) => {
    const target = new Float32Array(3 * length);
    const n = trailPoints(run, 1, k, length, settings, stamp, target);
    return Array.from(target.subarray(0, 3 * n));
  };

  test('composes each point with the parent pose of its own frame', () => {
    const run = setUp();
    const cases = [
      [DEFAULT_SETTINGS, 3, 4, [1, 0, 0, 1, 1, 0, 1, 0, 0, 3, -1, 0]],
      [DEFAULT_SETTINGS, 1, 4, [1, 0, 0, 1, 1, 0]],
      [DEFAULT_SETTINGS, 3, 2, [1, 0, 0, 3, -1, 0]],
      [{ ...DEFAULT_SETTINGS, frame: 'world' }, 3, 2, [1, 0, 0, 1, 0, 0]],
    ];
    for (const [settings, k, length, expected] of cases) {
      const points = trail(run, k, length, settings, settings.frame === 'world' ? 2 : 1);
      assert.ok(close(points, expected), `${settings.frame} k ${k} length ${length}: ${points}`);
    }
  });

  test('a point kept under one reading is composed again under another', () => {
    const run = setUp();
    trail(run, 3, 4, DEFAULT_SETTINGS, 1);
    const world = trail(run, 3, 4, { ...DEFAULT_SETTINGS, frame: 'world' }, 2);
    assert.ok(close(world, [1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0]), `${world}`);
  });

  test('a parent loop in a damaged stream ends the chain', () => {
    const list = new RunList();
    list.take(init(1, 'loop', [
      { index: 0, name: 'a', parent: 1 },
      { index: 1, name: 'b', parent: 0 },
    ]));
    list.take(frame(0, 0, [0, 1], [1, 1]));
    assert.equal(trail(list.live, 0, 1, DEFAULT_SETTINGS).length, 3);
  });
});

describe('thinned trails', () => {
  test('keep their ends and the points on the stride grid', () => {
    const cases = [
      [3, 12, 1, [3, 4, 5, 6, 7, 8, 9, 10, 11, 12]],
      [3, 12, 4, [3, 4, 8, 12]],
      [5, 13, 4, [5, 8, 12, 13]],
      [7, 7, 8, [7]],
    ];
    for (const [start, end, stride, expected] of cases) {
      const drawn = [];
      for (let s = start; s <= end; s++) if (drawnSample(s, start, end, stride)) drawn.push(s);
      assert.deepEqual(drawn, expected, `${start}..${end} by ${stride}`);
    }
  });

  // Frames 40 ms apart overrun a 60 Hz frame; 10 ms apart are well within it.
  const run = (budget, count, gap, points, drew = true, objects = 3) => {
    for (let i = 0; i < count; i++) budget.frame((budget.last ?? 0) + gap, drew, points, objects);
    return budget.stride;
  };

  test('thin when drawn frames keep overrunning, and only for many points; many objects draw coarse first', () => {
    const cases = [
      ['many points, overrunning', 5, 40, 51200, 3, true, 2, false],
      ['few points, overrunning', 50, 40, 600, 3, true, 1, false],
      ['frames not drawn', 50, 40, 51200, 256, false, 1, false],
      ['within the frame', 50, 10, 51200, 256, true, 1, false],
      ['at most 1 in 8', 100, 40, 51200, 3, true, 8, false],
      ['many objects, few points', 50, 40, 600, 256, true, 1, true],
      ['many objects and points: coarse, then thinned', 9, 40, 51200, 256, true, 2, true],
    ];
    for (const [label, count, gap, points, objects, drew, stride, coarse] of cases) {
      const budget = new DrawBudget();
      assert.equal(run(budget, count, gap, points, drew, objects), stride, label);
      assert.equal(budget.coarse, coarse, `${label}: coarse`);
    }
  });

  test('come back after calm frames, later each time they were thinned, the trails before the resolution', () => {
    const budget = new DrawBudget();
    run(budget, 5, 40, 51200);
    assert.equal(budget.stride, 2);
    assert.equal(run(budget, 359, 10, 51200), 2, 'not yet');
    assert.equal(run(budget, 1, 10, 51200), 1);

    const coarse = new DrawBudget();
    run(coarse, 9, 40, 51200, true, 256);
    assert.deepEqual([coarse.stride, coarse.coarse], [2, true]);
    // Two steps given up: 720 calm frames bring each back, the trails first.
    run(coarse, 720, 10, 51200, true, 256);
    assert.deepEqual([coarse.stride, coarse.coarse], [1, true]);
    run(coarse, 720, 10, 51200, true, 256);
    assert.deepEqual([coarse.stride, coarse.coarse], [1, false]);
  });
});

describe('boxes drawn in one mesh', () => {
  // Box 0 at x = 0, box 1 at x = 4 turned a quarter about z and stretched 2 m
  // along its own x, box 2 at y = 5 and then nowhere.
  const batch = new BoxBatch([0xff0000, 0x00ff00, 0x0000ff], new THREE.MeshBasicMaterial({ vertexColors: true }));
  const turned = new THREE.Matrix4().compose(
    new THREE.Vector3(4, 0, 0),
    new THREE.Quaternion().setFromAxisAngle(new THREE.Vector3(0, 0, 1), Math.PI / 2),
    new THREE.Vector3(2, 1, 1),
  );
  batch.place(0, new THREE.Matrix4());
  batch.place(1, turned);
  batch.place(2, new THREE.Matrix4().makeTranslation(0, 5, 0));
  batch.place(2, null);
  const corners = (slot) => Array.from({ length: 8 }, (_, c) => new THREE.Vector3().fromArray(batch.positions, 3 * (slot * 8 + c)));

  test('each box stands where its matrix puts the unit box, or nowhere', () => {
    const bounds = (slot) => new THREE.Box3().setFromPoints(corners(slot));
    const close = (a, b) => a.distanceTo(b) < 1e-6;
    // Turned a quarter, its 2 m along its own x lies along the world's y.
    assert.ok(close(bounds(1).min, new THREE.Vector3(3.5, -1, -0.5)) && close(bounds(1).max, new THREE.Vector3(4.5, 1, 0.5)));
    assert.ok(corners(2).every((corner) => corner.lengthSq() === 0));
    assert.deepEqual([0, 1, 2].map((slot) => batch.colourOf(slot)), [0xff0000, 0x00ff00, 0x0000ff]);
  });

  test('a ray picks the nearest box it meets, never one placed nowhere', () => {
    const ray = (origin, direction) => new THREE.Ray(new THREE.Vector3(...origin), new THREE.Vector3(...direction).normalize());
    const cases = [
      ['from the left, through both', [-10, 0, 0], [1, 0, 0], 0, 9.5],
      ['from the right, through both', [10, 0, 0], [-1, 0, 0], 1, 5.5],
      ['down onto the stretched end of the turned box', [4, 0.9, 10], [0, 0, -1], 1, 9.5],
      ['past both', [-10, 3, 0], [1, 0, 0], null, null],
      ['through where the box now placed nowhere was', [0, 5, 10], [0, 0, -1], null, null],
    ];
    for (const [label, origin, direction, slot, distance] of cases) {
      const hit = batch.pick(ray(origin, direction));
      assert.equal(hit?.slot ?? null, slot, label);
      if (hit) assert.ok(Math.abs(hit.distance - distance) < 1e-6, `${label}: ${hit.distance}`);
    }
  });
});

describe('timeline ticks', () => {
  test('round times over the span, labelled in seconds', () => {
    const cases = [
      [0, 10000, ['0 s', '2 s', '4 s', '6 s', '8 s', '10 s']],
      [1234, 1789, ['1.3 s', '1.4 s', '1.5 s', '1.6 s', '1.7 s']],
      [5000, 5000, ['5 s']],
    ];
    for (const [start, end, labels] of cases)
      assert.deepEqual(ticks(start, end).map((t) => t.label), labels, `${start}..${end}`);
  });
});

describe('poses', () => {
  const settingsWith = (changes) => ({ ...DEFAULT_SETTINGS, ...changes });
  const close = (a, b) => a.every((v, i) => Math.abs(v - b[i]) < 1e-6);

  test('values 0 to 2 place, 3 to 5 turn in the chosen unit and order; NaN counts as 0', () => {
    const cases = [
      [{}, [1, 2, 3, 0, 0, Math.PI / 2], [1, 0, 0], [0, 1, 0]],
      [{ angleUnit: 'deg' }, [0, 0, 0, 0, 0, 90], [1, 0, 0], [0, 1, 0]],
      [{ angleOrder: 'XYZ' }, [0, 0, 0, Math.PI / 2, 0, Math.PI / 2], [1, 0, 0], [0, 0, 1]],
      [{ angleOrder: 'ZYX' }, [0, 0, 0, Math.PI / 2, 0, Math.PI / 2], [1, 0, 0], [0, 1, 0]],
      [{}, [NaN, Infinity, 2, NaN, 0, 0], [1, 0, 0], [1, 0, 0]],
    ];
    for (const [changes, values, direction, expected] of cases) {
      const node = new THREE.Object3D();
      applyValues(node, values, settingsWith(changes));
      const turned = new THREE.Vector3(...direction).applyEuler(node.rotation).toArray();
      assert.ok(close(turned, expected), `${JSON.stringify(changes)} ${values}: ${turned}`);
    }
    const node = new THREE.Object3D();
    applyValues(node, [NaN, Infinity, 2, 0, 0, 0], DEFAULT_SETTINGS);
    assert.deepEqual(node.position.toArray(), [0, 0, 2]);
  });

  test('geometry scales (0 meaning 1) and offsets the shape, unless ignored', () => {
    const shape = new THREE.Object3D();
    applyGeometry(shape, [2, 0, 0.5, 0, 0, 1, 0, 0, 0], DEFAULT_SETTINGS);
    assert.deepEqual(shape.scale.toArray(), [2, 1, 0.5]);
    assert.deepEqual(shape.position.toArray(), [0, 0, 1]);
    applyGeometry(shape, [2, 0, 0.5, 0, 0, 1, 0, 0, 0], settingsWith({ geometry: 'ignore' }));
    assert.deepEqual(shape.scale.toArray(), [1, 1, 1]);
    assert.deepEqual(shape.position.toArray(), [0, 0, 0]);
  });
});
