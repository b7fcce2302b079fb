// runTool(tool, argv, files): one run of either tool, as its program makes
// it, in a fresh working directory of the module's in-memory file system.
//   tool   "repacker" or "unpacker"
//   argv   the whole argument list; argv[0] is the invocation name
//   files  { name: Uint8Array }: the regular files the directory starts with
// Returns { stdout, status, files }: the text the program printed, its exit
// status, and every regular file in the directory afterwards, by name.  The
// directory is removed again: nothing of one run is there for the next.
//
// This file goes into the module's factory ahead of its runtime, so that the
// standard streams below are in place when the runtime makes them.

// The bytes the run now going on writes to stdout and stderr; stdin is empty.
var runOutput = { stdout: [], stderr: [] };
Module['stdin'] = function () { return null; };
Module['stdout'] = function (byte) { runOutput.stdout.push(byte); };
Module['stderr'] = function (byte) { runOutput.stderr.push(byte); };

var RUN_DIRECTORY = '/run';
var TOOLS = ['repacker', 'unpacker'];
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

// Removes the run's directory and everything in it.
function removeTree(path) {
  FS.readdir(path).forEach(function (name) {
    if (name === '.' || name === '..') return;
    var entry = path + '/' + name;
    if (FS.isDir(FS.lstat(entry).mode)) removeTree(entry);
    else FS.unlink(entry);
  });
  FS.rmdir(path);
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

Module['runTool'] = function (tool, argv, files) {
  if (runBroken) throw new Error('runTool: the module stopped in an earlier run (' + runBroken + ')');
  if (TOOLS.indexOf(tool) < 0) throw new TypeError('runTool: the tool is "repacker" or "unpacker"');
  if (!Array.isArray(argv) || !argv.every(function (word) { return typeof word === 'string'; })) {
    throw new TypeError('runTool: argv is a list of texts');
  }
  var given = Object.entries(files || {}).map(function (entry) {
    checkFileName(entry[0]);
    return [entry[0], copyOfBytes(entry[0], entry[1])];
  });

  if (FS.analyzePath(RUN_DIRECTORY).exists) removeTree(RUN_DIRECTORY);
  FS.mkdir(RUN_DIRECTORY);
  FS.chdir(RUN_DIRECTORY);
  runOutput = { stdout: [], stderr: [] };
  var allocated = [];
  try {
    given.forEach(function (entry) { FS.writeFile(entry[0], entry[1]); });
    var toolName = cStrings([tool], allocated);
    var status;
    try {
      status = _run_tool(HEAP32[toolName >> 2], argv.length, cStrings(argv, allocated));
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
    };
  } finally {
    if (!runBroken) {
      allocated.forEach(function (address) { _free(address); });
      FS.chdir('/');
      removeTree(RUN_DIRECTORY);
    }
    runOutput = { stdout: [], stderr: [] };
  }
};
