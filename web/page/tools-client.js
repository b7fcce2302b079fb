// The page's way to the console tools.  Every call answers with a promise,
// so that the tools may run inline, on the caller's own thread (as in the
// Node tests), or in a Web Worker (as on the page), behind the same calls: a
// caller never sees which.  The client:
//   IMAGE_SIZE, MAX_BITSTRING_LENGTH   the format's numbers
//   run(tool, argv, files, options)    one run, as runTool makes it, with
//                                      the time it took (milliseconds); a
//                                      run that stopped inside the module
//                                      reads as a refusal with no console
//                                      text and `stopped` saying why
//   scanHex(text)                      the tools' scan of a hexadecimal
//                                      argument (parseHex)
//   cancel()                           stops the runs under way, which
//                                      answer as stopped: 'cancelled' (a
//                                      client inline has none to stop)
// A worker's client posts the calls as messages { id, call, args } to a
// worker that holds the tools (serveTools), which answers { id, answer };
// the files go as copies, so that the page keeps its own.

// A run that stopped inside the module, or whose worker failed, and why.
const stoppedRun = (why) => Object.freeze({ stdout: '', status: -1, files: {}, result: {}, refusal: null, milliseconds: 0, stopped: why });
const CANCELLED = stoppedRun('cancelled');

// The client of a tools instance on this thread (createBitstringTools's).
export function inlineToolsClient(tools) {
  return Object.freeze({
    IMAGE_SIZE: tools.IMAGE_SIZE,
    MAX_BITSTRING_LENGTH: tools.MAX_BITSTRING_LENGTH,
    async run(tool, argv, files, options) {
      try {
        const started = performance.now();
        const run = tools.runTool(tool, argv, files, options);
        return { ...run, milliseconds: performance.now() - started };
      } catch (error) {
        return stoppedRun(String(error));
      }
    },
    async scanHex(text) {
      return tools.parseHex(text);
    },
    async cancel() {},
  });
}

// The worker's side: the tools made by `createTools`, answering the
// messages of `port` (the worker's global scope); the first message says
// { ready: numbers } or { failed: why }.
export async function serveTools(port, createTools) {
  let tools;
  try {
    tools = await startToolsClient(createTools);
  } catch (error) {
    port.postMessage({ failed: String(error) });
    return;
  }
  port.onmessage = async ({ data: { id, call, args } }) => {
    port.postMessage({ id, answer: await tools[call](...args) });
  };
  port.postMessage({ ready: { IMAGE_SIZE: tools.IMAGE_SIZE, MAX_BITSTRING_LENGTH: tools.MAX_BITSTRING_LENGTH } });
}

// The client of tools in a worker that `startWorker()` starts (a Worker, or
// anything with its postMessage, onmessage, onerror and terminate).  Cancel,
// an error in the worker or a run stopped inside the module ends the worker
// and starts another; the calls not answered go to the new one (after Cancel
// or an error, all but the runs, which answer as stopped).
export async function workerToolsClient(startWorker) {
  let worker = null;
  const pending = new Map();  // id -> { call, args, resolve }
  let lastId = 0;
  const post = (id) => {
    const { call, args } = pending.get(id);
    worker.postMessage({ id, call, args });
  };
  // Ends the worker and starts another: the runs under way answer `answer`
  // (with no answer, they go to the new worker too), the other calls go to
  // the new worker.
  const restart = async (answer = null) => {
    worker.terminate();
    for (const [id, { call: name, resolve }] of pending) {
      if (name !== 'run' || answer === null) continue;
      resolve(answer);
      pending.delete(id);
    }
    await start();
    for (const id of pending.keys()) post(id);
  };
  const start = () => new Promise((resolve, reject) => {
    let ready = false;
    worker = startWorker();
    worker.onmessage = ({ data }) => {
      if (data.ready) {
        ready = true;
        resolve(data.ready);
      } else if (data.failed) reject(new Error(data.failed));
      else if (pending.has(data.id)) {
        const { call: name, resolve } = pending.get(data.id);
        pending.delete(data.id);
        resolve(data.answer);
        // A run that stopped inside the module leaves its tools unusable.
        if (name === 'run' && data.answer.stopped) restart().catch(() => {});
      }
    };
    // A worker that fails once started (an error no run caught) would leave
    // its runs unanswered: they answer as stopped, in a new worker's time.
    worker.onerror = (event) => {
      if (!ready) reject(new Error(event.message || 'the tools\' worker did not start'));
      else restart(stoppedRun(event.message || 'the tools\' worker failed')).catch(() => {});
    };
  });
  const numbers = await start();
  const call = (name, args) => new Promise((resolve) => {
    const id = ++lastId;
    pending.set(id, { call: name, args, resolve });
    post(id);
  });
  return Object.freeze({
    ...numbers,
    run: (tool, argv, files, options) => call('run', [tool, argv, files, options]),
    scanHex: (text) => call('scanHex', [text]),
    cancel: () => restart(CANCELLED),
  });
}

// A worker of this script text, from a blob: URL.  A classic worker: a
// page opened from file:// starts no module worker.
export function startScriptWorker(source) {
  const url = URL.createObjectURL(new Blob([source], { type: 'text/javascript' }));
  return () => new Worker(url);
}

// Starts the tools with their factory and gives their client.
export async function startToolsClient(createTools) {
  return inlineToolsClient(await createTools());
}
