// How the page writes numbers: in hexadecimal as the console tools print
// them, byte counts in words, and values in both bases.

// A value's hexadecimal digits, capitals, at least `digits` of them: "1A000".
export const hexDigits = (value, digits = 1) => value.toString(16).toUpperCase().padStart(digits, '0');

// "0x1A000"; four digits at least unless told otherwise, as the tools print lengths.
export const hex = (value, digits = 4) => '0x' + hexDigits(value, digits);

// "1 byte", "8,192 bytes".
export const bytesText = (count) => count.toLocaleString('en') + (count === 1 ? ' byte' : ' bytes');

// A value as hex and decimal: "0x1A000 = 106,496".
export const bothBases = (value) => hex(value, 1) + ' = ' + value.toLocaleString('en');
