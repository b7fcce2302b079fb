// What the page keeps in this browser from one visit to the next: records
// by name (the settings now), each a JSON value under its own key of a
// Storage (the browser's localStorage).  Where the browser has storage
// turned off, full or refusing, nothing is kept and the page works on.

// The store over the Storage that `storage()` gives (it may throw, or give
// null), its keys "PREFIX NAME".
export function openStore(storage, prefix = 'bitstring-tools') {
  const attempt = (use, otherwise) => {
    try {
      const place = storage();
      return place ? use(place) : otherwise;
    } catch {
      return otherwise;
    }
  };
  return {
    // A record: load() gives its value, or undefined when there is none (or
    // none that reads); save(value) keeps it; forget() removes it.
    record(name) {
      const key = prefix + ' ' + name;
      return {
        load: () => attempt((place) => JSON.parse(place.getItem(key) ?? 'null') ?? undefined, undefined),
        save: (value) => attempt((place) => place.setItem(key, JSON.stringify(value)), undefined),
        forget: () => attempt((place) => place.removeItem(key), undefined),
      };
    },
  };
}

// Of the values stored, those that `current` has under the same name with
// the same type: what a page of another version, or a hand, may have left
// there is passed over.
export function sameKindOfValues(current, stored) {
  if (stored === null || typeof stored !== 'object') return {};
  return Object.fromEntries(Object.entries(current)
    .filter(([name, value]) => Object.hasOwn(stored, name) && typeof stored[name] === typeof value)
    .map(([name]) => [name, stored[name]]));
}
