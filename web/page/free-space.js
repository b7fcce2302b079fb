// The bytes around a pack, as the hex view of the pack shows them before and
// after it: rows of sixteen around the block, with the runs of free space
// (0xFF or 0x00 bytes, as an image's unused parts are filled) marked, and the
// room from dest to the end of the run of free space it starts, to offer
// as -max=.
import { hexDigits } from './numbers.js';

// The shortest run of one byte taken for free space.
export const FREE_RUN_FROM = 8;
const ROW = 16;
const isFreeByte = (byte) => byte === 0xff || byte === 0x00;

// The free bytes from `offset` on: { value, start, end } of the run of 0xFF
// or 0x00 there, or null when the byte at `offset` is used (or past the end).
export function freeRunAt(image, offset) {
  if (offset >= image.length || !isFreeByte(image[offset])) return null;
  let end = offset;
  while (end < image.length && image[end] === image[offset]) ++end;
  return { value: image[offset], start: offset, end };
}

// The rows to show around start..end: from the row before the block's first
// to the row after its last, at most `most` rows (the block's start kept).
export function rowsAround(start, end, size, most = 12) {
  const from = Math.max(0, Math.floor(start / ROW) * ROW - ROW);
  const to = Math.min(size, Math.ceil(end / ROW) * ROW + ROW, from + most * ROW);
  return { from, to };
}

// Where a row's bytes are free: for each byte of from..to, whether it lies in
// a run of one free value at least FREE_RUN_FROM long (the runs are measured
// across the rows' ends).
function freeMarks(image, from, to) {
  const marks = new Array(to - from).fill(false);
  let i = from;
  while (i < to) {
    if (!isFreeByte(image[i])) {
      ++i;
      continue;
    }
    let runStart = i;
    while (runStart > 0 && image[runStart - 1] === image[i]) --runStart;
    let runEnd = i;
    while (runEnd < image.length && image[runEnd] === image[i]) ++runEnd;
    if (runEnd - runStart >= FREE_RUN_FROM) for (let j = i; j < Math.min(runEnd, to); ++j) marks[j - from] = true;
    i = runEnd;
  }
  return marks;
}

// The rows of from..to as segments { text, free }: the offset, then the
// bytes, a free run's bytes in segments of their own.
export function markedRows(image, from, to) {
  const marks = freeMarks(image, from, to);
  const rows = [];
  for (let offset = from; offset < to; offset += ROW) {
    const segments = [{ text: hexDigits(offset, 5) + ' ', free: false }];
    for (let i = offset; i < Math.min(offset + ROW, to); ++i) {
      const free = marks[i - from];
      const text = ' ' + hexDigits(image[i], 2);
      const last = segments[segments.length - 1];
      if (segments.length > 1 && last.free === free) last.text += text;
      else segments.push({ text, free });
    }
    rows.push(segments);
  }
  return rows;
}
