// The session of the pack panel and its table: the base image, a row per
// pack with Check, Unpack and Remove, every row checked again after each
// change, the image and the exports always to download while there are
// rows, the session kept in this browser (IndexedDB) and resumed on the next
// visit, and a warning before the tab closes on changes not yet saved.
import { byId, chosenFile, download, showText } from './dom.js';
import { hex, hexDigits } from './numbers.js';
import { patchedName } from './names.js';
import { bpsPatch, ipsPatch } from './patch-formats.js';
import { baseLine, rowCells, sha1Hex } from './session-report.js';
import { readManifest, sessionManifest, sessionScript } from './session-exports.js';
import { checkRow, checkRows, inBlock, nextDest, replay } from './session.js';

const STATE_COLUMN = 4;  // the actions follow it

const sameBytes = (a, b) => a.length === b.length && a.every((byte, i) => byte === b[i]);

// A name with its extension replaced: ("game.rom", ".ips") gives "game.ips".
const withExtension = (name, extension) => name.replace(/\.[^.]*$/, '') + extension;

export class SessionTable {
  // `tools` is the tools client, `store` the session store
  // (openSessionStore), `onOpenInUnpack(block)` opens a block in Unpack,
  // `announce(text)` says a text in the pack panel's live region.
  constructor({ tools, store, onOpenInUnpack, announce }) {
    this.tools = tools;
    this.store = store;
    this.announce = announce;
    this.onChange = () => {};   // after every change
    this.onResume = () => {};   // after a session comes back
    this.base = null;
    this.rows = [];
    this.image = null;
    this.states = [];
    this.saved = true;   // the image, or an export, saved since the last change
    this.sha1 = '';
    this.panel = byId('session');
    this.body = byId('session-table').tBodies[0];
    this.checkResult = byId('session-check-result');
    this.loadInput = byId('session-load');

    this.body.addEventListener('click', (event) => {
      const button = event.target.closest('button');
      if (!button) return;
      const index = Number(button.closest('tr').dataset.index);
      if (button.dataset.action === 'check') this.checkOne(index);
      if (button.dataset.action === 'unpack') onOpenInUnpack(this.blockOf(index, this.imageName()));
      if (button.dataset.action === 'remove') this.remove(index);
    });
    const exports = {
      'session-save-image': () => [this.imageName(), this.image],
      'session-save-ips': () => [withExtension(this.imageName(), '.ips'), ipsPatch(this.base.bytes, this.image)],
      'session-save-bps': () => [withExtension(this.imageName(), '.bps'), bpsPatch(this.base.bytes, this.image)],
      'session-save-script': () => [withExtension(this.imageName(), '.sh'), sessionScript(this.base, this.rows, this.imageName())],
      'session-save-manifest': () => [withExtension(this.base.name, '-session.json'), sessionManifest(this.base, this.rows)],
    };
    for (const [id, made] of Object.entries(exports)) {
      byId(id).addEventListener('click', () => {
        const [name, content] = made();
        download(name, content);
        this.saved = true;
        this.keep();
      });
    }
    this.loadInput.addEventListener('change', () => this.loadManifest());
    window.addEventListener('beforeunload', (event) => {
      if (this.rows.length === 0 || this.saved) return;
      event.preventDefault();
      event.returnValue = '';
    });
  }

  // The name the session's image downloads under.
  imageName() {
    return patchedName(this.base.name);
  }

  isBase(file) {
    return this.base !== null && file.name === this.base.name && sameBytes(file.bytes, this.base.bytes);
  }

  inBlock(offset) {
    return inBlock(this.rows, offset);
  }

  nextDest() {
    return nextDest(this.rows, this.tools.IMAGE_SIZE);
  }

  // Row `index`'s block in the session's image, as Unpack takes it.
  blockOf(index, name) {
    const row = this.rows[index];
    return { image: this.image, name, source: row.destWord, length: hexDigits(row.length, 4) };
  }

  // A pack done on `base` (the session's, or the file for the first row).
  async add(base, row, image) {
    if (this.rows.length === 0) await this.open(base);
    this.rows.push(row);
    this.image = image;
    await this.changed(false);
  }

