// Small helpers over the page's elements, shared by the panels.

export const byId = (id) => document.getElementById(id);

// A list of numbers (a <dl>) made anew from [term, value] rows.
export function fillNumbers(list, rows) {
  list.replaceChildren();
  for (const [term, value] of rows) {
    const dt = document.createElement('dt');
    dt.textContent = term;
    const dd = document.createElement('dd');
    dd.textContent = value;
    list.append(dt, dd);
  }
}

// The chosen file of an input, as { name, bytes }, or null.
export async function chosenFile(input) {
  const file = input.files[0];
  return file ? { name: file.name, bytes: new Uint8Array(await file.arrayBuffer()) } : null;
}

// Chooses files for an input as its own dialog does, and tells the page.
export function chooseFiles(input, files) {
  input.files = files;
  input.dispatchEvent(new Event('change', { bubbles: true }));
}

// Chooses one file of these bytes, by this name, for an input.
export function chooseBytes(input, bytes, name) {
  const chosen = new DataTransfer();
  chosen.items.add(new File([bytes], name));
  chooseFiles(input, chosen.files);
}

// Offers the bytes (or a text) to save under the name.
export function download(name, bytes) {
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
export function offerDownload(button, nameOf, bytes) {
  button.hidden = bytes === null;
  button.disabled = false;
  button.onclick = bytes === null ? null : () => download(nameOf(), bytes);
}

// A text in an element that is hidden while it has none.
export function showText(element, text) {
  element.textContent = text || '';
  element.hidden = !text;
}

// Dropping files on a field's box chooses the first, and says so when there
// were more; choosing anew clears what was said.
export function acceptDrops(zone) {
  const input = byId(zone.dataset.for);
  const note = byId(input.id + '-note');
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
      showText(note, dropped.length + ' files were dropped here; only the first was taken: ' + dropped[0].name + '.');
    }
  });
  input.addEventListener('change', () => showText(note, ''));
}

// Lets the page paint the busy button before the work starts.
function nextPaint() {
  return new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
}

// Runs the work with its button disabled and saying what goes on.
export async function busy(button, label, work) {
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
