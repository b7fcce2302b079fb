// A page's script as a user writes it, importing the package by its name; it
// is bundled with the package.  runInPage(tool, argv, files) makes one run and
// gives its text, status and files (as arrays of bytes, for the test that
// drives the page).
import createBitstringTools from 'bitstring-tools';

const tools = await createBitstringTools();
const mapValues = (object, change) =>
  Object.fromEntries(Object.entries(object).map(([name, value]) => [name, change(value)]));
window.runInPage = (tool, argv, files) => {
  const run = tools.runTool(tool, argv, mapValues(files, (bytes) => Uint8Array.from(bytes)));
  return { stdout: run.stdout, status: run.status, files: mapValues(run.files, (bytes) => Array.from(bytes)) };
};
document.querySelector('#state').textContent = 'ready';
