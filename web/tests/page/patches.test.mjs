import assert from 'node:assert/strict';
import test from 'node:test';
import { changedCount, changedRuns } from '../../page/patches.js';

test('the changed bytes of a range come as runs, and are counted', () => {
  const before = Uint8Array.from([0, 0, 0, 0, 0, 0, 0, 0]);
  const after = Uint8Array.from([1, 1, 0, 1, 0, 0, 1, 1]);
  assert.deepEqual(changedRuns(before, after, 0, 8), [[0, 2], [3, 4], [6, 8]]);
  assert.deepEqual(changedRuns(before, after, 1, 7), [[1, 2], [3, 4], [6, 7]]);
  assert.deepEqual(changedRuns(before, before, 0, 8), []);
  assert.equal(changedCount(changedRuns(before, after, 0, 8)), 5);
});
