import assert from 'node:assert/strict';
import test from 'node:test';
import { countsText, kindName, positionText, tokenCounts, tokenValues, tokensOfKind } from '../../page/tokens.js';

const tokens = [
  { position: 0, kind: 'cache', length: 1, value: 5 },
  { position: 1, kind: 'literal', length: 1, value: 0xbd },
  { position: 2, kind: 'copy', length: 3, slot: 0x3f, deltas: [1, 0x22, 0] },
  { position: 0x1234, kind: 'copy', length: 2, slot: 0, deltas: [9, 9] },
];

test('a token is listed as debug.txt has it, in the table\'s columns', () => {
  assert.deepEqual(tokens.map((token) => [positionText(token), kindName(token.kind), tokenValues(token)]), [
    ['$0000', 'cache token', 'delta 0x05'],
    ['$0001', 'literal', 'delta 0xBD'],
    ['$0002', 'copy', 'slot 0x3F, length 0x03: 01 22 00'],
    ['$1234', 'copy', 'slot 0x00, length 0x02: 09 09'],
  ]);
});

test('tokens are filtered by kind and counted in words', () => {
  assert.deepEqual(tokensOfKind(tokens, 'copy').map((token) => token.position), [2, 0x1234]);
  assert.equal(tokensOfKind(tokens, 'all'), tokens);
  assert.equal(countsText(tokenCounts(tokens)), '1 cache token, 1 literal, 2 copies');
  assert.equal(countsText(tokenCounts([])), '0 cache tokens, 0 literals, 0 copies');
});
