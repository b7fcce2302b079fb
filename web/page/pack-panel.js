// The pack panel: packs a data file into an image through the repacker, and
// keeps a session of packs into one image, so that they add up (the table
// of the session is a SessionTable); shows the result with a map of the
// image, offers the downloads, checks the block by unpacking it, and hands
// the image to Unpack.
import { byId, chosenFile, fillNumbers, offerDownload, showText } from './dom.js';
import { dataSizeNote, imageSizeNote } from './file-checks.js';
import { packNames, patchedName, savedImageName } from './names.js';
import { NumberField } from './number-field.js';
import { hex, hexDigits } from './numbers.js';
import { packMap, packNumbers, packSummary, packWarning } from './pack-report.js';
import { changedCount, changedRuns } from './patches.js';
import { freeRunAt, markedRows, rowsAround } from './free-space.js';
import { drawStrip } from './strips.js';
import { checkRow, packArgv, rowOf } from './session.js';
import { ToolPanel } from './tool-panel.js';

export class PackPanel extends ToolPanel {
  // `onSessionChange(count)` hears the number of blocks packed into the
  // image in use; `onOpenInUnpack(block)` is asked to open the last one;
  // `session` is the SessionTable that keeps the packs.
  constructor({ tools, remember, onSessionChange, onOpenInUnpack, session }) {
    super({
      panel: 'pack',
      tool: 'repacker',
      words: { busy: 'Packing…', notRun: 'not packed.', refused: 'Not packed: the repacker refused (its message and what to do are below).' },
      tools,
      remember,
    });
    this.onSessionChange = onSessionChange;
    this.dataInput = byId('pack-data');
    this.imageInput = byId('pack-image');
    this.dest = new NumberField('pack-dest', 'Dest', tools.scanHex);
    this.room = new NumberField('pack-room', 'Room (-max=)', tools.scanHex);
    this.zero = byId('pack-zero');
    this.optimal = byId('pack-optimal');
    this.debug = byId('pack-debug');
    this.restart = byId('pack-restart');
    this.sessionNote = byId('pack-session');
    this.downloads = byId('pack-downloads');
    this.saveName = byId('pack-save-name');
    this.saveImage = byId('pack-save-image');
    this.saveDebug = byId('pack-save-debug');
    this.checkButton = byId('pack-check');
    this.toUnpack = byId('pack-to-unpack');
    this.checkResult = byId('pack-check-result');
    this.map = byId('pack-map');

    // The packs into one image: the base (the chosen file as it is on
    // disk), a row per pack, and the image they made.
    this.session = session;
    session.onChange = () => this.showSession();
    session.onResume = () => this.keepDestOutOfBlocks();
    // The last pack that succeeded: what Check and the result's downloads take.
    this.lastPack = null;
    this.drawing = null;

    this.imageInput.addEventListener('change', () => this.imageChosen());
    this.dataInput.addEventListener('change', () => {
      showText(byId('pack-data-note'), dataSizeNote(this.dataInput.files[0]?.size ?? 0));
    });
    this.restart.addEventListener('click', () => {
      this.session.close();
      this.view.markStale();
      this.view.announce('The session is closed; the next pack starts again from the image file as it is on disk.');
      this.imageInput.focus();
    });
    this.freeRoom = byId('pack-free-room');
    this.freeRoom.addEventListener('click', () => this.setRoom(this.freeRoom.dataset.room));
    this.nextDest = byId('pack-next-dest');
    this.nextDest.addEventListener('click', () => {
      this.useNextDest();
      this.dest.focus();
    });
    this.checkButton.addEventListener('click', () => this.check());
    this.toUnpack.addEventListener('click', () => onOpenInUnpack(this.packedBlock()));
    byId('pack-limit-room').addEventListener('click', () => this.setRoom(hexDigits(tools.MAX_BITSTRING_LENGTH)));
  }

  // A room one of the page's buttons offers, taken: the result goes out of date.
  setRoom(word) {
    this.room.set(word);
    this.remember();
    this.view.markStale();
    this.room.focus();
  }

  numberFields() {
    return [this.dest, this.room];
  }

  redraw() {
    this.drawing?.();
  }

  // The last block of the session, for Unpack: the image as packed so far,
  // by the name it downloads under, with the block's source and length as
  // the repacker printed them.
  packedBlock() {
    const rows = this.session.rows;
    return this.session.blockOf(rows.length - 1, this.savedImageName());
  }

  savedImageName() {
    return savedImageName(this.saveName.value, patchedName(this.session.base?.name ?? 'image.bin'));
  }

