// What the page says of a file the moment it is chosen, before anything
// reads it: an image of the wrong size, and data larger than the page packs.
import { imageSizeAdvice } from './advice.js';
import { bytesText } from './numbers.js';

// The most data the page packs: 16 MiB.
export const MAX_DATA_SIZE = 16 * 1024 * 1024;

// The note on a data file of `size` bytes: '' when it may be packed.
export function dataSizeNote(size) {
  if (size <= MAX_DATA_SIZE) return '';
  return 'This file is ' + bytesText(size) + ', more than the 16 MiB (' + bytesText(MAX_DATA_SIZE) +
    ') the page packs: it is not read. Choose a smaller data file.';
}

// The note on an image of `size` bytes by this name: '' when it has the image's size.
export const imageSizeNote = (size, tools, name) => (size === tools.IMAGE_SIZE ? '' : imageSizeAdvice(size, tools, name));
