// What the page says of an unpack that did its work: its summary, the
// warning for a length the unpacker cut, the numbers beside the strip of
// tokens, and the strip's words.
import { bytesText, hex } from './numbers.js';
import { countsText } from './tokens.js';

// The warning, or '' when the length was not cut: `given` the length typed,
// `read` the length the unpacker read, `dataSize` the data it gave.
export function unpackWarning({ lengthCut, given, read, dataSize }, { MAX_BITSTRING_LENGTH }) {
  if (!lengthCut) return '';
  return 'The data may be short: you gave a length of ' + hex(given, 1) + ' (' + bytesText(given) + '), but the unpacker reads ' +
    'at most ' + bytesText(MAX_BITSTRING_LENGTH) + ' (' + hex(MAX_BITSTRING_LENGTH) + ') of a packed block. It read ' +
    bytesText(read) + ' of the block and gave ' + bytesText(dataSize) + ' of data; the rest of the data was not read.';
}

export function unpackSummary({ dataSize, imageName, source, outputName, lengthCut }) {
  return 'Unpacked ' + bytesText(dataSize) + ' from ' + imageName + ' at ' + hex(source, 5) + ' into ' + outputName + '.' +
    (lengthCut ? ' Warning: the length was cut, the data may be short.' : '');
}

// The numbers as [term, value] rows; `counts` the tokens of each kind.
export function unpackNumbers({ dataSize, read, given, lengthCut, counts, milliseconds }) {
  return [
    ['Data', bytesText(dataSize)],
    ['Bitstring', bytesText(read) + (lengthCut ? ' read, of the ' + bytesText(given) + ' given' : '')],
    ['Tokens', countsText(counts)],
    ['Time in this page', milliseconds.toFixed(1) + ' ms'],
  ];
}

// The words that describe the strip of tokens along the data.
export const tokenStripText = (dataSize, counts) => 'Tokens along ' + bytesText(dataSize) + ' of data: ' +
  counts.cache + ' cache tokens, ' + counts.literal + ' literals, ' + counts.copy + ' copies.';
