// runTool(tool, argv, files, options): one run of either tool, as its
// program makes it, in a fresh working directory of the module's in-memory
// file system.
//   tool     "repacker" or "unpacker"
//   argv     the whole argument list; argv[0] is the invocation name
//   files    { name: Uint8Array }: the regular files the directory starts with
//   options  { otherMode: true }: the repacker also reports the bitstring's
//            length with -optimal toggled (optional)
// Returns { stdout, stderr, status, files, result, refusal }: the text the
// program printed (on each stream), its exit status, every regular file in
// the directory afterwards, by name, what the run found, as data from the
// program itself (see runResult), and the name of the check that refused the
// run (null when none did: cli.d.ts lists the names).
// The directory is emptied again: nothing of one run is there for the next.
// Only the run's directory can take a new file: a name outside it (absolute,
// or with `..`) is refused as a name in a missing folder is, so no file of
// one run stays in the module for another.
//
// Beside it: IMAGE_SIZE and MAX_BITSTRING_LENGTH, the format's, and
// parseHex(text), the tools' own scan of a hexadecimal argument.
//
// This file goes into the module's factory ahead of its runtime, so that the
// standard streams below are in place when the runtime makes them.

// The bytes the run now going on writes to stdout and stderr; stdin is empty.
var runOutput = { stdout: [], stderr: [] };
Module['stdin'] = function () { return null; };
Module['stdout'] = function (byte) { runOutput.stdout.push(byte); };
Module['stderr'] = function (byte) { runOutput.stderr.push(byte); };

var RUN_DIRECTORY = '/run';
// The entry of each tool (web/entry.cpp), on the argument count, the C array
// of the arguments and whether the other mode's length is wanted.
var TOOL_ENTRIES = {
  repacker: function (count, argv, otherModeWanted) { return _run_repacker_reporting(count, argv, otherModeWanted); },
  unpacker: function (count, argv) { return _run_unpacker_reporting(count, argv); },
};
// Set when a run ended inside the module (a trap or an abort): its state is
// then unknown, and no further run is made with it.
var runBroken = null;

function checkFileName(name) {
  if (name === '' || name === '.' || name === '..' || /[\/\0]/.test(name)) {
    throw new TypeError('runTool: "' + name + '" is no plain file name');
  }
}

// A copy of the caller's bytes: the file system keeps the array it is given
// and writes into it, and the caller's own must stay as they were.
function copyOfBytes(name, content) {
  if (ArrayBuffer.isView(content)) {
    return new Uint8Array(content.buffer, content.byteOffset, content.byteLength).slice();
  }
  if (content instanceof ArrayBuffer) return new Uint8Array(content.slice(0));
  throw new TypeError('runTool: the content of "' + name + '" is no Uint8Array or ArrayBuffer');
}

// Removes everything inside a directory, and with `andItself` the directory.
function removeTree(path, andItself) {
  FS.readdir(path).forEach(function (name) {
    if (name === '.' || name === '..') return;
    var entry = path + '/' + name;
    if (FS.isDir(FS.lstat(entry).mode)) removeTree(entry, true);
    else FS.unlink(entry);
  });
  if (andItself) FS.rmdir(path);
}

// Makes the run's directory, and every other directory of the module's file
// system read-only, so that a tool can create a file nowhere else: opening
// /tmp/x or ../x for writing then fails as in a folder that is not there.
function confineRunsToTheirDirectory() {
  FS.mkdir(RUN_DIRECTORY);
  (function readOnly(path) {
    FS.readdir(path).forEach(function (name) {
      var entry = (path === '/' ? '' : path) + '/' + name;
      // /proc/self/fd lists the open streams: no place for a file.
      if (name === '.' || name === '..' || entry === RUN_DIRECTORY || entry === '/proc/self/fd') return;
      if (FS.isDir(FS.lstat(entry).mode)) readOnly(entry);
    });
    FS.chmod(path, 0x16d);  // r-xr-xr-x
  })('/');
  FS.chdir(RUN_DIRECTORY);
}

function regularFiles(path) {
  var files = {};
  FS.readdir(path).forEach(function (name) {
    var entry = path + '/' + name;
    if (name !== '.' && name !== '..' && FS.isFile(FS.lstat(entry).mode)) files[name] = FS.readFile(entry);
  });
  return files;
}

// The arguments as the C array the entry takes: NUL-terminated UTF-8 texts
// and the array of their addresses, all from the module's heap.
function cStrings(texts, allocated) {
  var encoder = new TextEncoder();
  var array = _malloc(4 * Math.max(texts.length, 1));
  allocated.push(array);
  texts.forEach(function (text, i) {
    var bytes = encoder.encode(text);
    var address = _malloc(bytes.length + 1);
    allocated.push(address);
    HEAPU8.set(bytes, address);
    HEAPU8[address + bytes.length] = 0;
    HEAP32[(array >> 2) + i] = address;
  });
  return array;
}

// The text of a NUL-terminated UTF-8 string on the module's heap.
function textAt(address) {
  return new TextDecoder().decode(HEAPU8.subarray(address, HEAPU8.indexOf(0, address)));
}

// The kinds of token by the numbers the entry gives them (the order of
// bitstring::TokenKind).
var TOKEN_KINDS = ['cache', 'literal', 'copy'];

