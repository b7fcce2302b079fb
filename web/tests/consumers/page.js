// A page's script as a user writes it, importing the package by its names;
// it is bundled with the package, once as an ES module and once as an IIFE
// (a classic script).  runInPage(tool, argv, files) makes one run of a console
// tool and gives its text, status and files; packInPage(data, options) packs
// with the library; both as arrays of bytes, for the test that drives the page.
import { init, pack, unpack } from 'bitstring-tools';
import createBitstringTools from 'bitstring-tools/cli';

const mapValues = (object, change) =>
  Object.fromEntries(Object.entries(object).map(([name, value]) => [name, change(value)]));

Promise.all([createBitstringTools(), init()]).then(([tools]) => {
  window.runInPage = (tool, argv, files) => {
    const run = tools.runTool(tool, argv, mapValues(files, (bytes) => Uint8Array.from(bytes)));
    return { stdout: run.stdout, status: run.status, files: mapValues(run.files, (bytes) => Array.from(bytes)) };
  };
  window.packInPage = (data, options) => {
    const { bitstring, cacheValue, cacheCount } = pack(Uint8Array.from(data), options);
    return { bitstring: Array.from(bitstring), cacheValue, cacheCount, unpacked: Array.from(unpack(bitstring)) };
  };
  document.querySelector('#state').textContent = 'ready';
}, (error) => {
  document.querySelector('#state').textContent = 'failed: ' + error;
});
