// What the page says and draws of a pack that did its work: its summary,
// the warning for a block too long to unpack whole, the numbers beside the
// map of the image, and the map's bands and stretch.  A block is { start,
// end, name }: the bytes start..end - 1 of the image.
import { bytesText, hex } from './numbers.js';
import { changedCount } from './patches.js';

// The warning, or '' for a block the unpacker reads whole.
export function packWarning(length, { MAX_BITSTRING_LENGTH }) {
  if (length <= MAX_BITSTRING_LENGTH) return '';
  return 'Too long to unpack whole: this packed block is ' + bytesText(length) + ' (' + hex(length) +
    '), but the unpacker reads at most ' + bytesText(MAX_BITSTRING_LENGTH) + ' (' + hex(MAX_BITSTRING_LENGTH) +
    ') of a block, so unpacking it gives back only the start of the data. Pack less data, or set the room to 2000 ' +
    'to have such a pack refused.';
}

// The summary: the block, where it is in the session of packs, the earlier
// blocks it writes over, and the warning in short.
export function packSummary({ dataName, imageName, start, length, blockCount, overlapped }, format) {
  return 'Packed ' + dataName + ' into ' + imageName + ' at ' + hex(start, 5) + ': ' + bytesText(length) + ' (' +
    hex(length) + ')' + (blockCount > 1 ? ', block ' + blockCount + ' of this image' : '') + '.' +
    (overlapped.length ? ' It writes over the block packed before at ' + overlapped.map((block) => hex(block.start, 5)).join(' and ') +
      ' (use "Start again from the file" to pack into the image as it was).' : '') +
    (packWarning(length, format) ? ' Warning: too long to unpack whole.' : '');
}

// The numbers as [term, value] rows.  `room` is the room given or null,
// `otherModeLength` the length in the mode not chosen (when known), `earlier`
// the blocks packed before this one into the image.
export function packNumbers({ cacheValue, cacheCount, dataSize, start, length, room, changedBytes, optimal, otherModeLength,
  earlier, milliseconds }) {
  const rows = [
    ['Cache value', hex(cacheValue, 2) + ' (' + cacheCount + ' entries)'],
    ['Data', bytesText(dataSize)],
    ['Bitstring', hex(start, 5) + ' to ' + hex(start + length - 1, 5) + ', ' + hex(length) + ' (' + bytesText(length) + ')'],
  ];
  if (room !== null) rows.push(['Room', hex(room) + ' (' + bytesText(room) + '), ' + bytesText(room - length) + ' left']);
  rows.push(['Bytes changed', changedBytes.toLocaleString('en')]);
  if (otherModeLength !== undefined) {
    const defaultLength = optimal ? otherModeLength : length;
    const optimalLength = optimal ? length : otherModeLength;
    const saving = defaultLength - optimalLength;
    rows.push(['Default mode', bytesText(defaultLength)]);
    rows.push(['-optimal', bytesText(optimalLength) + ', ' + bytesText(saving) + ' smaller' +
      (defaultLength > 0 ? ' (' + ((100 * saving) / defaultLength).toFixed(1) + ' %)' : '')]);
  }
  if (earlier.length) {
    rows.push(['Packed before', earlier.map((block) => hex(block.start, 5) + ' to ' + hex(block.end - 1, 5) + ' (' + block.name + ')').join(', ')]);
  }
  rows.push(['Time in this page', milliseconds.toFixed(1) + ' ms']);
  return rows;
}

// The map: its bands ([start, end, colour, part], as drawStrip takes them),
// the stretch of the image around the block that the second strip shows
// (zoomFrom..zoomTo), and the words that describe both.
export function packMap({ start, length, room, changed, earlier }, { IMAGE_SIZE }) {
  const roomEnd = room !== null ? start + room : start;
  const bands = [
    ...earlier.map((block) => [block.start, block.end, 'earlier', 'whole']),
    [start, Math.min(IMAGE_SIZE, roomEnd), 'room', 'whole'],
    [start, start + length, 'bitstring', 'whole'],
    ...changed.map(([a, b]) => [a, b, 'changed', 'bottom']),
  ];
  const span = Math.max(roomEnd, start + length) - start;
  const margin = Math.max(16, Math.ceil(span / 8));
  return {
    bands,
    zoomFrom: Math.max(0, start - margin),
    zoomTo: Math.min(IMAGE_SIZE, start + span + margin),
    description: 'Bitstring at ' + hex(start, 5) + ', ' + bytesText(length) +
      (room !== null ? ', in a room of ' + bytesText(room) : '') + '; ' + changedCount(changed) + ' bytes changed' +
      (earlier.length ? '; ' + earlier.length + ' blocks packed before it' : '') + '.',
  };
}
