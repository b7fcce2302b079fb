// The names of the files a run is given and the page offers for download,
// and the command line a run is shown as.  A run's names are never equal to
// each other (letter case aside) nor to the debug file the run may write.

// A name as every run, command line and download of the page has it: the
// part after the last folder separator, with characters that file systems
// refuse made "_"; the fallback when nothing is left.
export function fileName(text, fallback) {
  const last = String(text ?? '').split(/[\/\\]/).pop();
  const name = last.replace(/[\u0000-\u001f<>:"|?*]/g, '_').replace(/^[\s.]+|[\s.]+$/g, '');
  return name === '' ? fallback : name;
}

// The name, or, if it is one of `taken` (letter case aside), the name with
// -2, -3, ... before its extension.
export function distinctName(name, taken) {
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
export function patchedName(name) {
  const dot = name.lastIndexOf('.');
  return dot > 0 ? name.slice(0, dot) + '-patched' + name.slice(dot) : name + '-patched';
}

// The names of a pack's files: the data's, never debug.bin, and the image's,
// never debug.bin nor the data's.
export function packNames(dataFileName, imageFileName) {
  const dataName = distinctName(fileName(dataFileName, 'data.bin'), ['debug.bin']);
  const imageName = distinctName(fileName(imageFileName, 'image.bin'), ['debug.bin', dataName]);
  return { dataName, imageName };
}

// The name a patched image downloads under: as typed, or the default, never
// debug.bin.
export const savedImageName = (typed, defaultName) => distinctName(fileName(typed, defaultName), ['debug.bin']);

// The names of an unpack's files: the image's, and the data's, which is
// never the image's nor debug.txt.
export function unpackNames(imageFileName, saveAs) {
  const imageName = distinctName(fileName(imageFileName, 'image.bin'), ['debug.txt']);
  const outputName = distinctName(fileName(saveAs, 'data.bin'), ['debug.txt', imageName]);
  return { imageName, outputName };
}

// What the page says under "Save the data as" when the data will have
// another name than the one typed; '' when it keeps it.
export function saveNameNote(saveAs, imageFileName) {
  const typed = saveAs.trim();
  const wanted = fileName(typed, 'data.bin');
  const { outputName } = unpackNames(imageFileName, typed);
  if (outputName === typed) return '';
  return 'The data will be saved as ' + outputName + (outputName === wanted ? '.' :
    wanted.toLowerCase() === 'debug.txt' ? ', since debug.txt is the name of the listing.' : ', since the image has that name.');
}

// A word quoted for the shell: taken as it is, whatever it holds.
export const shellQuoted = (word) => "'" + word.replace(/'/g, "'\\''") + "'";

// A command line as a shell shows it: only the words that need it quoted.
export function commandLine(words) {
  return words.map((word) => (/^[\w.,:=+@%\/-]+$/.test(word) ? word : shellQuoted(word))).join(' ');
}
