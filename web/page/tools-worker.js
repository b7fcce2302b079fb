// The tools' Web Worker: starts the tools and answers the page's client
// (workerToolsClient) with their calls.  The page's build makes this
// module, with the tools' module, the worker's script.
import { createBitstringTools } from 'bitstring-tools/cli';
import { serveTools } from './tools-client.js';

await serveTools(self, createBitstringTools);
