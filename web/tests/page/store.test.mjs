import assert from 'node:assert/strict';
import test from 'node:test';
import { openStore, sameKindOfValues } from '../../page/store.js';

// A Storage of the browser's kind, over a Map; `refusing` makes every call throw.
function fakeStorage(refusing = false) {
  const items = new Map();
  const refuse = () => {
    if (refusing) throw new DOMException('refused', 'QuotaExceededError');
  };
  return {
    items,
    getItem: (key) => (refuse(), items.has(key) ? items.get(key) : null),
    setItem: (key, value) => (refuse(), items.set(key, String(value))),
    removeItem: (key) => (refuse(), items.delete(key)),
  };
}

test('a record keeps its value as JSON under its own key, until it is forgotten', () => {
  const storage = fakeStorage();
  const settings = openStore(() => storage).record('settings');
  assert.equal(settings.load(), undefined);
  settings.save({ 'pack-dest': '1A000', 'pack-optimal': true });
  assert.deepEqual([...storage.items.keys()], ['bitstring-tools settings']);
  assert.deepEqual(settings.load(), { 'pack-dest': '1A000', 'pack-optimal': true });
  assert.equal(openStore(() => storage).record('blocks').load(), undefined);
  settings.forget();
  assert.equal(settings.load(), undefined);
});

test('without storage, or with one that refuses or holds no JSON, nothing is kept and nothing throws', () => {
  const garbled = fakeStorage();
  garbled.items.set('bitstring-tools settings', '{not json');
  const places = [() => null, () => { throw new DOMException('off', 'SecurityError'); }, () => fakeStorage(true), () => garbled];
  for (const place of places) {
    const record = openStore(place).record('settings');
    assert.equal(record.load(), undefined);
    assert.doesNotThrow(() => record.save({ a: 1 }));
    assert.doesNotThrow(() => record.forget());
  }
});

test('of the values stored, only those of the names and types the page has now are taken', () => {
  const current = { dest: '', optimal: false, room: '' };
  assert.deepEqual(sameKindOfValues(current, { dest: '1A000', optimal: 'yes', other: 3, room: '800' }), { dest: '1A000', room: '800' });
  for (const stored of [undefined, null, 'text', 5]) assert.deepEqual(sameKindOfValues(current, stored), {});
  assert.deepEqual(sameKindOfValues(current, JSON.parse('{"__proto__": {"dest": "x"}}')), {});
});