  // Another image chosen: it ends a session with blocks in it only when the
  // user says so; the same image again goes on with the session.
  async imageChosen() {
    const size = this.imageInput.files[0]?.size;
    const wrongSize = size === undefined ? '' : imageSizeNote(size, this.tools, this.imageInput.files[0].name);
    showText(byId('pack-image-note'), wrongSize);
    if (wrongSize) return;
    const chosen = await chosenFile(this.imageInput);
    if (!chosen || this.session.rows.length === 0 || this.session.isBase(chosen)) return;
    const { base, rows } = this.session;
    const end = confirm('Choosing ' + chosen.name + ' ends the session on ' + base.name + ' with ' + rows.length +
      (rows.length === 1 ? ' block' : ' blocks') + ' in it. End it?');
    if (!end) {
      this.view.announce('The session on ' + base.name + ' goes on; the next pack adds to it.');
      return;
    }
    this.session.close();
    this.view.markStale();
  }

  // The session's line under the image, and the next dest offered.
  showSession() {
    const { base, rows } = this.session;
    const count = rows.length;
    this.restart.hidden = count === 0;
    this.onSessionChange(count);
    showText(this.sessionNote, count === 0 ? '' : 'In use: ' + base.name + ' with ' +
      (count === 1 ? 'the block' : count + ' blocks') + ' packed on this page (at ' +
      rows.map((row) => hex(row.dest, 5)).join(', ') + '). The next pack adds to it.');
    const next = this.session.nextDest();
    this.nextDest.hidden = next === null;
    if (next !== null) this.nextDest.textContent = 'Use ' + hex(next, 5) + ', the first byte after the last block, as dest';
  }

  useNextDest() {
    this.offerNextDest();
    this.view.markStale();
  }

  // The dest field set to the first byte after the last block (empty when
  // the last block ends the image), so that the next pack writes over no
  // listed block unless its dest is typed.
  offerNextDest() {
    const next = this.session.nextDest();
    this.dest.set(next === null ? '' : hexDigits(next), ', the first byte after the last block');
    this.remember();
  }

  // A session resumed: the dest the page remembered is not kept when it
  // lies in a listed block (the next pack would write over it).
  async keepDestOutOfBlocks() {
    const reading = await this.dest.read();
    if (reading.empty || reading.message || !this.session.inBlock(reading.value)) return;
    this.useNextDest();
  }

  async request() {
    const tooLarge = dataSizeNote(this.dataInput.files[0]?.size ?? 0);
    if (tooLarge) return { refusal: [tooLarge, this.dataInput] };
    const data = await chosenFile(this.dataInput);
    const image = this.session.rows.length > 0 ? this.session.base : await chosenFile(this.imageInput);
    const dest = await this.dest.read();
    const room = await this.room.read();
    const refusal =
      !data ? ['Choose the data file to pack (or drop it on its box).', this.dataInput] :
      !image ? ['Choose the image to pack into (or drop it on its box).', this.imageInput] :
      dest.empty ? ['Dest: type where the block goes in the image, in hexadecimal, such as 1A000.', this.dest] :
      dest.message ? [dest.message, this.dest] :
      room.message ? [room.message, this.room] : null;
    if (refusal) return { refusal };

    const { dataName, imageName } = packNames(data.name, image.name);
    // The pack as the form says it, read once: its command line and, once it
    // is done, its row of the session.
    const pack = { dataName: data.name, data: data.bytes, destWord: dest.word, roomWord: room.empty ? '' : room.word,
      room: room.empty ? null : room.value, zero: this.zero.checked, optimal: this.optimal.checked, debug: this.debug.checked };
    const argv = packArgv(pack, dataName, imageName);
    const { optimal, debug } = pack;
    const before = this.session.rows.length > 0 ? this.session.image : image.bytes;
    return {
      argv,
      files: { [dataName]: data.bytes, [imageName]: before },
      // The other mode's length comes with the run, for the saving -optimal gives.
      options: { otherMode: true },
      numbers: { imageSize: before.length, imageName: image.name, dest: dest.value, room: room.value, optimal },
      pack, data, dataName, imageName, dest, before, optimal, debug, image,
    };
  }

  clearResult() {
    offerDownload(this.saveImage, null, null);
    offerDownload(this.saveDebug, null, null);
    this.downloads.hidden = true;
    this.map.hidden = true;
    byId('pack-bytes').hidden = true;
    this.checkResult.hidden = true;
    this.view.showWarning('');
  }

