// A field with an offset or a length in hexadecimal, and the line under it
// that says what it reads as, or why it is refused, as it is typed.
import { readHexField } from './hex-fields.js';
import { bothBases } from './numbers.js';
import { byId } from './dom.js';

export class NumberField {
  // The input of this id, its line "ID-check"; `label` names the field in
  // its messages, `scanHex` is the tools' scan.
  constructor(id, label, scanHex) {
    this.input = byId(id);
    this.check = byId(id + '-check');
    this.label = label;
    this.scanHex = scanHex;
    this.input.addEventListener('input', () => this.read());
  }

  get value() {
    return this.input.value;
  }

  set value(text) {
    this.input.value = text;
  }

  // Puts `text` in the field, as the page offers it (`why`: see read), and
  // shows its reading.
  set(text, why = '') {
    this.input.value = text;
    return this.read(why);
  }

  focus() {
    this.input.focus();
  }

  // Reads the field and shows the reading, with `why` the page put the value
  // there (if it did), unless the field has changed meanwhile (the newer
  // reading shows then); gives the reading.
  async read(why = '') {
    const typed = this.input.value;
    const reading = await readHexField(this.label, typed, this.scanHex);
    if (this.input.value === typed) this.show(reading, why);
    return reading;
  }

  show(reading, why) {
    this.check.classList.toggle('wrong', Boolean(reading.message));
    if (reading.message) this.input.setAttribute('aria-invalid', 'true');
    else this.input.removeAttribute('aria-invalid');
    this.check.textContent = reading.message ?? (reading.empty ? '' : 'Reads as ' + bothBases(reading.value) + why);
  }
}
