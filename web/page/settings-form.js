// The settings the page remembers in this browser (places, lengths and
// options, never files): the values of these fields, kept in a record of
// the store as the fields change.
import { byId } from './dom.js';
import { sameKindOfValues } from './store.js';

const valueName = (field) => (field.type === 'checkbox' ? 'checked' : 'value');

export class SettingsForm {
  // `record` is the store's record of the settings, `ids` the fields'.
  constructor(record, ids) {
    this.record = record;
    this.fields = ids.map(byId);
  }

  values() {
    return Object.fromEntries(this.fields.map((field) => [field.id, field[valueName(field)]]));
  }

  remember() {
    this.record.save(this.values());
  }

  restore() {
    const stored = sameKindOfValues(this.values(), this.record.load());
    for (const field of this.fields) {
      if (Object.hasOwn(stored, field.id)) field[valueName(field)] = stored[field.id];
    }
  }

  // Forgets them, and empties the fields.
  forget() {
    this.record.forget();
    for (const field of this.fields) field[valueName(field)] = valueName(field) === 'checked' ? false : '';
  }
}
