// The page's own script.  The module's factory, createBitstringTools, stands
// before it in the same script element.  What the page shows of a run comes
// from the run's result as data (runTool's `result`), and the format's
// numbers from the module: the page reads no console text for them.
const ROWS_AT_A_TIME = 500;
const HEX_BYTES_AT_A_TIME = 4096;

const $ = (id) => document.getElementById(id);

// ------------------------------------------------------------ the tools

let tools = null;
try {
  tools = await createBitstringTools();
  $('loading').textContent = 'Ready.';
} catch (error) {
  $('loading').textContent = 'The tools could not be started in this browser (' + error + ').';
}
for (const id of ['pack-run', 'unpack-run']) $(id).disabled = tools === null;
const IMAGE_SIZE = tools?.IMAGE_SIZE;
for (const label of document.querySelectorAll('.image-size')) {
  label.textContent = tools ? ' (' + IMAGE_SIZE + ' bytes)' : '';
}

// One run of a tool; a run that stops inside the module reads as a refusal
// with no console text.
function run(tool, argv, files, options) {
  try {
    const started = performance.now();
    const result = tools.runTool(tool, argv, files, options);
    result.milliseconds = performance.now() - started;
    return result;
  } catch (error) {
    return { stdout: '', status: -1, files: {}, result: {}, milliseconds: 0, stopped: String(error) };
  }
}

// ------------------------------------------------------------ what to do about a refusal

// The console text's last line, which is the message of a refusal.
function lastLine(text) {
  const lines = text.split('\n').filter((line) => line !== '');
  return lines.length ? lines[lines.length - 1] : '';
}

// The image's size as the advice gives it, once the tools have started.
const imageSizeText = () => IMAGE_SIZE + ' bytes (' + hex(IMAGE_SIZE, 5) + ')';
const lastOffsetText = () => (IMAGE_SIZE - 1).toString(16).toUpperCase();

const ADVICE = {
  repacker: [
    ['Error loading input file', 'Choose the data file to pack (or drop it on its field).'],
    ['Unable to allocate memory', 'The data file is too large to pack in this browser: pack a smaller one.'],
    ['Error loading output file', 'Choose the image to pack into (or drop it on its field).'],
    ['Output file size error', () => 'The image must be exactly ' + imageSizeText() + ': choose the whole image file.'],
    ['Destination address error', 'Type dest as a hexadecimal offset of at most eight digits, without a minus sign, such as 1A000.'],
    ['Room size error', 'Type the room as a hexadecimal number of bytes, such as 800, or leave the field empty.'],
    ['Bitstring does not fit', 'The new bitstring is longer than the room you gave: give more room, tick -optimal, or pack less data.'],
    ['Data length error', 'The bitstring would run past the end of the image: choose a smaller dest.'],
  ],
  unpacker: [
    ['Error loading input file', 'Choose the image to unpack from (or drop it on its field).'],
    ['Input file size error', () => 'The image must be exactly ' + imageSizeText() + ': choose the whole image file.'],
    ['Error loading output file', 'Type another name to save the data as, without a slash.'],
    ['Source address error', () => 'Type source as a hexadecimal offset inside the image, from 0 to ' + lastOffsetText() + '.'],
    ['Data length error', 'Source plus length runs past the end of the image: check both against what the repacker printed.'],
  ],
};

function adviceFor(tool, result) {
  if (result.stopped) return 'The tools stopped unexpectedly (' + result.stopped + '): reload the page and try again.';
  const message = lastLine(result.stdout);
  for (const [start, sentence] of ADVICE[tool]) {
    if (message.startsWith(start)) return typeof sentence === 'function' ? sentence() : sentence;
  }
  return 'The run did not succeed: check the files and the numbers, then try again.';
}

function showAdvice(id, sentence) {
  $(id).textContent = sentence || '';
  $(id).hidden = !sentence;
}

// ------------------------------------------------------------ files and names

// The chosen file of an input, as { name, bytes }, or null.
async function chosenFile(input) {
  const file = input.files[0];
  return file ? { name: file.name, bytes: new Uint8Array(await file.arrayBuffer()) } : null;
}

