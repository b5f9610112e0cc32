// The page's own logic without a browser: what it keeps of the feed, and how
// values become poses under each setting.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import * as THREE from 'three';
import { applyGeometry, applyValues, DEFAULT_SETTINGS } from '../../../web/src/pose.js';
import { RunStore } from '../../../web/src/store.js';

const frame = (seq, time, ...objects) => ({
  type: 'frame',
  seq,
  time,
  objects: objects.map(([index, x]) => ({ index, values: [x, 0, 0, 0, 0, 0], attributes: [0, 0, 0] })),
});

describe('RunStore', () => {
  test('counts the frames a gap in the sequence says were missed, from the first one held', () => {
    const store = new RunStore();
    const cases = [
      [frame(40, 0, [0, 0]), true, 0], // a late joiner's history starts anywhere
      [frame(41, 10, [0, 1]), true, 0],
      [frame(45, 50, [0, 5]), true, 3],
      [frame(44, 40, [0, 4]), false, 3], // already past: a reconnect replays history
      [frame(45, 50, [0, 5]), false, 3],
      [frame(46, 60, [0, 6]), true, 3],
    ];
    for (const [message, taken, missed] of cases) {
      assert.equal(store.takeFrame(message), taken, `seq ${message.seq}`);
      assert.equal(store.missed, missed, `seq ${message.seq}`);
    }
    assert.equal(store.frames.length, 4);
  });

  test('each object shows its last sample at or before a frame', () => {
    const store = new RunStore();
    store.takeFrame(frame(0, 0, [0, 0], [1, 10]));
    store.takeFrame(frame(1, 10, [0, 1]));
    store.takeFrame(frame(2, 20, [1, 12]));
    const x = (index, k) => store.valuesAt(index, k)?.values[0] ?? null;
    assert.deepEqual(
      [0, 1, 2].map((k) => [x(0, k), x(1, k)]),
      [
        [0, 10],
        [1, 10],
        [1, 12],
      ],
    );
    assert.equal(store.valuesAt(2, 2), null);
    assert.equal(store.valuesAt(0, -1), null);
  });

  test('a different init starts afresh, the same one (after a reconnect) keeps the frames', () => {
    const store = new RunStore();
    const init = { type: 'init', simulation: { name: 'a' }, objects: [{ index: 0, name: 'o', parent: null }] };
    store.takeInit(init);
    store.takeFrame(frame(0, 0, [0, 0]));
    assert.equal(store.takeInit(structuredClone(init)), false);
    assert.equal(store.frames.length, 1);
    assert.equal(store.takeInit({ ...init, simulation: { name: 'b' } }), true);
    assert.equal(store.frames.length, 0);
    assert.equal(store.takeFrame(frame(0, 0, [0, 0])), true);
  });

  test('letting old frames go keeps every later sample on its frame', () => {
    const store = new RunStore();
    for (let seq = 0; seq < 10; seq++) store.takeFrame(frame(seq, seq * 10, [0, seq]));
    store.dropOldest(4);
    assert.equal(store.frames.length, 6);
    assert.equal(store.droppedFrames, 4);
    assert.equal(store.valuesAt(0, 0).values[0], 4);
    assert.equal(store.valuesAt(0, 5).values[0], 9);
  });

  test('a value that is not finite is held as NaN', () => {
    const store = new RunStore();
    store.takeFrame({ type: 'frame', seq: 0, time: 0, objects: [{ index: 0, values: [null, 1, 2, 3, 4, 5], attributes: [0, 0, 0] }] });
    assert.ok(Number.isNaN(store.valuesAt(0, 0).values[0]));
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
