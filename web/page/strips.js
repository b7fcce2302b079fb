// A strip: a range of bytes drawn on a canvas, with coloured bands on it.

function colour(name) {
  return getComputedStyle(document.documentElement).getPropertyValue('--' + name).trim();
}

// Draws the bytes from..to of a range as a strip: the background, then each
// band as [start, end, colour name, part] with part "whole", "top" or
// "bottom"; every band is at least one pixel wide.
export function drawStrip(canvas, from, to, bands) {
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
