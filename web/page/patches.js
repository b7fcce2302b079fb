// What a pack changed in the image, as runs of changed bytes: what the map
// of the image shows, and what an exported patch will carry.

// The stretches from..to where `after` differs from `before`, as [start,
// end] pairs, with gaps of at most `gap` equal bytes taken into the stretch
// (for a patch: a new record would cost more than they do).
export function differingStretches(before, after, gap, from = 0, to = after.length) {
  const stretches = [];
  for (let i = from; i < to; ++i) {
    if (before[i] === after[i]) continue;
    const last = stretches[stretches.length - 1];
    if (last && i - last[1] <= gap) last[1] = i + 1;
    else stretches.push([i, i + 1]);
  }
  return stretches;
}

// Runs of changed bytes from..to, as [start, end] pairs.
export const changedRuns = (before, after, from, to) => differingStretches(before, after, 0, from, to);

// The number of bytes the runs cover.
export const changedCount = (runs) => runs.reduce((sum, [start, end]) => sum + end - start, 0);
