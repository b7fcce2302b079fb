// What to do about a refusal: a sentence for each check that can refuse a
// run, chosen by the name the tool itself gives the check (the run's
// `refusal`), with the numbers of the run.
import { bytesText, hex } from './numbers.js';

// The console text's last line, which is the message of a refusal.
export function lastLine(text) {
  const lines = text.split('\n').filter((line) => line !== '');
  return lines.length ? lines[lines.length - 1] : '';
}

// Kinds of file chosen as an image by mistake, by their names' endings.
const OTHER_KINDS = [
  [/\.(png|jpe?g|gif|bmp|webp)$/i, 'a picture'],
  [/\.(zip|7z|rar|gz|xz)$/i, 'an archive'],
  [/\.(txt|json|html?|md)$/i, 'a text file'],
  [/\.(ips|bps)$/i, 'a patch'],
];

// "The image is 262,144 bytes, but an image must be exactly 262,160 bytes
// (0x40010): this one is 16 bytes short. ..."; a file whose name says it is
// something else (a picture, an archive, a patch) is told so.
export function imageSizeAdvice(size, { IMAGE_SIZE }, name = '') {
  const difference = size - IMAGE_SIZE;
  const kind = OTHER_KINDS.find(([ending]) => ending.test(name))?.[1];
  if (kind) {
    return name + ' is ' + kind + ' (' + bytesText(size) + '), not an image of ' + bytesText(IMAGE_SIZE) + ' (' +
      hex(IMAGE_SIZE, 5) + '): choose the image file itself.';
  }
  return 'The image is ' + bytesText(size) + ', but an image must be exactly ' + bytesText(IMAGE_SIZE) + ' (' +
    hex(IMAGE_SIZE, 5) + '): this one is ' + bytesText(Math.abs(difference)) + (difference < 0 ? ' short' : ' too long') +
    '. Choose the whole image file.';
}

// The room refused: what the other mode would give, when the run tells it.
function doesNotFitAdvice({ result, room, optimal }) {
  const said = 'The packed block is ' + bytesText(result.length) + ', more than the room of ' + bytesText(room) + ' you gave';
  if (optimal) return said + ', packed as small as it goes (-optimal): give more room, or pack less data.';
  const other = result.otherModeLength;
  if (other === undefined) return said + ': give more room, tick "Pack as small as possible", or pack less data.';
  if (other <= room) return said + ': tick "Pack as small as possible": -optimal gives ' + hex(other) + ' bytes, which fits.';
  return said + '; -optimal gives ' + hex(other) + ' bytes (' + bytesText(other) + '), which does not fit either: give more ' +
    'room, or pack less data.';
}

// Per tool, the sentence for each check, given the run's numbers ({
// imageSize, imageName, dest, room, optimal, source, length, result }) and
// the format's ({
// IMAGE_SIZE, MAX_BITSTRING_LENGTH }).
const ADVICE = {
  repacker: {
    inputUnreadable: () => 'The data file could not be read: choose it again.',
    memory: () => 'The data file is too large to pack in this browser: pack a smaller one.',
    outputUnreadable: () => 'The image could not be read: choose it again.',
    imageSize: (run, format) => imageSizeAdvice(run.imageSize, format, run.imageName),
    dest: (run, { IMAGE_SIZE }) => 'Dest: ' + hex(run.dest >>> 0, 1) + ' is no offset inside the image; the image ends at ' +
      hex(IMAGE_SIZE - 1, 5) + '.',
    room: () => 'Room: type the room as a hexadecimal number of bytes, such as 800, or leave the field empty.',
    doesNotFit: doesNotFitAdvice,
    dataLength: (run, { IMAGE_SIZE }) => {
      const length = run.result.length;
      if (length > IMAGE_SIZE) {
        return 'The packed block is ' + bytesText(length) + ' and the whole image only ' + bytesText(IMAGE_SIZE) +
          ': no dest can hold it. Pack less data, or data that packs smaller.';
      }
      // A block may end on the image's last byte: the unpacker reads it there.
      return 'At dest ' + hex(run.dest, 5) + ' the packed block (' + bytesText(length) + ') would run past the end of the image (' +
        bytesText(IMAGE_SIZE) + '). The highest dest that holds it, ending on the image\'s last byte, is ' +
        hex(IMAGE_SIZE - length, 5) + '.';
    },
  },
  unpacker: {
    inputUnreadable: () => 'The image could not be read: choose it again.',
    imageSize: (run, format) => imageSizeAdvice(run.imageSize, format, run.imageName),
    outputUnreadable: () => 'Save the data as: type another name.',
    source: (run, { IMAGE_SIZE }) => 'Source: ' + hex(run.source >>> 0, 1) + ' is not inside the image, whose offsets run from 0 to ' +
      hex(IMAGE_SIZE - 1, 5) + '.',
    dataLength: (run, { IMAGE_SIZE, MAX_BITSTRING_LENGTH }) => {
      const length = Math.min(run.length, MAX_BITSTRING_LENGTH);
      return 'Source and length: ' + hex(run.source, 1) + ' + ' + hex(length, 1) + ' = ' + hex(run.source + length, 1) +
        ' runs past the end of the image: the block may end on its last byte, ' + hex(IMAGE_SIZE - 1, 5) + ', but no later (source + ' +
        'length at most ' + hex(IMAGE_SIZE, 5) + '). Check both against what the repacker printed.';
    },
  },
};

// The sentence for a refused run of `tool` (a run as the tools client gives
// it: { refusal, result, stopped }), with the numbers the page gave it.
export function adviceFor(tool, run, numbers, format) {
  if (run.stopped) return 'The tools stopped unexpectedly (' + run.stopped + '): reload the page and try again.';
  const sentence = Object.hasOwn(ADVICE[tool], run.refusal) ? ADVICE[tool][run.refusal] : null;
  if (sentence) return sentence({ ...numbers, result: run.result }, format);
  return 'The run did not succeed: check the files and the numbers, then try again.';
}
