// The package's entry for require(): the format library's functions (see index.d.ts).
'use strict';
const {
  init, pack, unpack, verify, version, BitstringError,
  OK, ERROR_ARGUMENT, ERROR_CAPACITY, ERROR_LENGTH, ERROR_MISMATCH, ERROR_MEMORY, ERROR_INTERNAL, ERROR_TOO_LARGE,
} = require('./bitstring-tools.cjs');
module.exports = {
  init, pack, unpack, verify, version, BitstringError,
  OK, ERROR_ARGUMENT, ERROR_CAPACITY, ERROR_LENGTH, ERROR_MISMATCH, ERROR_MEMORY, ERROR_INTERNAL, ERROR_TOO_LARGE,
};
