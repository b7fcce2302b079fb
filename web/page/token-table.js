// The listing table: the unpacker's tokens as debug.txt lists them, of the
// kind chosen, shown some hundred rows at a time.
import { byId } from './dom.js';
import { kindName, positionText, tokenValues, tokensOfKind } from './tokens.js';

const ROWS_AT_A_TIME = 500;

function tokenRow(token) {
  const row = document.createElement('tr');
  row.className = token.kind;
  const position = document.createElement('td');
  position.textContent = positionText(token);
  const kind = document.createElement('td');
  const swatch = document.createElement('span');
  swatch.className = 'swatch ' + token.kind;
  kind.append(swatch, kindName(token.kind));
  const values = document.createElement('td');
  values.textContent = tokenValues(token);
  row.append(position, kind, values);
  return row;
}

export class TokenTable {
  constructor() {
    this.body = byId('listing').tBodies[0];
    this.kind = byId('listing-kind');
    this.more = byId('listing-more');
    this.count = byId('listing-count');
    this.tokens = [];
    this.shown = [];
    this.rows = 0;
    this.kind.addEventListener('change', () => this.filter());
    this.more.addEventListener('click', () => this.showMoreRows());
  }

  show(tokens) {
    this.tokens = tokens;
    this.filter();
  }

  filter() {
    this.shown = tokensOfKind(this.tokens, this.kind.value);
    this.rows = 0;
    this.body.replaceChildren();
    this.showMoreRows();
  }

  showMoreRows() {
    const end = Math.min(this.shown.length, this.rows + ROWS_AT_A_TIME);
    const fragment = document.createDocumentFragment();
    for (let i = this.rows; i < end; ++i) fragment.append(tokenRow(this.shown[i]));
    this.body.append(fragment);
    this.rows = end;
    this.more.hidden = end >= this.shown.length;
    this.count.textContent = this.shown.length.toLocaleString('en') + ' of ' + this.tokens.length.toLocaleString('en') + ' tokens' +
      (end < this.shown.length ? ', ' + end.toLocaleString('en') + ' shown' : '');
  }
}
