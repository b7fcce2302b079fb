// Put before the module's code.  Under Node the module's loader still uses
// require and __dirname, which an ES module does not have: they are made
// here, from the module's own URL.  Browsers skip this branch.
let require, __dirname;
if (typeof process == 'object' && typeof process.versions == 'object' &&
    typeof process.versions.node == 'string') {
  const { createRequire } = await import('node:module');
  require = createRequire(import.meta.url);
  __dirname = require('node:path').dirname(require('node:url').fileURLToPath(import.meta.url));
}
