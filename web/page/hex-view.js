// The hex view of the data unpacked, with its text column as chosen, shown
// some thousand bytes at a time.
import { byId } from './dom.js';
import { hexLines, textCells } from './text-columns.js';

const BYTES_AT_A_TIME = 4096;

export class HexView {
  constructor() {
    this.text = byId('hex');
    this.more = byId('hex-more');
    this.encoding = byId('hex-text');
    this.data = new Uint8Array(0);
    this.cells = [];
    this.shown = 0;
    this.more.addEventListener('click', () => this.showMoreBytes());
    this.encoding.addEventListener('change', () => this.show(this.data));
  }

  // Shows the data's first bytes again, with the text column as chosen.
  show(data) {
    this.data = data;
    this.cells = textCells(data, this.encoding.value);
    this.shown = 0;
    this.text.textContent = '';
    this.showMoreBytes();
  }

  showMoreBytes() {
    const from = this.shown;
    const to = Math.min(this.data.length, from + BYTES_AT_A_TIME);
    const lines = hexLines(this.data, this.cells, from, to);
    this.text.textContent += (from > 0 && lines ? '\n' : '') + lines;
    this.shown = to;
    this.more.hidden = to >= this.data.length;
    if (this.data.length === 0) this.text.textContent = '(no bytes)';
  }
}
