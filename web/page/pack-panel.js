// The pack panel: packs a data file into an image through the repacker, and
// keeps a session of packs into one image, so that they add up; shows the
// result with a map of the image, offers the downloads, checks the block by
// unpacking it, and hands the image to Unpack.
import { checkSentence } from './check.js';
import { byId, chosenFile, fillNumbers, offerDownload, showText } from './dom.js';
import { distinctName, packNames, patchedName, savedImageName } from './names.js';
import { NumberField } from './number-field.js';
import { hex, hexDigits } from './numbers.js';
import { packMap, packNumbers, packSummary, packWarning } from './pack-report.js';
import { changedCount, changedRuns } from './patches.js';
import { drawStrip } from './strips.js';
import { ToolPanel } from './tool-panel.js';

export class PackPanel extends ToolPanel {
  // `onSessionChange(count)` hears the number of blocks packed into the
  // image in use; `onOpenInUnpack(block)` is asked to open the last one.
  constructor({ tools, remember, onSessionChange, onOpenInUnpack }) {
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

    // The image the packs go into: the chosen file as it is on disk, and
    // after each pack the image as that pack left it.
    this.session = { file: null, current: null, blocks: [] };
    // The last pack that succeeded: what Check, the downloads and Unpack take.
    this.lastPack = null;
    this.drawing = null;

    this.imageInput.addEventListener('change', () => {
      this.session.file = null;
      this.startAgain();
    });
    this.restart.addEventListener('click', () => {
      this.startAgain();
      this.view.announce('The next pack starts again from the image file as it is on disk.');
      this.imageInput.focus();
    });
    this.checkButton.addEventListener('click', () => this.check());
    this.toUnpack.addEventListener('click', () => onOpenInUnpack(this.packedBlock()));
    byId('pack-limit-room').addEventListener('click', () => {
      this.room.value = hexDigits(tools.MAX_BITSTRING_LENGTH);
      this.room.read();
      remember();
      this.view.markStale();
      this.room.focus();
    });
  }

  numberFields() {
    return [this.dest, this.room];
  }

  redraw() {
    this.drawing?.();
  }

  // The last block packed, for Unpack: the image as packed so far, by the
  // name it downloads under, with the block's source and length as the
  // repacker printed them.
  packedBlock() {
    return {
      image: this.session.current,
      name: this.savedImageName(),
      source: this.lastPack.word,
      length: hexDigits(this.lastPack.length, 4),
    };
  }

  savedImageName() {
    return savedImageName(this.saveName.value, this.lastPack.saveName);
  }

  startAgain() {
    this.session.current = null;
    this.session.blocks = [];
    this.showSession();
    this.view.markStale();
  }

  showSession() {
    const { file, blocks } = this.session;
    const count = blocks.length;
    this.restart.hidden = count === 0;
    this.onSessionChange(count);
    showText(this.sessionNote, count === 0 ? '' : 'In use: ' + file.name + ' with ' +
      (count === 1 ? 'the block' : count + ' blocks') + ' packed on this page (at ' +
      blocks.map((block) => hex(block.start, 5)).join(', ') + '). The next pack adds to it.');
  }

  async request() {
    const data = await chosenFile(this.dataInput);
    if (this.session.current === null) this.session.file = await chosenFile(this.imageInput);
    const dest = await this.dest.read();
    const room = await this.room.read();
    const refusal =
      !data ? ['Choose the data file to pack (or drop it on its box).', this.dataInput] :
      !this.session.file ? ['Choose the image to pack into (or drop it on its box).', this.imageInput] :
      dest.empty ? ['Dest: type where the block goes in the image, in hexadecimal, such as 1A000.', this.dest] :
      dest.message ? [dest.message, this.dest] :
      room.message ? [room.message, this.room] : null;
    if (refusal) return { refusal };

    const { dataName, imageName } = packNames(data.name, this.session.file.name);
    const optimal = this.optimal.checked;
    const debug = this.debug.checked;
    const argv = ['repacker', dataName, imageName, dest.word];
    if (this.zero.checked) argv.push('-0');
    if (optimal) argv.push('-optimal');
    if (debug) argv.push('-debug');
    if (!room.empty) argv.push('-max=' + room.word);
    const before = this.session.current ?? this.session.file.bytes;
    return {
      argv,
      files: { [dataName]: data.bytes, [imageName]: before },
      // The other mode's length comes with the run, for the saving -optimal gives.
      options: { otherMode: true },
      numbers: { imageSize: before.length, dest: dest.value, room: room.value },
      data, dataName, imageName, dest, room, before, optimal, debug,
    };
  }

  clearResult() {
    offerDownload(this.saveImage, null, null);
    offerDownload(this.saveDebug, null, null);
    this.downloads.hidden = true;
    this.map.hidden = true;
    this.checkResult.hidden = true;
    this.view.showWarning('');
  }

  showDone({ data, dataName, imageName, dest, room, before, optimal, debug }, run) {
    const patched = run.files[imageName];
    const { dest: start, length, cacheValue, cacheCount, otherModeLength, changed: written } = run.result;
    this.session.current = patched;
    // Earlier blocks this one writes over, as the next pack's user should know.
    const overlapped = this.session.blocks.filter((block) => block.start < start + length && start < block.end);
    this.session.blocks.push({ start, end: start + length, name: data.name });
    this.showSession();
    this.lastPack = { data, dataName, imageName, image: patched, start, word: dest.word, length, saveName: patchedName(imageName) };

    this.saveName.value = this.lastPack.saveName;
    this.downloads.hidden = false;
    offerDownload(this.saveImage, () => this.savedImageName(), patched);
    offerDownload(this.saveDebug, () => 'debug.bin', debug ? run.files['debug.bin'] : null);
    for (const button of [this.checkButton, this.toUnpack]) button.disabled = false;
    this.view.showWarning(packWarning(length, this.tools));

    // The room of an accepted run, for the map: the repacker prints it only
    // when the bitstring does not fit.
    const roomGiven = room.empty ? null : room.value;
    const changed = changedRuns(before, patched, written.start, written.end);
    const earlier = this.session.blocks.slice(0, -1);
    fillNumbers(byId('pack-numbers'), packNumbers({ cacheValue, cacheCount, dataSize: data.bytes.length, start, length,
      room: roomGiven, changedBytes: changedCount(changed), optimal, otherModeLength, earlier, milliseconds: run.milliseconds }));
    this.showMap(packMap({ start, length, room: roomGiven, changed, earlier }, this.tools));
    this.view.showDone(packSummary({ dataName, imageName, start, length, blockCount: this.session.blocks.length, overlapped },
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

  // Check: the block just packed unpacked from the patched image, compared
  // with the data file, in words.
  async check() {
    const { data, dataName, imageName, image, start, word, length } = this.lastPack;
    const outputName = distinctName('check.bin', [imageName]);
    const run = await this.tools.run('unpacker', ['unpacker', imageName, outputName, word, hexDigits(length)], { [imageName]: image });
    const sentence = checkSentence({ run, back: run.files[outputName], data: data.bytes, dataName, start, length }, this.tools);
    this.checkResult.textContent = sentence;
    this.checkResult.classList.toggle('failed', sentence.startsWith('Check failed'));
    this.checkResult.hidden = false;
    this.view.announce(sentence);
    this.checkResult.focus();
  }
}