  async showDone({ pack, data, dataName, imageName, dest, before, optimal, debug, image }, run) {
    const patched = run.files[imageName];
    const { dest: start, length, cacheValue, cacheCount, otherModeLength, changed: written } = run.result;
    // Earlier blocks this one writes over, as the next pack's user should know.
    const blocks = this.session.rows.map((row) => ({ start: row.dest, end: row.dest + row.length, name: row.dataName }));
    const overlapped = blocks.filter((block) => block.start < start + length && start < block.end);
    this.lastPack = { data, dataName, imageName, image: patched, start, word: dest.word, length };
    this.saveName.value = patchedName(imageName);
    await this.session.add(image, rowOf(pack, run, new Date().toISOString()), patched);
    // Not marked out of date: the result shown is of the pack just made.
    this.offerNextDest();

    this.downloads.hidden = false;
    offerDownload(this.saveImage, () => this.savedImageName(), patched);
    offerDownload(this.saveDebug, () => 'debug.bin', debug ? run.files['debug.bin'] : null);
    for (const button of [this.checkButton, this.toUnpack]) button.disabled = false;
    this.view.showWarning(packWarning(length, this.tools));

    // The room of an accepted run, for the map: the repacker prints it only
    // when the bitstring does not fit.
    const { room } = pack;
    const changed = changedRuns(before, patched, written.start, written.end);
    fillNumbers(byId('pack-numbers'), packNumbers({ cacheValue, cacheCount, dataSize: data.bytes.length, start, length,
      room, changedBytes: changedCount(changed), optimal, otherModeLength, earlier: blocks, milliseconds: run.milliseconds }));
    this.showMap(packMap({ start, length, room, changed, earlier: blocks }, this.tools));
    this.showBytes(before, patched, start, length);
    this.view.showDone(packSummary({ dataName, imageName, start, length, blockCount: this.session.rows.length, overlapped },
      this.tools));
  }

  showMap({ bands, zoomFrom, zoomTo, description }) {
    const { IMAGE_SIZE } = this.tools;
    const strip = byId('pack-strip');
    const zoom = byId('pack-zoom');
    byId('pack-zoom-from').textContent = hex(zoomFrom, 5);
    byId('pack-zoom-to').textContent = hex(zoomTo, 5);
    strip.setAttribute('aria-label', 'The whole image. ' + description);
    zoom.setAttribute('aria-label', 'The image from ' + hex(zoomFrom, 5) + ' to ' + hex(zoomTo, 5) + '. ' + description);
    byId('pack-strip-end').textContent = hex(IMAGE_SIZE, 5);
    this.map.hidden = false;
    this.drawing = () => {
      drawStrip(strip, 0, IMAGE_SIZE, bands);
      drawStrip(zoom, zoomFrom, zoomTo, bands);
    };
    this.drawing();
  }

  // The bytes around the block before and after the pack, free space
  // marked, and the free room at dest offered as -max=.
  showBytes(before, after, start, length) {
    const { from, to } = rowsAround(start, start + length, before.length);
    const fill = (element, image) => {
      const lines = markedRows(image, from, to).map((segments) => segments.map(({ text, free }) => {
        if (!free) return document.createTextNode(text);
        const span = document.createElement('span');
        span.className = 'free';
        span.textContent = text;
        return span;
      }));
      element.replaceChildren(...lines.flatMap((line, i) => (i === 0 ? line : [document.createTextNode('\n'), ...line])));
    };
    fill(byId('pack-bytes-before'), before);
    fill(byId('pack-bytes-after'), after);
    const free = freeRunAt(before, start);
    const room = free === null ? 0 : free.end - start;
    byId('pack-free').textContent = free === null ? 'Before the pack, the byte at dest ' + hex(start, 5) + ' was in use.' :
      'Before the pack, dest ' + hex(start, 5) + ' was free space: ' + room.toLocaleString('en') + ' bytes of ' +
      hexDigits(free.value, 2) + ' up to ' + hex(free.end, 5) + (free.end < before.length ? ', the next used byte.' : ', the end of the image.');
    this.freeRoom.hidden = free === null;
    this.freeRoom.dataset.room = hexDigits(room);
    this.freeRoom.textContent = 'Set the room to ' + hexDigits(room) + ', the free space at dest (-max=' + hexDigits(room) + ')';
    byId('pack-bytes').hidden = false;
  }

  // Check: the block just packed unpacked from the patched image, compared
  // with the data file, in words.
  async check() {
    const { data, dataName, imageName, image, start, word, length } = this.lastPack;
    const { sentence } = await checkRow(this.tools, { destWord: word, dest: start, length, data: data.bytes, dataName }, image, imageName);
    this.checkResult.textContent = sentence;
    this.checkResult.classList.toggle('failed', sentence.startsWith('Check failed'));
    this.checkResult.hidden = false;
    this.view.announce(sentence);
    this.checkResult.focus();
  }
}