// The tokens the unpacker decoded, in order, from the entry's table: a cache
// token or a literal with its delta as value, a copy with its slot and deltas.
function runTokens() {
  var count = _run_token_count();
  var table = HEAP32.subarray(_run_tokens() >> 2, (_run_tokens() >> 2) + 4 * count);
  var deltas = HEAPU8.subarray(_run_deltas());
  var tokens = new Array(count);
  for (var i = 0; i < count; ++i) {
    var position = table[4 * i];
    var kind = TOKEN_KINDS[table[4 * i + 1]];
    var length = table[4 * i + 3];
    tokens[i] = kind === 'copy'
      ? { position: position, kind: kind, length: length, slot: table[4 * i + 2],
          deltas: Array.from(deltas.subarray(position, position + length)) }
      : { position: position, kind: kind, length: length, value: deltas[position] };
  }
  return tokens;
}

// What the run found, as the program reported it (each field once the run
// has come to it, so a refused run has those it printed before stopping):
//   repacker  dest, cacheValue, cacheCount, length; otherModeLength when
//             asked for; changed: { start, end }, the bytes written, once the
//             image holds the bitstring
//   unpacker  source, length (after its cut), lengthCut; with them tokens,
//             [{ position, kind, length, value | slot and deltas }]
function runResult(tool) {
  var result = JSON.parse(textAt(_run_numbers()));
  if (tool === 'unpacker' && result.source !== undefined) result.tokens = runTokens();
  return result;
}

Module['runTool'] = function (tool, argv, files, options) {
  if (runBroken) throw new Error('runTool: the module stopped in an earlier run (' + runBroken + ')');
  if (!Object.prototype.hasOwnProperty.call(TOOL_ENTRIES, tool)) throw new TypeError('runTool: the tool is "repacker" or "unpacker"');
  if (!Array.isArray(argv) || !argv.every(function (word) { return typeof word === 'string'; })) {
    throw new TypeError('runTool: argv is a list of texts');
  }
  if (options !== undefined && (options === null || typeof options !== 'object')) {
    throw new TypeError('runTool: the options are an object');
  }
  var otherModeWanted = Boolean(options && options.otherMode);
  var given = Object.entries(files || {}).map(function (entry) {
    checkFileName(entry[0]);
    return [entry[0], copyOfBytes(entry[0], entry[1])];
  });

  removeTree(RUN_DIRECTORY, false);
  FS.chdir(RUN_DIRECTORY);
  runOutput = { stdout: [], stderr: [] };
  var allocated = [];
  try {
    given.forEach(function (entry) { FS.writeFile(entry[0], entry[1]); });
    var status;
    try {
      status = TOOL_ENTRIES[tool](argv.length, cStrings(argv, allocated), otherModeWanted ? 1 : 0);
    } catch (error) {
      runBroken = String(error);
      throw error;
    }
    var decoder = new TextDecoder();
    return {
      stdout: decoder.decode(new Uint8Array(runOutput.stdout)),
      stderr: decoder.decode(new Uint8Array(runOutput.stderr)),
      status: status,
      files: regularFiles(RUN_DIRECTORY),
      result: runResult(tool),
      refusal: textAt(_run_refusal()) || null,
    };
  } finally {
    if (!runBroken) {
      allocated.forEach(function (address) { _free(address); });
      removeTree(RUN_DIRECTORY, false);
    }
    runOutput = { stdout: [], stderr: [] };
  }
};

// The tools' scan of a hexadecimal argument ("%x": white space, a sign, 0x,
// digits up to the first other character): { converted, significantDigits,
// value, validOffset }, value the 32-bit result and validOffset whether the
// tools take it as an offset or a length.
Module['parseHex'] = function (text) {
  if (typeof text !== 'string') throw new TypeError('parseHex: the text is a string');
  var bytes = new TextEncoder().encode(text);
  var address = _malloc(Math.max(bytes.length, 1));
  var scan = _malloc(16);
  try {
    HEAPU8.set(bytes, address);
    _scan_hex_text(address, bytes.length, scan);
    var fields = HEAP32.subarray(scan >> 2, (scan >> 2) + 4);
    return { converted: fields[0] === 1, significantDigits: fields[1], value: fields[2], validOffset: fields[3] === 1 };
  } finally {
    _free(address);
    _free(scan);
  }
};

// The file system's rename over an existing file leaves the file it replaces
// in its table of names, where later lookups of that name in the directory
// still find it: a file the next run is given by that name was then written
// into the replaced one, which no listing shows, and the run's files came
// back without it.  The replaced file leaves the table here.
function renameDroppingTheReplaced() {
  function entry(path) {
    try {
      return FS.lookupNode(FS.lookupPath(path, { parent: true }).node, PATH.basename(path));
    } catch (error) {
      return null;  // no such entry
    }
  }
  var rename = FS.rename;
  FS.rename = function (oldPath, newPath) {
    var moved = entry(oldPath);
    var replaced = entry(newPath);
    rename(oldPath, newPath);
    if (replaced !== null && replaced !== moved) FS.hashRemoveNode(replaced);
  };
}

// Once the module runs: its file system set up for the runs (renames that
// drop the file replaced, runs kept in their directory), and the format's
// constants from the library.
Module['postRun'] = [].concat(Module['postRun'] || [], function () {
  renameDroppingTheReplaced();
  confineRunsToTheirDirectory();
  Module['IMAGE_SIZE'] = _image_size();
  Module['MAX_BITSTRING_LENGTH'] = _max_bitstring_length();
});
