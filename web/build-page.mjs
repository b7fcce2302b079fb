// Makes the self-contained page: the template with the style and one script
// put inside, and a Content-Security-Policy that lets in exactly these two
// inline elements and the WebAssembly compile, and nothing from anywhere
// else.
//   node build-page.mjs TEMPLATE STYLE ENTRY TOOLS_MODULE OUTPUT
// The script is the page's entry module (page/main.js) with every module it
// imports, each in a scope of its own, dependencies first.  The tools run in
// a Web Worker: the worker's script, made the same way from
// page/tools-worker.js beside the entry with the tools' module
// (bitstring-tools.mjs) for the specifier 'bitstring-tools/cli', is the text
// WORKER_SOURCE of the specifier 'bitstring-tools/worker-source', and the
// policy lets a worker of a blob: URL start.  The worker is a classic one
// (see workerSource).
// The page's modules keep to a form this build reads line by line: imports
// as `import { a, b as c } from './x.js';` and exports as `export` before a
// function, class or const at the start of a line.
import { createHash } from 'node:crypto';
import { readFileSync, writeFileSync } from 'node:fs';
import { dirname, relative, resolve } from 'node:path';

const [templatePath, stylePath, entryPath, toolsModuleArgument, outputPath] = process.argv.slice(2);
const toolsModulePath = resolve(toolsModuleArgument);
const read = (path) => readFileSync(path, 'utf8');
const TOOLS_SPECIFIER = 'bitstring-tools/cli';
const WORKER_SPECIFIER = 'bitstring-tools/worker-source';
const workerEntryPath = resolve(dirname(entryPath), 'tools-worker.js');
const WORKER_MODULE = '\0worker-source';  // the made module's path, no file's

const IMPORT = /^import \{([^}]*)\} from '([^']+)';\n/gm;
const EXPORT = /^export (?:async function\*? |function\*? |class |const )(\w+)/gm;

// The names a module exports, and its code with the exports made plain
// declarations.  The tools' module ends with its export list instead.
function exportsOf(path, code) {
  if (path === toolsModulePath) {
    const list = /\nexport \{([^}]*)\};\s*$/.exec(code);
    if (!list) throw new Error(`${path} does not end with its exports`);
    return { names: list[1].split(',').map((name) => name.trim()), code: code.slice(0, list.index + 1) };
  }
  const names = [...code.matchAll(EXPORT)].map((match) => match[1]);
  if ((code.match(/^export\b/gm) ?? []).length !== names.length) throw new Error(`${path}: an export this build does not read`);
  return { names, code: code.replace(/^export /gm, '') };
}

// The file an import names: the tools' module, or a page module beside the
// importing one.
function importedPath(specifier, from) {
  if (specifier === TOOLS_SPECIFIER) return toolsModulePath;
  if (specifier === WORKER_SPECIFIER) return WORKER_MODULE;
  if (!specifier.startsWith('./')) throw new Error(`${from}: no module "${specifier}" in the page`);
  return resolve(dirname(from), specifier);
}

// The modules in the order they must run, each { path, scope, names, body }:
// the name of its scope, the names it exports, and its code with its
// imports as bindings of the modules before it and its exports plain.
function modulesFrom(entry, made = {}) {
  const ordered = [];
  const byPath = new Map();  // the modules read so far
  const visit = (path, trail) => {
    if (trail.includes(path)) throw new Error(`modules import each other: ${[...trail, path].join(' -> ')}`);
    if (byPath.has(path)) return byPath.get(path);
    const { names, code } = exportsOf(path, made[path] ?? read(path));
    const bindings = [];
    // The tools' module is made whole by the web build: only its exports are read.
    const body = path === toolsModulePath ? code : code.replace(IMPORT, (line, list, specifier) => {
      const imported = visit(importedPath(specifier, path), [...trail, path]);
      const pairs = list.split(',').map((name) => name.trim()).filter(Boolean).map((name) => name.split(/\s+as\s+/));
      for (const [name] of pairs) {
        if (!imported.names.includes(name)) throw new Error(`${path}: ${specifier} exports no ${name}`);
      }
      bindings.push(`const { ${pairs.map((pair) => pair.join(': ')).join(', ')} } = ${imported.scope};\n`);
      return '';
    });
    if (path !== toolsModulePath && /^import\b/m.test(body)) throw new Error(`${path}: an import this build does not read`);
    const module = { path, scope: 'module_' + byPath.size, names, body: bindings.join('') + body };
    byPath.set(path, module);
    ordered.push(module);
    return module;
  };
  visit(resolve(entry), []);
  return ordered;
}

// Every module but the entry in a function's scope that gives its exports;
// the entry last, at the top level of the script (it may await there).
const label = (path) => (path === toolsModulePath ? TOOLS_SPECIFIER : path === WORKER_MODULE ? WORKER_SPECIFIER :
  relative(dirname(resolve(entryPath)), path));
function scriptOf(entryFile, made) {
  const modules = modulesFrom(entryFile, made);
  const entry = modules.pop();
  return modules.map(({ path, scope, names, body }) =>
    `// ${label(path)}\nconst ${scope} = (() => {\n${body}\nreturn { ${names.join(', ')} };\n})();\n`,
  ).join('') + `// ${label(entry.path)}\n${entry.body}`;
}
// The worker's script as a string literal ("<" escaped, so that it cannot
// end the page's script).  A page from file:// has an opaque origin, from
// which Chromium starts no module worker: the worker is a classic one, its
// script the modules in an async function (the entry awaits at its top).
const workerSource = JSON.stringify(`(async () => {\n${scriptOf(workerEntryPath, {})}\n})();\n`).replace(/</g, '\\u003c');
const script = scriptOf(entryPath, { [WORKER_MODULE]: `export const WORKER_SOURCE = ${workerSource};\n` });
const style = read(stylePath);
for (const [name, text] of [['script', script], ['style', style]]) {
  if (new RegExp(`</${name}`, 'i').test(text)) throw new Error(`the inlined ${name} holds </${name}`);
}

const hash = (text) => `'sha256-${createHash('sha256').update(text, 'utf8').digest('base64')}'`;
const policy = [
  "default-src 'none'",
  `script-src ${hash(script)} 'wasm-unsafe-eval'`,
  'worker-src blob:',
  `style-src ${hash(style)}`,
  'img-src data:',
  "base-uri 'none'",
  "form-action 'none'",
].join('; ');

const page = read(templatePath)
  .replace('@CSP@', () => policy)
  .replace('@STYLE@', () => style)
  .replace('@SCRIPT@', () => script);
writeFileSync(outputPath, page);
