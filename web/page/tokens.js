// The unpacker's tokens as the page lists and counts them.
import { hexDigits } from './numbers.js';

export const KINDS = ['cache', 'literal', 'copy'];
const KIND_NAMES = { cache: 'cache token', literal: 'literal', copy: 'copy' };
const KIND_NAMES_PLURAL = { cache: 'cache tokens', literal: 'literals', copy: 'copies' };

// A kind of token in words, one of it or `count` of it: "copy", "3 copies".
export const kindName = (kind) => KIND_NAMES[kind];
const countOf = (kind, count) => count + ' ' + (count === 1 ? KIND_NAMES : KIND_NAMES_PLURAL)[kind];

// A token's position as debug.txt's first column has it: "$001F".
export const positionText = (token) => '$' + hexDigits(token.position, 4);

// A token's values as the table shows them, in hexadecimal as debug.txt has them.
export function tokenValues(token) {
  return token.kind === 'copy'
    ? 'slot 0x' + hexDigits(token.slot, 2) + ', length 0x' + hexDigits(token.length, 2) + ': ' +
      token.deltas.map((delta) => hexDigits(delta, 2)).join(' ')
    : 'delta 0x' + hexDigits(token.value, 2);
}

// The tokens of one kind, or all of them for "all".
export const tokensOfKind = (tokens, kind) => (kind === 'all' ? tokens : tokens.filter((token) => token.kind === kind));

// How many tokens there are of each kind: { cache, literal, copy }.
export function tokenCounts(tokens) {
  const counts = { cache: 0, literal: 0, copy: 0 };
  for (const token of tokens) counts[token.kind] += 1;
  return counts;
}

// The counts in words: "12 cache tokens, 1 literal, 40 copies".
export const countsText = (counts) => KINDS.map((kind) => countOf(kind, counts[kind])).join(', ');
