// Check: what the page says of a block just packed, unpacked again from the
// patched image and compared with the data file.
import { lastLine } from './advice.js';
import { bytesText, hex } from './numbers.js';

// The first position at which two arrays differ, or the shorter one's length.
export function commonPrefix(a, b) {
  const end = Math.min(a.length, b.length);
  let i = 0;
  while (i < end && a[i] === b[i]) ++i;
  return i;
}

// The sentence, from the unpacker's run (`run`, with the data it gave back,
// `back`, or none), the data packed, its name, and where the block is and
// how long; the sentence of a failure starts "Check failed".
export const checkSentence = (facts, tools) => checkOutcome(facts, tools).sentence;

// The same, with the kind of outcome: { kind, sentence }, the kind passed,
// empty (empty data comes back as one byte 00), partial (the unpacker read
// what it reads of a longer block, and that much is right) or failed.
export function checkOutcome({ run, back, data, dataName, start, length }, { MAX_BITSTRING_LENGTH }) {
  const whole = data.length;
  const outcome = (kind, sentence) => ({ kind, sentence });
  if (run.status !== 0 || !back) {
    return outcome('failed', 'Check failed: the unpacker refused to read the block (' + (lastLine(run.stdout) || run.stopped) + ').');
  }
  const same = commonPrefix(back, data);
  if (same === whole && back.length === whole) {
    return outcome('passed', 'Check passed: the block at ' + hex(start, 5) + ' unpacks to all ' + bytesText(whole) + ' of ' +
      dataName + ', byte for byte.');
  }
  if (whole === 0 && back.length === 1 && back[0] === 0) {
    // The one block that cannot come back as itself: no bitstring decodes to nothing.
    return outcome('empty', 'Check: ' + dataName + ' is empty, and the block at ' + hex(start, 5) + ' unpacks to one byte, 00. ' +
      'Empty data packs as the bitstring 00 FF, and the unpacker reads the first fill bit of its FF as a cache token of the ' +
      'cache value 00.');
  }
  if (same === back.length && length > MAX_BITSTRING_LENGTH) {
    return outcome('partial', 'Check failed: only ' + back.length.toLocaleString('en') + ' of the ' + bytesText(whole) + ' of ' +
      dataName + ' come back, because the unpacker reads at most ' + bytesText(MAX_BITSTRING_LENGTH) +
      ' of a block and this one is ' + bytesText(length) + '.');
  }
  return outcome('failed', 'Check failed: the unpacked data differs from ' + dataName + ' from byte ' + same.toLocaleString('en') +
    ' (' + hex(same, 1) + ') on; it has ' + bytesText(back.length) + ', the data file ' + bytesText(whole) + '.');
}