// The names the run's files get: each file's own name, unless it clashes
// with one taken before it; then its fallback.
function runNames(wanted, fallbacks, taken) {
  const used = new Set(taken);
  return wanted.map((name, i) => {
    const chosen = name && !used.has(name) && !/[\/\\]/.test(name) ? name : fallbacks[i];
    used.add(chosen);
    return chosen;
  });
}

// A command line as a shell shows it.
function commandLine(words) {
  return words.map((word) => (/^[\w.,:=+@%\/-]+$/.test(word) ? word : "'" + word.replace(/'/g, "'\\''") + "'")).join(' ');
}

function download(name, bytes) {
  const url = URL.createObjectURL(new Blob([bytes], { type: 'application/octet-stream' }));
  const link = document.createElement('a');
  link.href = url;
  link.download = name;
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), 10000);
}

function offerDownload(id, name, bytes) {
  const button = $(id);
  button.hidden = bytes === null;
  button.onclick = bytes === null ? null : () => download(name, bytes);
}

// Dropping a file on a field's box chooses it, as the field's own dialog does.
for (const zone of document.querySelectorAll('.drop')) {
  const input = $(zone.dataset.for);
  zone.addEventListener('dragover', (event) => {
    event.preventDefault();
    zone.classList.add('over');
  });
  zone.addEventListener('dragleave', () => zone.classList.remove('over'));
  zone.addEventListener('drop', (event) => {
    event.preventDefault();
    zone.classList.remove('over');
    const file = event.dataTransfer.files[0];
    if (!file) return;
    const chosen = new DataTransfer();
    chosen.items.add(file);
    input.files = chosen.files;
  });
}

// Lets the page show "busy" before a run that holds the main thread.
function nextPaint() {
  return new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
}

async function busy(button, label, work) {
  const text = button.textContent;
  button.disabled = true;
  button.textContent = label;
  await nextPaint();
  try {
    await work();
  } finally {
    button.disabled = false;
    button.textContent = text;
  }
}

// ------------------------------------------------------------ numbers

const hex = (value, digits = 4) => '0x' + value.toString(16).toUpperCase().padStart(digits, '0');
const bytesText = (count) => count.toLocaleString('en') + (count === 1 ? ' byte' : ' bytes');

function fillNumbers(id, rows) {
  const list = $(id);
  list.replaceChildren();
  for (const [term, value] of rows) {
    const dt = document.createElement('dt');
    dt.textContent = term;
    const dd = document.createElement('dd');
    dd.textContent = value;
    list.append(dt, dd);
  }
}

// ------------------------------------------------------------ strips

function colour(name) {
  return getComputedStyle(document.documentElement).getPropertyValue('--' + name).trim();
}

// Draws the bytes from..to of a range as a strip: the background, then each
// band as [start, end, colour name, part] with part "whole", "top" or
// "bottom"; every band is at least one pixel wide.
function drawStrip(canvas, from, to, bands) {
  const ratio = window.devicePixelRatio || 1;
  const width = Math.max(1, Math.round(canvas.clientWidth * ratio));
  const height = Math.round(28 * ratio);
  canvas.width = width;
  canvas.height = height;
  const context = canvas.getContext('2d');
  context.fillStyle = colour('strip');
  context.fillRect(0, 0, width, height);
  const scale = width / Math.max(1, to - from);
  for (const [start, end, name, part] of bands) {
    const a = Math.max(start, from);
    const b = Math.min(end, to);
    if (b <= a) continue;
    const x = Math.floor((a - from) * scale);
    const w = Math.max(Math.ceil(ratio), Math.ceil((b - a) * scale));
    const y = part === 'bottom' ? Math.round(height * 0.62) : 0;
    const h = part === 'whole' ? height : part === 'top' ? Math.round(height * 0.62) : height - y;
    context.fillStyle = colour(name);
    context.fillRect(x, y, w, h);
  }
}

// Runs of changed bytes from..to, as [start, end] pairs.
function changedRuns(before, after, from, to) {
  const runs = [];
  for (let i = from; i < to; ++i) {
    if (before[i] === after[i]) continue;
    const last = runs[runs.length - 1];
    if (last && last[1] === i) last[1] = i + 1;
    else runs.push([i, i + 1]);
  }
  return runs;
}

const redraws = [];
function keepDrawn(draw) {
  redraws.length = 0;
  redraws.push(draw);
  draw();
}
const redrawAll = () => redraws.forEach((draw) => draw());
window.addEventListener('resize', redrawAll);
matchMedia('(prefers-color-scheme: dark)').addEventListener('change', redrawAll);

// ------------------------------------------------------------ pack

let packDrawings = null;

async function pack() {
  const data = await chosenFile($('pack-data'));
  const image = await chosenFile($('pack-image'));
  const dest = $('pack-dest').value;
  const room = $('pack-room').value;
  const allowZero = $('pack-zero').checked;
  const optimal = $('pack-optimal').checked;
  const debug = $('pack-debug').checked;

  $('pack-result').hidden = false;
  offerDownload('pack-save-image', '', null);
  offerDownload('pack-save-debug', '', null);
  $('pack-map').hidden = true;
  if (dest.trim() === '') {
    $('pack-command').textContent = '';
    $('pack-output').textContent = '';
    showAdvice('pack-advice', 'Type dest, the image offset in hexadecimal (such as 1A000), then pack.');
    $('pack-dest').focus();
    return;
  }

  const [dataName, imageName] = runNames([data?.name, image?.name], ['data.bin', 'image.bin'], ['debug.bin']);
  const argv = ['repacker', dataName, imageName, dest];
  if (allowZero) argv.push('-0');
  if (optimal) argv.push('-optimal');
  if (debug) argv.push('-debug');
  if (room !== '') argv.push('-max=' + room);
  const files = {};
  if (data) files[dataName] = data.bytes;
  if (image) files[imageName] = image.bytes;

  // The other mode's length comes with the run, for the saving -optimal gives.
  const result = run('repacker', argv, files, { otherMode: true });
  $('pack-command').textContent = commandLine(argv);
  $('pack-output').textContent = result.stdout;
  if (result.status !== 0) {
    showAdvice('pack-advice', adviceFor('repacker', result));
    return;
  }
  showAdvice('pack-advice', '');
  const patched = result.files[imageName];
  offerDownload('pack-save-image', image.name, patched);
  offerDownload('pack-save-debug', 'debug.bin', debug ? result.files['debug.bin'] : null);

  const { dest: start, length, cacheValue, cacheCount, otherModeLength, changed: written } = result.result;
  // The room of an accepted run, for the map: the repacker prints it only
  // when the bitstring does not fit.
  const roomValue = room !== '' ? tools.parseHex(room).value : null;
  const changed = changedRuns(image.bytes, patched, written.start, written.end);
  const changedCount = changed.reduce((sum, [a, b]) => sum + b - a, 0);
  const defaultLength = optimal ? otherModeLength : length;
  const optimalLength = optimal ? length : otherModeLength;

  const rows = [
    ['Cache value', hex(cacheValue, 2) + ' (' + cacheCount + ' entries)'],
    ['Data', bytesText(data.bytes.length)],
    ['Bitstring', hex(start, 5) + ' to ' + hex(start + length - 1, 5) + ', ' + hex(length) + ' (' + bytesText(length) + ')'],
  ];
  if (roomValue !== null) rows.push(['Room', hex(roomValue) + ' (' + bytesText(roomValue) + '), ' + bytesText(roomValue - length) + ' left']);
  rows.push(['Bytes changed', changedCount.toLocaleString('en')]);
  if (otherModeLength !== undefined) {
    const saving = defaultLength - optimalLength;
    rows.push(['Default mode', bytesText(defaultLength)]);
    rows.push(['-optimal', bytesText(optimalLength) + ', ' + bytesText(saving) + ' smaller' +
      (defaultLength > 0 ? ' (' + ((100 * saving) / defaultLength).toFixed(1) + ' %)' : '')]);
  }
  rows.push(['Time in this page', result.milliseconds.toFixed(1) + ' ms']);
  fillNumbers('pack-numbers', rows);

  const roomEnd = roomValue !== null ? start + roomValue : start;
  const bands = [
    [start, Math.min(IMAGE_SIZE, roomEnd), 'room', 'whole'],
    [start, start + length, 'bitstring', 'whole'],
    ...changed.map(([a, b]) => [a, b, 'changed', 'bottom']),
  ];
  const span = Math.max(roomEnd, start + length) - start;
  const margin = Math.max(16, Math.ceil(span / 8));
  const zoomFrom = Math.max(0, start - margin);
  const zoomTo = Math.min(IMAGE_SIZE, start + span + margin);
  $('pack-zoom-from').textContent = hex(zoomFrom, 5);
  $('pack-zoom-to').textContent = hex(zoomTo, 5);
  const description = 'Bitstring at ' + hex(start, 5) + ', ' + bytesText(length) +
    (roomValue !== null ? ', in a room of ' + bytesText(roomValue) : '') + '; ' + changedCount + ' bytes changed.';
  $('pack-strip').setAttribute('aria-label', 'The whole image. ' + description);
  $('pack-zoom').setAttribute('aria-label', 'The image from ' + hex(zoomFrom, 5) + ' to ' + hex(zoomTo, 5) + '. ' + description);
  $('pack-strip-end').textContent = hex(IMAGE_SIZE, 5);
  $('pack-map').hidden = false;
  packDrawings = () => {
    drawStrip($('pack-strip'), 0, IMAGE_SIZE, bands);
    drawStrip($('pack-zoom'), zoomFrom, zoomTo, bands);
  };
  keepDrawn(() => {
    packDrawings?.();
    unpackDrawings?.();
  });
}

$('pack-form').addEventListener('submit', (event) => {
  event.preventDefault();
  busy($('pack-run'), 'Packing…', pack);
});

// ------------------------------------------------------------ unpack

const KINDS = { cache: 'cache token', literal: 'literal', copy: 'copy' };
const KINDS_PLURAL = { cache: 'cache tokens', literal: 'literals', copy: 'copies' };

// A token's values as the table shows them, in hexadecimal as debug.txt has them.
function tokenValues(token) {
  const byte = (value) => value.toString(16).toUpperCase().padStart(2, '0');
  return token.kind === 'copy'
    ? 'slot 0x' + byte(token.slot) + ', length 0x' + byte(token.length) + ': ' + token.deltas.map(byte).join(' ')
    : 'delta 0x' + byte(token.value);
}

let listing = { tokens: [], shown: [], rows: 0 };

function showListingRows() {
  const body = $('listing').tBodies[0];
  const end = Math.min(listing.shown.length, listing.rows + ROWS_AT_A_TIME);
  const fragment = document.createDocumentFragment();
  for (let i = listing.rows; i < end; ++i) {
    const token = listing.shown[i];
    const row = document.createElement('tr');
    row.className = token.kind;
    const position = document.createElement('td');
    position.textContent = '$' + token.position.toString(16).toUpperCase().padStart(4, '0');
    const kind = document.createElement('td');
    const swatch = document.createElement('span');
    swatch.className = 'swatch ' + token.kind;
    kind.append(swatch, KINDS[token.kind]);
    const values = document.createElement('td');
    values.textContent = tokenValues(token);
    row.append(position, kind, values);
    fragment.append(row);
  }
  body.append(fragment);
  listing.rows = end;
  $('listing-more').hidden = end >= listing.shown.length;
  $('listing-count').textContent = listing.shown.length.toLocaleString('en') + ' of ' +
    listing.tokens.length.toLocaleString('en') + ' tokens' + (end < listing.shown.length ? ', ' + end.toLocaleString('en') + ' shown' : '');
}

function filterListing() {
  const kind = $('listing-kind').value;
  listing.shown = kind === 'all' ? listing.tokens : listing.tokens.filter((token) => token.kind === kind);
  listing.rows = 0;
  $('listing').tBodies[0].replaceChildren();
  showListingRows();
}

$('listing-kind').addEventListener('change', filterListing);
$('listing-more').addEventListener('click', showListingRows);

let hexView = { data: new Uint8Array(0), shown: 0 };

function hexLines(data, from, to) {
  const lines = [];
  for (let offset = from; offset < to; offset += 16) {
    const row = data.subarray(offset, Math.min(offset + 16, to));
    const bytes = Array.from(row, (byte) => byte.toString(16).toUpperCase().padStart(2, '0')).join(' ');
    const text = Array.from(row, (byte) => (byte >= 0x20 && byte < 0x7f ? String.fromCharCode(byte) : '.')).join('');
    lines.push(offset.toString(16).toUpperCase().padStart(8, '0') + '  ' + bytes.padEnd(47) + '  ' + text);
  }
  return lines.join('\n');
}

function showHexBytes() {
  const from = hexView.shown;
  const to = Math.min(hexView.data.length, from + HEX_BYTES_AT_A_TIME);
  const text = hexLines(hexView.data, from, to);
  $('hex').textContent += (from > 0 && text ? '\n' : '') + text;
  hexView.shown = to;
  $('hex-more').hidden = to >= hexView.data.length;
  if (hexView.data.length === 0) $('hex').textContent = '(no bytes)';
}

$('hex-more').addEventListener('click', showHexBytes);

let unpackDrawings = null;

async function unpack() {
  const image = await chosenFile($('unpack-image'));
  const source = $('unpack-source').value;
  const length = $('unpack-length').value;
  const saveAs = $('unpack-name').value.trim() || 'data.bin';

  $('unpack-result').hidden = false;
  $('unpack-views').hidden = true;
  offerDownload('unpack-save-data', '', null);
  offerDownload('unpack-save-listing', '', null);
  if (source.trim() === '' || length.trim() === '') {
    $('unpack-command').textContent = '';
    $('unpack-output').textContent = '';
    showAdvice('unpack-advice', 'Type the source and the length in hexadecimal, as the repacker printed them, then unpack.');
    $(source.trim() === '' ? 'unpack-source' : 'unpack-length').focus();
    return;
  }

  const [imageName, outputName] = runNames([image?.name, saveAs], ['image.bin', 'data.bin'], ['debug.txt']);
  const argv = ['unpacker', imageName, outputName, source, length, '-debug'];
  const result = run('unpacker', argv, image ? { [imageName]: image.bytes } : {});
  $('unpack-command').textContent = commandLine(argv);
  $('unpack-output').textContent = result.stdout;
  if (result.status !== 0) {
    showAdvice('unpack-advice', adviceFor('unpacker', result));
    return;
  }
  showAdvice('unpack-advice', '');
  const data = result.files[outputName];
  offerDownload('unpack-save-data', saveAs, data);
  offerDownload('unpack-save-listing', 'debug.txt', result.files['debug.txt']);

  listing = { tokens: result.result.tokens, shown: [], rows: 0 };
  filterListing();
  hexView = { data, shown: 0 };
  $('hex').textContent = '';
  showHexBytes();

  const counts = { cache: 0, literal: 0, copy: 0 };
  for (const token of listing.tokens) counts[token.kind] += 1;
  fillNumbers('unpack-numbers', [
    ['Data', bytesText(data.length)],
    ['Bitstring', bytesText(result.result.length)],
    ['Tokens', Object.entries(counts).map(([kind, count]) => count + ' ' + (count === 1 ? KINDS : KINDS_PLURAL)[kind]).join(', ')],
    ['Time in this page', result.milliseconds.toFixed(1) + ' ms'],
  ]);
  const end = Math.max(1, data.length);
  $('unpack-strip-end').textContent = String(data.length);
  $('unpack-strip').setAttribute('aria-label', 'Tokens along ' + bytesText(data.length) + ' of data: ' +
    counts.cache + ' cache tokens, ' + counts.literal + ' literals, ' + counts.copy + ' copies.');
  const bands = listing.tokens.map((token) => [token.position, token.position + token.length, token.kind, 'whole']);
  $('unpack-views').hidden = false;
  unpackDrawings = () => drawStrip($('unpack-strip'), 0, end, bands);
  keepDrawn(() => {
    packDrawings?.();
    unpackDrawings?.();
  });
}

$('unpack-form').addEventListener('submit', (event) => {
  event.preventDefault();
  busy($('unpack-run'), 'Unpacking…', unpack);
});
