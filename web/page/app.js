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
const MAX_BITSTRING_LENGTH = tools?.MAX_BITSTRING_LENGTH;
for (const label of document.querySelectorAll('.image-size')) {
  label.textContent = tools ? ' (' + IMAGE_SIZE.toLocaleString('en') + ' bytes)' : '';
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

// ------------------------------------------------------------ numbers

const hex = (value, digits = 4) => '0x' + value.toString(16).toUpperCase().padStart(digits, '0');
const bytesText = (count) => count.toLocaleString('en') + (count === 1 ? ' byte' : ' bytes');
// A value as hex and decimal: "0x1A000 = 106,496".
const bothBases = (value) => hex(value, 1) + ' = ' + value.toLocaleString('en');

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

// ------------------------------------------------------------ offsets and lengths as typed

// Full-width digits, letters and spaces (as a Japanese input method types
// them) in their ASCII forms.
function asciiForm(text) {
  return text.replace(/[\uFF01-\uFF5E]/g, (c) => String.fromCharCode(c.charCodeAt(0) - 0xfee0)).replace(/\u3000/g, ' ');
}

// What a character that stops a number is, in words, with a hint for the
// usual slips.
function stopText(character) {
  const name = character === ' ' ? 'a space' : '"' + character + '"';
  if (/[oO]/.test(character)) return name + ' (the letter O, not the digit 0)';
  if (/[lI]/.test(character)) return name + ' (a letter, not the digit 1)';
  if (/[ ,._']/.test(character)) return name + ' (no separators between the digits)';
  if (/[-+]/.test(character)) return name + ' (no sign)';
  return name;
}

// Reads a hexadecimal field: { empty } when nothing is typed, { value, word }
// for a clean number (word: the argument the console tool is given), or
// { message } saying what was typed, what the console tool would have read,
// and why it is refused.  Full-width forms, a 0x in front and an h behind
// are fine.
function readHexField(label, typed) {
  const text = asciiForm(typed).trim();
  if (text === '') return { empty: true };
  const clean = /^(?:0[xX])?([0-9A-Fa-f]+)[hH]?$/.exec(text);
  if (clean && clean[1].replace(/^0+(?=.)/, '').length <= 8) {
    return { value: parseInt(clean[1], 16), word: clean[1] };
  }
  let reading;
  const scan = tools ? tools.parseHex(typed) : { converted: false };
  if (!scan.converted) reading = 'the console tool would find no number in it';
  else if (scan.value < 0 || /^\s*-/.test(typed)) reading = 'the console tool would read it as a negative number';
  else reading = 'the console tool would read only ' + bothBases(scan.value);
  if (clean) {
    return { message: label + ': "' + typed + '" has more than eight hexadecimal digits, more than any offset or length.' };
  }
  const digitsFrom = /^0[xX]/.test(text) ? 2 : 0;
  const stop = text.slice(digitsFrom).search(/[^0-9A-Fa-f]/) + digitsFrom;
  return {
    message: label + ': "' + typed + '" is not a hexadecimal number; ' + reading + ', stopping at ' +
      stopText(text[stop]) + '. Type only the digits 0–9 and the letters A–F, such as 1A000.',
  };
}

// The fields with a number, by id: the name their messages use.
const NUMBER_FIELDS = {
  'pack-dest': 'Dest',
  'pack-room': 'Room (-max=)',
  'unpack-source': 'Source',
  'unpack-length': 'Length',
};

// Shows under a number field what it reads as, or why it is refused.
function showFieldReading(id) {
  const field = $(id);
  const reading = readHexField(NUMBER_FIELDS[id], field.value);
  const check = $(id + '-check');
  check.classList.toggle('wrong', Boolean(reading.message));
  if (reading.message) field.setAttribute('aria-invalid', 'true');
  else field.removeAttribute('aria-invalid');
  check.textContent = reading.message ?? (reading.empty ? '' : 'Reads as ' + bothBases(reading.value));
  return reading;
}

// ------------------------------------------------------------ file names

// A name as every run, command line and download of the page has it: the
// part after the last folder separator, with characters that file systems
// refuse made "_"; the fallback when nothing is left.
function fileName(text, fallback) {
  const last = String(text ?? '').split(/[\/\\]/).pop();
  const name = last.replace(/[\u0000-\u001f<>:"|?*]/g, '_').replace(/^[\s.]+|[\s.]+$/g, '');
  return name === '' ? fallback : name;
}

// The name, or, if it is one of `taken` (letter case aside), the name with
// -2, -3, ... before its extension.
function distinctName(name, taken) {
  const used = new Set(taken.map((other) => other.toLowerCase()));
  if (!used.has(name.toLowerCase())) return name;
  const dot = name.lastIndexOf('.');
  const [stem, extension] = dot > 0 ? [name.slice(0, dot), name.slice(dot)] : [name, ''];
  for (let n = 2; ; ++n) {
    const candidate = stem + '-' + n + extension;
    if (!used.has(candidate.toLowerCase())) return candidate;
  }
}

// The default name of a patched image: "game.rom" becomes "game-patched.rom".
function patchedName(name) {
  const dot = name.lastIndexOf('.');
  return dot > 0 ? name.slice(0, dot) + '-patched' + name.slice(dot) : name + '-patched';
}

// A command line as a shell shows it.
function commandLine(words) {
  return words.map((word) => (/^[\w.,:=+@%\/-]+$/.test(word) ? word : "'" + word.replace(/'/g, "'\\''") + "'")).join(' ');
}

// The chosen file of an input, as { name, bytes }, or null.
async function chosenFile(input) {
  const file = input.files[0];
  return file ? { name: file.name, bytes: new Uint8Array(await file.arrayBuffer()) } : null;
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

// A download button: shown and working with bytes, hidden without.  The
// name is asked for at the click, so that it may change in between.
function offerDownload(id, nameOf, bytes) {
  const button = $(id);
  button.hidden = bytes === null;
  button.disabled = false;
  button.onclick = bytes === null ? null : () => download(nameOf(), bytes);
}

// Chooses a file for an input as its own dialog does, and tells the page.
function chooseFiles(input, files) {
  input.files = files;
  input.dispatchEvent(new Event('change', { bubbles: true }));
}

function showNote(id, text) {
  $(id).textContent = text;
  $(id).hidden = text === '';
}

// Dropping files on a field's box chooses the first, and says so when there
// were more.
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
    const dropped = event.dataTransfer.files;
    if (!dropped.length) return;
    const chosen = new DataTransfer();
    chosen.items.add(dropped[0]);
    chooseFiles(input, chosen.files);
    if (dropped.length > 1) {
      showNote(input.id + '-note', dropped.length + ' files were dropped here; only the first was taken: ' + dropped[0].name + '.');
    }
  });
  input.addEventListener('change', () => showNote(input.id + '-note', ''));
}

// ------------------------------------------------------------ results: busy, out of date, announced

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

// A panel's result, once shown, is out of date when any of its inputs
// changes: it is marked so and its downloads are disabled until the next run.
function markStale(panel) {
  const result = $(panel + '-result');
  if (result.hidden || result.classList.contains('stale')) return;
  result.classList.add('stale');
  $(panel + '-stale').hidden = false;
  for (const button of result.querySelectorAll('.downloads button')) button.disabled = true;
}

function markFresh(panel) {
  $(panel + '-result').classList.remove('stale');
  $(panel + '-stale').hidden = true;
}

// Success is said in the panel's polite live region, failure in its alert.
function announce(panel, text) {
  $(panel + '-status').textContent = text;
}

function showAdvice(id, sentence) {
  $(id).textContent = sentence || '';
  $(id).hidden = !sentence;
}

function showWarning(panel, sentence) {
  $(panel + '-warning-text').textContent = sentence || '';
  $(panel + '-warning').hidden = !sentence;
}

// The command line of a run and what the tool printed; none before a run.
function showRun(panel, argv, stdout) {
  $(panel + '-command').textContent = argv ? commandLine(argv) : '';
  $(panel + '-command').parentElement.hidden = !argv;
  $(panel + '-output').textContent = stdout;
  $(panel + '-output').hidden = !argv;
}

// The result of a panel that did not run: why, and the field to fix.
function refuseBeforeRun(panel, sentence, fieldId) {
  $(panel + '-result').hidden = false;
  markFresh(panel);
  $(panel + '-summary').textContent = 'Nothing was run: ' + (panel === 'pack' ? 'not packed.' : 'not unpacked.');
  showRun(panel, null, '');
  announce(panel, '');
  showAdvice(panel + '-advice', sentence);
  $(fieldId).focus();
}

// ------------------------------------------------------------ what to do about a refusal

// The console text's last line, which is the message of a refusal.
function lastLine(text) {
  const lines = text.split('\n').filter((line) => line !== '');
  return lines.length ? lines[lines.length - 1] : '';
}

// "The image is 262,144 bytes: an image is exactly 262,160 bytes (0x40010),
// so this one is 16 bytes short."
function imageSizeAdvice(size) {
  const difference = size - IMAGE_SIZE;
  return 'The image is ' + bytesText(size) + ', but an image must be exactly ' + bytesText(IMAGE_SIZE) + ' (' +
    hex(IMAGE_SIZE, 5) + '): this one is ' + bytesText(Math.abs(difference)) + (difference < 0 ? ' short' : ' too long') +
    '. Choose the whole image file.';
}

// Per tool, the start of each refusal and the sentence for it, which may
// take the run's numbers: { imageSize, dest, room, source, length, result }.
const ADVICE = {
  repacker: [
    ['Error loading input file', () => 'The data file could not be read: choose it again.'],
    ['Unable to allocate memory', () => 'The data file is too large to pack in this browser: pack a smaller one.'],
    ['Error loading output file', () => 'The image could not be read: choose it again.'],
    ['Output file size error', (run) => imageSizeAdvice(run.imageSize)],
    ['Destination address error', (run) => 'Dest: ' + hex(run.dest >>> 0, 1) + ' is no offset inside the image; the image ends at ' +
      hex(IMAGE_SIZE - 1, 5) + '.'],
    ['Room size error', () => 'Room: type the room as a hexadecimal number of bytes, such as 800, or leave the field empty.'],
    ['Bitstring does not fit', (run) => 'The packed block is ' + bytesText(run.result.length) + ', more than the room of ' +
      bytesText(run.room) + ' you gave: give more room, tick "Pack as small as possible", or pack less data.'],
    ['Data length error', (run) => {
      const length = run.result.length;
      if (length > IMAGE_SIZE) {
        return 'The packed block is ' + bytesText(length) + ' and the whole image only ' + bytesText(IMAGE_SIZE) +
          ': no dest can hold it. Pack less data, or data that packs smaller.';
      }
      // A block may end on the image's last byte: the unpacker reads it there.
      return 'At dest ' + hex(run.dest, 5) + ' the packed block (' + bytesText(length) + ') would run past the end of the image (' +
        bytesText(IMAGE_SIZE) + '). The highest dest that holds it, ending on the image\'s last byte, is ' +
        hex(IMAGE_SIZE - length, 5) + '.';
    }],
  ],
  unpacker: [
    ['Error loading input file', () => 'The image could not be read: choose it again.'],
    ['Input file size error', (run) => imageSizeAdvice(run.imageSize)],
    ['Error loading output file', () => 'Save the data as: type another name.'],
    ['Source address error', (run) => 'Source: ' + hex(run.source >>> 0, 1) + ' is not inside the image, whose offsets run from 0 to ' +
      hex(IMAGE_SIZE - 1, 5) + '.'],
    ['Data length error', (run) => {
      const length = Math.min(run.length, MAX_BITSTRING_LENGTH);
      return 'Source and length: ' + hex(run.source, 1) + ' + ' + hex(length, 1) + ' = ' + hex(run.source + length, 1) +
        ' runs past the end of the image: the block may end on its last byte, ' + hex(IMAGE_SIZE - 1, 5) + ', but no later (source + ' +
        'length at most ' + hex(IMAGE_SIZE, 5) + '). Check both against what the repacker printed.';
    }],
  ],
};

function adviceFor(tool, result, numbers) {
  if (result.stopped) return 'The tools stopped unexpectedly (' + result.stopped + '): reload the page and try again.';
  const message = lastLine(result.stdout);
  for (const [start, sentence] of ADVICE[tool]) {
    if (message.startsWith(start)) return sentence({ ...numbers, result: result.result });
  }
  return 'The run did not succeed: check the files and the numbers, then try again.';
}

// ------------------------------------------------------------ remembered settings

const SETTINGS_KEY = 'bitstring-tools settings';
const REMEMBERED = ['pack-dest', 'pack-room', 'pack-zero', 'pack-optimal', 'pack-debug', 'unpack-source', 'unpack-length'];
const valueKey = (id) => ($(id).type === 'checkbox' ? 'checked' : 'value');

function storage() {
  try {
    return window.localStorage;
  } catch {
    return null;  // storage turned off in this browser
  }
}

function rememberSettings() {
  const settings = Object.fromEntries(REMEMBERED.map((id) => [id, $(id)[valueKey(id)]]));
  try {
    storage()?.setItem(SETTINGS_KEY, JSON.stringify(settings));
  } catch {
    // full or refused: the page works on without
  }
}

function restoreSettings() {
  let settings = {};
  try {
    settings = JSON.parse(storage()?.getItem(SETTINGS_KEY) ?? '{}') ?? {};
  } catch {
    settings = {};
  }
  for (const id of REMEMBERED) {
    if (id in settings && typeof settings[id] === typeof $(id)[valueKey(id)]) $(id)[valueKey(id)] = settings[id];
  }
}

$('forget-settings').addEventListener('click', () => {
  try {
    storage()?.removeItem(SETTINGS_KEY);
  } catch {
    // nothing stored
  }
  for (const id of REMEMBERED) $(id)[valueKey(id)] = valueKey(id) === 'checked' ? false : '';
  for (const id of Object.keys(NUMBER_FIELDS)) showFieldReading(id);
  markStale('pack');
  markStale('unpack');
  $('forget-status').textContent = 'Forgotten, and the fields emptied.';
});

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

// ------------------------------------------------------------ pack: a session of packs into one image

// The image the packs go into: the chosen file as it is on disk, and after
// each pack the image as that pack left it, so that packs add up.
const session = { file: null, current: null, blocks: [] };
// The last pack that succeeded: what Check, the downloads and Unpack take.
let lastPack = null;

function showSession() {
  const count = session.blocks.length;
  $('pack-restart').hidden = count === 0;
  $('unpack-use-packed').hidden = count === 0;
  showNote('pack-session', count === 0 ? '' : 'In use: ' + session.file.name + ' with ' +
    (count === 1 ? 'the block' : count + ' blocks') + ' packed on this page (at ' +
    session.blocks.map((block) => hex(block.start, 5)).join(', ') + '). The next pack adds to it.');
}

function startAgainFromTheFile() {
  session.current = null;
  session.blocks = [];
  showSession();
  markStale('pack');
}

$('pack-image').addEventListener('change', () => {
  session.file = null;
  startAgainFromTheFile();
});
$('pack-restart').addEventListener('click', () => {
  startAgainFromTheFile();
  announce('pack', 'The next pack starts again from the image file as it is on disk.');
  $('pack-image').focus();
});

// The name the patched image downloads under.
const savedImageName = () => distinctName(fileName($('pack-save-name').value, lastPack.saveName), ['debug.bin']);

let packDrawings = null;

async function pack() {
  const data = await chosenFile($('pack-data'));
  if (session.current === null) session.file = await chosenFile($('pack-image'));
  const dest = showFieldReading('pack-dest');
  const room = showFieldReading('pack-room');
  const optimal = $('pack-optimal').checked;
  const debug = $('pack-debug').checked;

  offerDownload('pack-save-image', null, null);
  offerDownload('pack-save-debug', null, null);
  $('pack-downloads').hidden = true;
  $('pack-map').hidden = true;
  $('pack-check-result').hidden = true;
  showWarning('pack', '');
  const refusal =
    !data ? ['Choose the data file to pack (or drop it on its box).', 'pack-data'] :
    !session.file ? ['Choose the image to pack into (or drop it on its box).', 'pack-image'] :
    dest.empty ? ['Dest: type where the block goes in the image, in hexadecimal, such as 1A000.', 'pack-dest'] :
    dest.message ? [dest.message, 'pack-dest'] :
    room.message ? [room.message, 'pack-room'] : null;
  if (refusal) {
    refuseBeforeRun('pack', ...refusal);
    return;
  }

  const dataName = distinctName(fileName(data.name, 'data.bin'), ['debug.bin']);
  const imageName = distinctName(fileName(session.file.name, 'image.bin'), ['debug.bin', dataName]);
  const argv = ['repacker', dataName, imageName, dest.word];
  if ($('pack-zero').checked) argv.push('-0');
  if (optimal) argv.push('-optimal');
  if (debug) argv.push('-debug');
  if (!room.empty) argv.push('-max=' + room.word);
  const before = session.current ?? session.file.bytes;

  // The other mode's length comes with the run, for the saving -optimal gives.
  const result = run('repacker', argv, { [dataName]: data.bytes, [imageName]: before }, { otherMode: true });
  $('pack-result').hidden = false;
  markFresh('pack');
  showRun('pack', argv, result.stdout);
  if (result.status !== 0) {
    showAdvice('pack-advice', adviceFor('repacker', result, { imageSize: before.length, dest: dest.value, room: room.value }));
    $('pack-summary').textContent = 'Not packed: the repacker refused (its message and what to do are below).';
    announce('pack', '');
    $('pack-summary').focus();
    return;
  }
  showAdvice('pack-advice', '');
  const patched = result.files[imageName];
  const { dest: start, length, cacheValue, cacheCount, otherModeLength, changed: written } = result.result;
  session.current = patched;
  // Earlier blocks this one writes over, as the next pack's user should know.
  const overlapped = session.blocks.filter((block) => block.start < start + length && start < block.end);
  session.blocks.push({ start, end: start + length, name: data.name });
  showSession();
  lastPack = { data, dataName, imageName, image: patched, start, word: dest.word, length, saveName: patchedName(imageName) };

  $('pack-save-name').value = lastPack.saveName;
  $('pack-downloads').hidden = false;
  offerDownload('pack-save-image', savedImageName, patched);
  offerDownload('pack-save-debug', () => 'debug.bin', debug ? result.files['debug.bin'] : null);
  for (const id of ['pack-check', 'pack-to-unpack']) $(id).disabled = false;
  const tooLong = length > MAX_BITSTRING_LENGTH;
  showWarning('pack', tooLong ? 'Too long to unpack whole: this packed block is ' + bytesText(length) + ' (' + hex(length) +
    '), but the unpacker reads at most ' + bytesText(MAX_BITSTRING_LENGTH) + ' (' + hex(MAX_BITSTRING_LENGTH) +
    ') of a block, so unpacking it gives back only the start of the data. Pack less data, or set the room to 2000 ' +
    'to have such a pack refused.' : '');

  const summary = 'Packed ' + dataName + ' into ' + imageName + ' at ' + hex(start, 5) + ': ' + bytesText(length) + ' (' +
    hex(length) + ')' + (session.blocks.length > 1 ? ', block ' + session.blocks.length + ' of this image' : '') + '.' +
    (overlapped.length ? ' It writes over the block packed before at ' + overlapped.map((block) => hex(block.start, 5)).join(' and ') +
      ' (use "Start again from the file" to pack into the image as it was).' : '') +
    (tooLong ? ' Warning: too long to unpack whole.' : '');
  $('pack-summary').textContent = summary;
  announce('pack', summary);
  showPackMap({ before, patched, start, length, written, room, data, cacheValue, cacheCount, optimal, otherModeLength,
    milliseconds: result.milliseconds });
  $('pack-summary').focus();
}

function showPackMap({ before, patched, start, length, written, room, data, cacheValue, cacheCount, optimal, otherModeLength, milliseconds }) {
  // The room of an accepted run, for the map: the repacker prints it only
  // when the bitstring does not fit.
  const roomValue = room.empty ? null : room.value;
  const changed = changedRuns(before, patched, written.start, written.end);
  const changedCount = changed.reduce((sum, [a, b]) => sum + b - a, 0);
  const defaultLength = optimal ? otherModeLength : length;
  const optimalLength = optimal ? length : otherModeLength;
  const earlier = session.blocks.slice(0, -1);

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
  if (earlier.length) {
    rows.push(['Packed before', earlier.map((block) => hex(block.start, 5) + ' to ' + hex(block.end - 1, 5) + ' (' + block.name + ')').join(', ')]);
  }
  rows.push(['Time in this page', milliseconds.toFixed(1) + ' ms']);
  fillNumbers('pack-numbers', rows);

  const roomEnd = roomValue !== null ? start + roomValue : start;
  const bands = [
    ...earlier.map((block) => [block.start, block.end, 'earlier', 'whole']),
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
    (roomValue !== null ? ', in a room of ' + bytesText(roomValue) : '') + '; ' + changedCount + ' bytes changed' +
    (earlier.length ? '; ' + earlier.length + ' blocks packed before it' : '') + '.';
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

// The first position at which two arrays differ, or the shorter one's length.
function commonPrefix(a, b) {
  const end = Math.min(a.length, b.length);
  let i = 0;
  while (i < end && a[i] === b[i]) ++i;
  return i;
}

// Check: the block just packed unpacked from the patched image, compared
// with the data file, in words.
function checkLastPack() {
  const { data, dataName, imageName, image, start, word, length } = lastPack;
  const outputName = distinctName('check.bin', [imageName]);
  const result = run('unpacker', ['unpacker', imageName, outputName, word, length.toString(16).toUpperCase()], { [imageName]: image });
  const back = result.files[outputName];
  const whole = data.bytes.length;
  let sentence;
  if (result.status !== 0 || !back) {
    sentence = 'Check failed: the unpacker refused to read the block (' + (lastLine(result.stdout) || result.stopped) + ').';
  } else {
    const same = commonPrefix(back, data.bytes);
    if (same === whole && back.length === whole) {
      sentence = 'Check passed: the block at ' + hex(start, 5) + ' unpacks to all ' + bytesText(whole) + ' of ' + dataName + ', byte for byte.';
    } else if (whole === 0 && back.length === 1 && back[0] === 0) {
      // The one block that cannot come back as itself: no bitstring decodes to nothing.
      sentence = 'Check: ' + dataName + ' is empty, and the block at ' + hex(start, 5) + ' unpacks to one byte, 00. Empty data ' +
        'packs as the bitstring 00 FF, and the unpacker reads the first fill bit of its FF as a cache token of the cache value 00.';
    } else if (same === back.length && length > MAX_BITSTRING_LENGTH) {
      sentence = 'Check failed: only ' + back.length.toLocaleString('en') + ' of the ' + bytesText(whole) + ' of ' + dataName +
        ' come back, because the unpacker reads at most ' + bytesText(MAX_BITSTRING_LENGTH) + ' of a block and this one is ' +
        bytesText(length) + '.';
    } else {
      sentence = 'Check failed: the unpacked data differs from ' + dataName + ' from byte ' + same.toLocaleString('en') + ' (' +
        hex(same, 1) + ') on; it has ' + bytesText(back.length) + ', the data file ' + bytesText(whole) + '.';
    }
  }
  $('pack-check-result').textContent = sentence;
  $('pack-check-result').classList.toggle('failed', sentence.startsWith('Check failed'));
  $('pack-check-result').hidden = false;
  announce('pack', sentence);
  $('pack-check-result').focus();
}

// Unpack takes the image as packed so far, with the last pack's source and length.
function useInUnpack() {
  const image = new DataTransfer();
  image.items.add(new File([session.current], savedImageName()));
  chooseFiles($('unpack-image'), image.files);
  $('unpack-source').value = lastPack.word;
  // As the repacker printed it.
  $('unpack-length').value = lastPack.length.toString(16).toUpperCase().padStart(4, '0');
  showFieldReading('unpack-source');
  showFieldReading('unpack-length');
  rememberSettings();
  showNote('unpack-image-note', 'Taken from Pack: the image as packed on this page (' + savedImageName() +
    '), with the source and length of its last block.');
}

$('pack-check').addEventListener('click', checkLastPack);
$('pack-to-unpack').addEventListener('click', () => {
  useInUnpack();
  $('unpack-run').focus();
});
$('unpack-use-packed').addEventListener('click', useInUnpack);
$('pack-limit-room').addEventListener('click', () => {
  $('pack-room').value = MAX_BITSTRING_LENGTH.toString(16).toUpperCase();
  showFieldReading('pack-room');
  rememberSettings();
  markStale('pack');
  $('pack-room').focus();
});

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

let hexView = { data: new Uint8Array(0), shown: 0, cells: null };

// The text column's cell of each byte: in ASCII a printable character or a
// dot; in Shift-JIS also half-width katakana, and a two-byte character in its
// first byte's cell (the second's is empty), as the browser decodes it.
function textCells(data, encoding) {
  const printable = (byte) => (byte >= 0x20 && byte < 0x7f ? String.fromCharCode(byte) : '.');
  if (encoding !== 'shift_jis') return Array.from(data, printable);
  const decoder = new TextDecoder('shift_jis', { fatal: true });
  const decoded = (from, to) => {
    try {
      return decoder.decode(data.subarray(from, to));
    } catch {
      return null;
    }
  };
  const cells = new Array(data.length);
  for (let i = 0; i < data.length; ++i) {
    const byte = data[i];
    const lead = (byte >= 0x81 && byte <= 0x9f) || (byte >= 0xe0 && byte <= 0xfc);
    const pair = lead && i + 1 < data.length ? decoded(i, i + 2) : null;
    if (pair !== null && pair.length === 1 && pair !== '\ufffd') {
      cells[i] = pair;
      cells[++i] = '';
    } else if (byte >= 0xa1 && byte <= 0xdf) {
      cells[i] = decoded(i, i + 1) ?? '.';
    } else {
      cells[i] = printable(byte);
    }
  }
  return cells;
}

function hexLines(data, cells, from, to) {
  const lines = [];
  for (let offset = from; offset < to; offset += 16) {
    const end = Math.min(offset + 16, to);
    const bytes = Array.from(data.subarray(offset, end), (byte) => byte.toString(16).toUpperCase().padStart(2, '0')).join(' ');
    // A character begun on the row before holds this row's first cell.
    const text = (cells[offset] === '' ? ' ' : '') + cells.slice(offset, end).join('');
    lines.push(offset.toString(16).toUpperCase().padStart(8, '0') + '  ' + bytes.padEnd(47) + '  ' + text);
  }
  return lines.join('\n');
}

function showHexBytes() {
  const from = hexView.shown;
  const to = Math.min(hexView.data.length, from + HEX_BYTES_AT_A_TIME);
  const text = hexLines(hexView.data, hexView.cells, from, to);
  $('hex').textContent += (from > 0 && text ? '\n' : '') + text;
  hexView.shown = to;
  $('hex-more').hidden = to >= hexView.data.length;
  if (hexView.data.length === 0) $('hex').textContent = '(no bytes)';
}

// Shows the data's first bytes again, with the text column as chosen.
function showHex(data) {
  hexView = { data, shown: 0, cells: textCells(data, $('hex-text').value) };
  $('hex').textContent = '';
  showHexBytes();
}

$('hex-more').addEventListener('click', showHexBytes);
$('hex-text').addEventListener('change', () => showHex(hexView.data));

let unpackDrawings = null;

// The run's names: the image's, and the data's, which is never the image's
// nor debug.txt.
function unpackNames(imageFileName, saveAs) {
  const imageName = distinctName(fileName(imageFileName, 'image.bin'), ['debug.txt']);
  const outputName = distinctName(fileName(saveAs, 'data.bin'), ['debug.txt', imageName]);
  return [imageName, outputName];
}

// Says under "Save the data as" when the data will have another name.
function showSaveName() {
  const typed = $('unpack-name').value.trim();
  const wanted = fileName(typed, 'data.bin');
  const [, outputName] = unpackNames($('unpack-image').files[0]?.name, typed);
  $('unpack-name-check').textContent = outputName === typed ? '' :
    'The data will be saved as ' + outputName + (outputName === wanted ? '.' :
      wanted.toLowerCase() === 'debug.txt' ? ', since debug.txt is the name of the listing.' : ', since the image has that name.');
}

async function unpack() {
  const image = await chosenFile($('unpack-image'));
  const source = showFieldReading('unpack-source');
  const length = showFieldReading('unpack-length');

  $('unpack-views').hidden = true;
  offerDownload('unpack-save-data', null, null);
  offerDownload('unpack-save-listing', null, null);
  showWarning('unpack', '');
  const refusal =
    !image ? ['Choose the image to unpack from (or drop it on its box).', 'unpack-image'] :
    source.empty ? ['Source: type where the packed block starts, in hexadecimal, as you gave it to Pack (such as 1A000).', 'unpack-source'] :
    source.message ? [source.message, 'unpack-source'] :
    length.empty ? ['Length: type the length of the packed block in hexadecimal, as the repacker printed it ("Repacked data size").', 'unpack-length'] :
    length.message ? [length.message, 'unpack-length'] : null;
  if (refusal) {
    refuseBeforeRun('unpack', ...refusal);
    return;
  }

  const [imageName, outputName] = unpackNames(image.name, $('unpack-name').value);
  const argv = ['unpacker', imageName, outputName, source.word, length.word, '-debug'];
  const result = run('unpacker', argv, { [imageName]: image.bytes });
  $('unpack-result').hidden = false;
  markFresh('unpack');
  showRun('unpack', argv, result.stdout);
  if (result.status !== 0) {
    showAdvice('unpack-advice', adviceFor('unpacker', result, { imageSize: image.bytes.length, source: source.value, length: length.value }));
    $('unpack-summary').textContent = 'Not unpacked: the unpacker refused (its message and what to do are below).';
    announce('unpack', '');
    $('unpack-summary').focus();
    return;
  }
  showAdvice('unpack-advice', '');
  const data = result.files[outputName];
  offerDownload('unpack-save-data', () => outputName, data);
  offerDownload('unpack-save-listing', () => 'debug.txt', result.files['debug.txt']);
  const { length: read, lengthCut } = result.result;
  showWarning('unpack', lengthCut ? 'The data may be short: you gave a length of ' + hex(length.value, 1) + ' (' + bytesText(length.value) +
    '), but the unpacker reads at most ' + bytesText(MAX_BITSTRING_LENGTH) + ' (' + hex(MAX_BITSTRING_LENGTH) + ') of a packed block. It read ' +
    bytesText(read) + ' of the block and gave ' + bytesText(data.length) + ' of data; the rest of the data was not read.' : '');

  listing = { tokens: result.result.tokens, shown: [], rows: 0 };
  filterListing();
  showHex(data);

  const counts = { cache: 0, literal: 0, copy: 0 };
  for (const token of listing.tokens) counts[token.kind] += 1;
  fillNumbers('unpack-numbers', [
    ['Data', bytesText(data.length)],
    ['Bitstring', bytesText(read) + (lengthCut ? ' read, of the ' + bytesText(length.value) + ' given' : '')],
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
  const summary = 'Unpacked ' + bytesText(data.length) + ' from ' + imageName + ' at ' + hex(source.value, 5) + ' into ' + outputName + '.' +
    (lengthCut ? ' Warning: the length was cut, the data may be short.' : '');
  $('unpack-summary').textContent = summary;
  announce('unpack', summary);
  $('unpack-summary').focus();
}

$('unpack-form').addEventListener('submit', (event) => {
  event.preventDefault();
  busy($('unpack-run'), 'Unpacking…', unpack);
});

// ------------------------------------------------------------ the fields as the page starts and as they change

restoreSettings();
for (const id of Object.keys(NUMBER_FIELDS)) {
  $(id).addEventListener('input', () => showFieldReading(id));
  showFieldReading(id);
}
for (const panel of ['pack', 'unpack']) {
  for (const kind of ['input', 'change']) {
    $(panel + '-form').addEventListener(kind, () => {
      markStale(panel);
      rememberSettings();
    });
  }
}
for (const id of ['unpack-name', 'unpack-image']) $(id).addEventListener(id === 'unpack-name' ? 'input' : 'change', showSaveName);
showSaveName();
