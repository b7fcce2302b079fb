// The hex view of data: lines of sixteen bytes (or eight, where the panel is
// narrow), offset, bytes and a text column, in ASCII or in Shift-JIS.
import { hexDigits } from './numbers.js';

const printable = (byte) => (byte >= 0x20 && byte < 0x7f ? String.fromCharCode(byte) : '.');

// The text column's cell of each byte: in ASCII a printable character or a
// dot; in Shift-JIS also half-width katakana, and a two-byte character in its
// first byte's cell (the second's is empty), as the browser decodes it.
export function textCells(data, encoding) {
  if (encoding !== 'shift_jis') return Array.from(data, printable);
  const decoder = new TextDecoder('shift_jis', { fatal: true });
  const decoded = (from, to) => {
    try {
      return decoder.decode(data.subarray(from, to));
    } catch {
      return null;
    }
  };
  const cells = new Array(data.length);
  for (let i = 0; i < data.length; ++i) {
    const byte = data[i];
    const lead = (byte >= 0x81 && byte <= 0x9f) || (byte >= 0xe0 && byte <= 0xfc);
    const pair = lead && i + 1 < data.length ? decoded(i, i + 2) : null;
    if (pair !== null && pair.length === 1 && pair !== '\ufffd') {
      cells[i] = pair;
      cells[++i] = '';
    } else if (byte >= 0xa1 && byte <= 0xdf) {
      cells[i] = decoded(i, i + 1) ?? '.';
    } else {
      cells[i] = printable(byte);
    }
  }
  return cells;
}

// The characters of a line of `perRow` bytes: offset, bytes, text column.
export const lineLength = (perRow) => 8 + 2 + perRow * 3 - 1 + 2 + perRow;

// The lines of the bytes from..to (`from` a multiple of `perRow`), with their cells.
export function hexLines(data, cells, from, to, perRow = 16) {
  const lines = [];
  for (let offset = from; offset < to; offset += perRow) {
    const end = Math.min(offset + perRow, to);
    const bytes = Array.from(data.subarray(offset, end), (byte) => hexDigits(byte, 2)).join(' ');
    // A character begun on the row before holds this row's first cell.
    const text = (cells[offset] === '' ? ' ' : '') + cells.slice(offset, end).join('');
    lines.push(hexDigits(offset, 8) + '  ' + bytes.padEnd(perRow * 3 - 1) + '  ' + text);
  }
  return lines.join('\n');
}
