// The unpack panel: reads a packed block out of an image through the
// unpacker (with -debug), and shows the data with its tokens: a strip, the
// listing table and the hex view, and the downloads.
import { imageSizeNote } from './file-checks.js';
import { byId, chooseBytes, chosenFile, fillNumbers, offerDownload, showText } from './dom.js';
import { HexView } from './hex-view.js';
import { saveNameNote, unpackNames } from './names.js';
import { NumberField } from './number-field.js';
import { drawStrip } from './strips.js';
import { TokenTable } from './token-table.js';
import { tokenStripText, unpackNumbers, unpackSummary, unpackWarning } from './unpack-report.js';
import { tokenCounts } from './tokens.js';
import { ToolPanel } from './tool-panel.js';

export class UnpackPanel extends ToolPanel {
  // `packedBlock()` gives the block Pack packed last (PackPanel.packedBlock).
  constructor({ tools, remember, packedBlock }) {
    super({
      panel: 'unpack',
      tool: 'unpacker',
      words: { busy: 'Unpacking…', notRun: 'not unpacked.', refused: 'Not unpacked: the unpacker refused (its message and what to do are below).' },
      tools,
      remember,
    });
    this.imageInput = byId('unpack-image');
    this.imageNote = byId('unpack-image-note');
    this.source = new NumberField('unpack-source', 'Source', tools.scanHex);
    this.length = new NumberField('unpack-length', 'Length', tools.scanHex);
    this.saveAs = byId('unpack-name');
    this.saveAsCheck = byId('unpack-name-check');
    this.usePacked = byId('unpack-use-packed');
    this.saveData = byId('unpack-save-data');
    this.saveListing = byId('unpack-save-listing');
    this.views = byId('unpack-views');
    this.strip = byId('unpack-strip');
    this.tokens = new TokenTable();
    this.hexView = new HexView();
    this.drawing = null;

    this.usePacked.addEventListener('click', () => this.take(packedBlock()));
    this.saveAs.addEventListener('input', () => this.showSaveName());
    this.imageInput.addEventListener('change', () => {
      this.showSaveName();
      const size = this.imageInput.files[0]?.size;
      showText(this.imageNote, size === undefined ? '' : imageSizeNote(size, tools, this.imageInput.files[0].name));
    });
  }

  numberFields() {
    return [this.source, this.length];
  }

  redraw() {
    this.drawing?.();
    this.hexView.relayout();
  }

  // Offers the image packed on this page while Pack has packed into one.
  showUsePacked(blocks) {
    this.usePacked.hidden = blocks === 0;
  }

  // Takes a block Pack packed: its image, source and length.
  take({ image, name, source, length }) {
    chooseBytes(this.imageInput, image, name);
    this.source.set(source);
    this.length.set(length);
    this.remember();
    showText(this.imageNote, 'Taken from Pack: the image as packed on this page (' + name +
      '), with the source and length of its last block.');
  }

  // Says under "Save the data as" when the data will have another name.
  showSaveName() {
    this.saveAsCheck.textContent = saveNameNote(this.saveAs.value, this.imageInput.files[0]?.name);
  }

  async request() {
    const image = await chosenFile(this.imageInput);
    const source = await this.source.read();
    const length = await this.length.read();
    const refusal =
      !image ? ['Choose the image to unpack from (or drop it on its box).', this.imageInput] :
      source.empty ? ['Source: type where the packed block starts, in hexadecimal, as you gave it to Pack (such as 1A000).', this.source] :
      source.message ? [source.message, this.source] :
      length.empty ? ['Length: type the length of the packed block in hexadecimal, as the repacker printed it ("Repacked data size").', this.length] :
      length.message ? [length.message, this.length] : null;
    if (refusal) return { refusal };

    const { imageName, outputName } = unpackNames(image.name, this.saveAs.value);
    return {
      argv: ['unpacker', imageName, outputName, source.word, length.word, '-debug'],
      files: { [imageName]: image.bytes },
      numbers: { imageSize: image.bytes.length, imageName: image.name, source: source.value, length: length.value },
      imageName, outputName, source, length,
    };
  }

  clearResult() {
    this.views.hidden = true;
    offerDownload(this.saveData, null, null);
    offerDownload(this.saveListing, null, null);
    this.view.showWarning('');
  }

  showDone({ imageName, outputName, source, length }, run) {
    const data = run.files[outputName];
    offerDownload(this.saveData, () => outputName, data);
    offerDownload(this.saveListing, () => 'debug.txt', run.files['debug.txt']);
    const { length: read, lengthCut, tokens } = run.result;
    const facts = { dataSize: data.length, read, given: length.value, lengthCut };
    this.view.showWarning(unpackWarning(facts, this.tools));

    this.tokens.show(tokens);
    const counts = tokenCounts(tokens);
    fillNumbers(byId('unpack-numbers'), unpackNumbers({ ...facts, counts, milliseconds: run.milliseconds }));
    const end = Math.max(1, data.length);
    byId('unpack-strip-end').textContent = String(data.length);
    this.strip.setAttribute('aria-label', tokenStripText(data.length, counts));
    const bands = tokens.map((token) => [token.position, token.position + token.length, token.kind, 'whole']);
    this.views.hidden = false;
    this.hexView.show(data);
    this.drawing = () => drawStrip(this.strip, 0, end, bands);
    this.drawing();
    this.view.showDone(unpackSummary({ dataSize: data.length, imageName, source: source.value, outputName, lengthCut }));
  }
}
