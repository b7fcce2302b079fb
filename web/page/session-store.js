// The session kept in this browser from one visit to the next: one record
// in IndexedDB (the base image, the rows with their data, the image they
// made and whether it was downloaded since), put anew after each change.
// Where the browser has no IndexedDB, or refuses it, nothing is kept and
// the page works on.

const DATABASE = 'bitstring-tools';
const STORE = 'session';
const KEY = 'current';

function openDatabase(factory) {
  return new Promise((resolve) => {
    try {
      const request = factory.open(DATABASE, 1);
      request.onupgradeneeded = () => request.result.createObjectStore(STORE);
      request.onsuccess = () => resolve(request.result);
      request.onerror = () => resolve(null);
    } catch {
      resolve(null);
    }
  });
}

// The store: load() gives the session kept, or undefined; save(session)
// keeps it; forget() removes it.  Each answers with a promise, and none
// rejects.
export function openSessionStore(factory = globalThis.indexedDB) {
  const database = factory ? openDatabase(factory) : Promise.resolve(null);
  const transact = async (mode, work) => {
    const opened = await database;
    if (!opened) return undefined;
    return new Promise((resolve) => {
      try {
        const transaction = opened.transaction(STORE, mode);
        const request = work(transaction.objectStore(STORE));
        transaction.oncomplete = () => resolve(request.result);
        transaction.onerror = transaction.onabort = () => resolve(undefined);
      } catch {
        resolve(undefined);
      }
    });
  };
  return {
    load: () => transact('readonly', (store) => store.get(KEY)),
    save: (session) => transact('readwrite', (store) => store.put(session, KEY)),
    forget: () => transact('readwrite', (store) => store.delete(KEY)),
  };
}
