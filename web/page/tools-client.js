// The page's way to the console tools.  Every call answers with a promise,
// so that the tools may run inline, on the page's own thread (as they do
// now), or in a Web Worker, behind the same calls: a caller never sees
// which.  The client:
//   IMAGE_SIZE, MAX_BITSTRING_LENGTH   the format's numbers
//   run(tool, argv, files, options)    one run, as runTool makes it, with
//                                      the time it took (milliseconds); a
//                                      run that stopped inside the module
//                                      reads as a refusal with no console
//                                      text and `stopped` saying why
//   scanHex(text)                      the tools' scan of a hexadecimal
//                                      argument (parseHex)
// A worker's client would post the same calls as messages to a worker that
// holds the tools and answer with its replies; the files go as transferable
// buffers.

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
        return { stdout: '', status: -1, files: {}, result: {}, refusal: null, milliseconds: 0, stopped: String(error) };
      }
    },
    async scanHex(text) {
      return tools.parseHex(text);
    },
  });
}

// Starts the tools with their factory and gives their client.
export async function startToolsClient(createTools) {
  return inlineToolsClient(await createTools());
}
