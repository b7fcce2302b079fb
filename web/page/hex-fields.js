// What an offset or a length typed on the page reads as.  The page takes a
// clean hexadecimal number, written as people write one, and gives the
// console tool its digits; whether the tool reads those digits as the
// number typed is the tool's own scan (parseHex) to say, not a rule kept
// here.
import { bothBases } from './numbers.js';

// Full-width digits, letters and spaces (as a Japanese input method types
// them) in their ASCII forms.
export function asciiForm(text) {
  return text.replace(/[\uFF01-\uFF5E]/g, (c) => String.fromCharCode(c.charCodeAt(0) - 0xfee0)).replace(/\u3000/g, ' ');
}

// What a character that stops a number is, in words, with a hint for the
// usual slips.
function stopText(character) {
  const name = character === ' ' ? 'a space' : '"' + character + '"';
  if (/[oO]/.test(character)) return name + ' (the letter O, not the digit 0)';
  if (/[lI]/.test(character)) return name + ' (a letter, not the digit 1)';
  if (/[ ,._']/.test(character)) return name + ' (no separators between the digits)';
  if (/[-+]/.test(character)) return name + ' (no sign)';
  return name;
}

// What the console tool would read of a text that is no clean number.
function toolReading(typed, scan) {
  if (!scan.converted) return 'the console tool would find no number in it';
  if (scan.value < 0 || /^\s*-/.test(typed)) return 'the console tool would read it as a negative number';
  return 'the console tool would read only ' + bothBases(scan.value);
}

// Reads a hexadecimal field: { empty } when nothing is typed, { value, word }
// for a clean number (word: the argument the console tool is given), or
// { message } saying what was typed, what the console tool would have read,
// and why it is refused.  Full-width forms, a 0x in front and an h behind
// are fine.  `scanHex` is the tools' scan of a text, as parseHex gives it
// (or a promise of it).
export async function readHexField(label, typed, scanHex) {
  const text = asciiForm(typed).trim();
  if (text === '') return { empty: true };
  const clean = /^(?:0[xX])?([0-9A-Fa-f]+)[hH]?$/.exec(text);
  if (clean) {
    const word = clean[1];
    const scan = await scanHex(word);
    // Past 32 bits the tool keeps only the low ones: it reads another number.
    const value = scan.value >>> 0;
    if (parseInt(word, 16) === value) return { value, word };
    return { message: label + ': "' + typed + '" has more than eight hexadecimal digits, more than any offset or length.' };
  }
  const scan = await scanHex(typed);
  const reading = toolReading(typed, scan);
  const digitsFrom = /^0[xX]/.test(text) ? 2 : 0;
  const stop = text.slice(digitsFrom).search(/[^0-9A-Fa-f]/) + digitsFrom;
  // Where the tool stops: nowhere it matters for a negative number, which it
  // reads whole, and before the x of a 0x that no digit follows (it reads the 0).
  const where = /negative/.test(reading) ? '' :
    digitsFrom === 2 && !/^[0-9A-Fa-f]/.test(text.slice(2)) ? ', the 0 of a "0x" that no digit follows' : ', stopping at ' + stopText(text[stop]);
  return {
    message: label + ': "' + typed + '" is not a hexadecimal number; ' + reading + where +
      '. Type only the digits 0–9 and the letters A–F, such as 1A000.',
  };
}
