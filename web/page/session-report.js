// What the table of a session says, as data: the line of the base image and
// the cells of each row, with its state after the last check.
import { bytesText, hex, hexDigits } from './numbers.js';
import { crc32 } from './patch-formats.js';

// "game.rom, 262,160 bytes, CRC32 1234ABCD, SHA-1 ..." (the SHA-1 when known).
export function baseLine(base, sha1) {
  return 'Base image: ' + base.name + ', ' + bytesText(base.bytes.length) + ', CRC32 ' + hexDigits(crc32(base.bytes), 8) +
    (sha1 ? ', SHA-1 ' + sha1 : '') + '.';
}

// The state of a row in words, from its check (see checkRows); the packs
// are called by their number in the table, 1 for the first.
export function stateText(state, rows) {
  if (!state) return 'not checked';
  if (state.kind === 'passed' || state.kind === 'empty') return 'intact';
  if (state.kind === 'partial') return 'intact as far as the unpacker reads';
  return state.damagedBy >= 0 ? 'damaged by pack ' + (state.damagedBy + 1) + ' (' + rows[state.damagedBy].dataName + ')' : 'damaged';
}

// The cells of a row, in the order of the table's columns (the actions
// come after the state).
export function rowCells(rows, index, state) {
  const row = rows[index];
  const flags = [row.zero && '-0', row.optimal && '-optimal'].filter(Boolean).join(' ');
  return [
    String(index + 1),
    row.dataName,
    hex(row.dest, 5),
    hex(row.length),
    stateText(state, rows),
    row.data.length.toLocaleString('en'),
    row.room === null ? '' : hex(row.room, 1),
    flags,
    hex(row.cacheValue, 2),
    row.time.slice(11, 19),
  ];
}

// The SHA-1 of the bytes in hexadecimal, by the browser's (or Node's) crypto.
export async function sha1Hex(bytes) {
  const digest = new Uint8Array(await crypto.subtle.digest('SHA-1', bytes));
  return Array.from(digest, (byte) => hexDigits(byte, 2)).join('');
}
