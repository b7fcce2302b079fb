// The hex view of the data unpacked, with its text column as chosen, shown
// some thousand bytes at a time; sixteen bytes a row where the panel holds
// such a line whole, else eight, so that the text column is always seen.
import { byId } from './dom.js';
import { hexLines, lineLength, textCells } from './text-columns.js';

const BYTES_AT_A_TIME = 4096;  // a multiple of both row widths

export class HexView {
  constructor() {
    this.text = byId('hex');
    this.more = byId('hex-more');
    this.encoding = byId('hex-text');
    this.data = new Uint8Array(0);
    this.cells = [];
    this.shown = 0;
    this.perRow = 16;
    this.more.addEventListener('click', () => this.showMoreBytes());
    this.encoding.addEventListener('change', () => this.show(this.data));
  }

  // Shows the data's first bytes again, with the text column as chosen.
  show(data) {
    this.data = data;
    this.perRow = this.rowFitting();
    this.cells = textCells(data, this.encoding.value);
    this.shown = 0;
    this.text.textContent = '';
    this.showMoreBytes();
  }

  // After the window changed: the rows made again if another width fits.
  relayout() {
    if (this.data.length > 0 && this.rowFitting() !== this.perRow) this.show(this.data);
  }

  // Sixteen when a line of sixteen fits the view's width, else eight (and
  // sixteen while the view is not laid out).
  rowFitting() {
    const style = getComputedStyle(this.text);
    const width = this.text.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
    if (!(width > 0)) return 16;
    const probe = document.createElement('span');
    probe.textContent = '0'.repeat(lineLength(16));
    this.text.append(probe);
    const needed = probe.getBoundingClientRect().width;
    probe.remove();
    return needed <= width ? 16 : 8;
  }

  showMoreBytes() {
    const from = this.shown;
    const to = Math.min(this.data.length, from + BYTES_AT_A_TIME);
    const lines = hexLines(this.data, this.cells, from, to, this.perRow);
    this.text.textContent += (from > 0 && lines ? '\n' : '') + lines;
    this.shown = to;
    this.more.hidden = to >= this.data.length;
    if (this.data.length === 0) this.text.textContent = '(no bytes)';
  }
}
