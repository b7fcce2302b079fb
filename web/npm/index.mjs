// The package's entry: the format library's functions (see index.d.ts).
export {
  init, pack, unpack, verify, version, BitstringError,
  OK, ERROR_ARGUMENT, ERROR_CAPACITY, ERROR_LENGTH, ERROR_MISMATCH, ERROR_MEMORY, ERROR_INTERNAL, ERROR_TOO_LARGE,
} from './bitstring-tools.mjs';
