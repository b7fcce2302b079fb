// Put before the module's code.  Under Node the module's loader still uses
// require and __dirname, which an ES module does not have: they are made
// here, from the module's own URL.  Browsers skip this branch.
let require, __dirname;
if (typeof process == 'object' && typeof process.versions == 'object' &&
    typeof process.versions.node == 'string') {
  // A name, not a literal: a bundler making a page of this module then leaves
  // the import alone instead of failing to find a Node module for a browser.
  const nodeModule = 'node:module';
  const { createRequire } = await import(/* webpackIgnore: true */ /* @vite-ignore */ nodeModule);
  require = createRequire(import.meta.url);
  __dirname = require('node:path').dirname(require('node:url').fileURLToPath(import.meta.url));
}