  async open(base) {
    this.base = base;
    this.sha1 = await sha1Hex(base.bytes);
  }

  // Ends the session for good: nothing of it is kept.
  close() {
    this.base = null;
    this.rows = [];
    this.image = null;
    this.states = [];
    this.saved = true;
    this.show();
    return this.store.forget();
  }

  // After a change: every row checked again, shown and kept.
  async changed(saved) {
    this.saved = saved;
    this.states = await checkRows(this.tools, this.rows, this.image, this.base.name);
    this.show();
    await this.keep();
  }

  keep() {
    if (this.rows.length === 0) return this.store.forget();
    const { base, rows, image, saved } = this;
    return this.store.save({ base, rows, image, saved });
  }

  // The session kept in this browser, resumed; says so.
  async resume() {
    const kept = await this.store.load();
    if (!kept?.base || !(kept.rows?.length > 0)) return;
    await this.open(kept.base);
    this.rows = kept.rows;
    this.image = kept.image;
    await this.changed(kept.saved === true);
    await this.onResume();
    this.announce('The session on ' + this.base.name + ' with ' + this.rows.length + ' blocks is back, as it was left.');
  }

  async remove(index) {
    const [removed] = this.rows.splice(index, 1);
    if (this.rows.length === 0) {
      await this.close();
    } else {
      this.image = await replay(this.tools, this.base, this.rows);
      await this.changed(false);
    }
    this.say('Removed pack ' + (index + 1) + ' (' + removed.dataName + ' at ' + hex(removed.dest, 5) +
      '): the image is made again from ' + (this.base?.name ?? 'the file') + ' with the other packs.');
  }

  async checkOne(index) {
    const outcome = await checkRow(this.tools, this.rows[index], this.image, this.base.name);
    this.states[index] = { ...outcome, damagedBy: this.states[index]?.damagedBy ?? -1 };
    this.show();
    this.say('Pack ' + (index + 1) + ': ' + outcome.sentence, outcome.kind === 'failed' || outcome.kind === 'partial');
  }

  // `failed`: said as a failure, not in the colour of a passed check.
  say(text, failed = false) {
    showText(this.checkResult, text);
    this.checkResult.classList.toggle('failed', failed);
    this.announce(text);
  }

  // A manifest chosen: its session replaces this one, when the user says so.
  async loadManifest() {
    const file = await chosenFile(this.loadInput);
    if (!file) return;
    const read = readManifest(new TextDecoder().decode(file.bytes));
    if (read.error) {
      this.say(read.error, true);
      return;
    }
    if (this.rows.length > 0 && !confirm('Loading ' + file.name + ' ends the session on ' + this.base.name + '. End it?')) return;
    await this.open(read.base);
    this.rows = read.rows;
    this.image = await replay(this.tools, this.base, this.rows);
    await this.changed(true);
    await this.onResume();
    this.say('Resumed from ' + file.name + ': ' + this.rows.length + ' blocks packed into ' + this.base.name + '.');
  }

  show() {
    this.panel.hidden = this.rows.length === 0;
    if (this.base) byId('session-base').textContent = baseLine(this.base, this.sha1);
    this.body.replaceChildren(...this.rows.map((row, index) => this.rowElement(row, index)));
    if (this.rows.length === 0) showText(this.checkResult, '');
    this.onChange();
  }

  rowElement(row, index) {
    const tr = document.createElement('tr');
    tr.dataset.index = index;
    const state = this.states[index];
    tr.classList.toggle('damaged', state?.kind === 'failed');
    const cells = rowCells(this.rows, index, state).map((text) => {
      const td = document.createElement('td');
      td.textContent = text;
      return td;
    });
    const actions = document.createElement('td');
    for (const [action, label] of [['check', 'Check'], ['unpack', 'Unpack'], ['remove', 'Remove']]) {
      const button = document.createElement('button');
      button.type = 'button';
      button.dataset.action = action;
      button.textContent = label;
      button.setAttribute('aria-label', label + ' pack ' + (index + 1) + ' (' + row.dataName + ')');
      actions.append(button);
    }
    tr.append(...cells.slice(0, STATE_COLUMN + 1), actions, ...cells.slice(STATE_COLUMN + 1));
    return tr;
  }
}
