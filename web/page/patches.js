// What a pack changed in the image, as runs of changed bytes: what the map
// of the image shows, and what an exported patch will carry.

// Runs of changed bytes from..to, as [start, end] pairs.
export function changedRuns(before, after, from, to) {
  const runs = [];
  for (let i = from; i < to; ++i) {
    if (before[i] === after[i]) continue;
    const last = runs[runs.length - 1];
    if (last && last[1] === i) last[1] = i + 1;
    else runs.push([i, i + 1]);
  }
  return runs;
}

// The number of bytes the runs cover.
export const changedCount = (runs) => runs.reduce((sum, [start, end]) => sum + end - start, 0);
