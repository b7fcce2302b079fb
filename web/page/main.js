// The page's entry: starts the tools in their Web Worker, then the two
// panels, the session, the remembered settings and the parts of the page
// that serve both panels.  The build (web/build-page.mjs) puts this script
// and the modules it imports into one inline script of the page, with the
// worker's script (the tools' module and tools-worker.js) as a string in
// it.  What the page shows of a run comes from the run's result as data
// (runTool's `result` and `refusal`), and the format's numbers from the
// tools: the page reads no console text for them.
import { WORKER_SOURCE } from 'bitstring-tools/worker-source';
import { acceptDrops, byId } from './dom.js';
import { PackPanel } from './pack-panel.js';
import { SessionTable } from './session-table.js';
import { openSessionStore } from './session-store.js';
import { SettingsForm } from './settings-form.js';
import { openStore } from './store.js';
import { startScriptWorker, workerToolsClient } from './tools-client.js';
import { UnpackPanel } from './unpack-panel.js';

const REMEMBERED = ['pack-dest', 'pack-room', 'pack-zero', 'pack-optimal', 'pack-debug', 'unpack-source', 'unpack-length'];

async function startPage(tools) {
  const store = openStore(() => window.localStorage);
  const settings = new SettingsForm(store.record('settings'), REMEMBERED);
  const remember = () => settings.remember();
  const unpack = new UnpackPanel({ tools, remember, packedBlock: () => pack.packedBlock() });
  const openInUnpack = (block) => {
    unpack.take(block);
    byId('unpack-run').focus();
  };
  const session = new SessionTable({
    tools,
    store: openSessionStore(),
    onOpenInUnpack: openInUnpack,
    announce: (text) => pack.view.announce(text),
  });
  const pack = new PackPanel({
    tools,
    remember,
    session,
    onSessionChange: (blocks) => unpack.showUsePacked(blocks),
    onOpenInUnpack: openInUnpack,
  });
  const numberFields = [...pack.numberFields(), ...unpack.numberFields()];

  byId('forget-settings').addEventListener('click', () => {
    settings.forget();
    for (const field of numberFields) field.read();
    pack.view.markStale();
    unpack.view.markStale();
    byId('forget-status').textContent = 'Forgotten, and the fields emptied.';
  });
  const redraw = () => {
    pack.redraw();
    unpack.redraw();
  };
  window.addEventListener('resize', redraw);
  matchMedia('(prefers-color-scheme: dark)').addEventListener('change', redraw);

  settings.restore();
  await Promise.all(numberFields.map((field) => field.read()));
  await session.resume();
  unpack.showSaveName();
}

for (const zone of document.querySelectorAll('.drop')) acceptDrops(zone);
let tools = null;
try {
  tools = await workerToolsClient(startScriptWorker(WORKER_SOURCE));
} catch (error) {
  byId('loading').textContent = 'The tools could not be started in this browser (' + error + ').';
}
for (const id of ['pack-run', 'unpack-run']) byId(id).disabled = tools === null;
for (const label of document.querySelectorAll('.image-size')) {
  label.textContent = tools ? ' (' + tools.IMAGE_SIZE.toLocaleString('en') + ' bytes)' : '';
}
if (tools) {
  await startPage(tools);
  byId('loading').textContent = 'Ready.';
}
