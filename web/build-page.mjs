// Makes the self-contained page: the template with the style, the module and
// the page's script put inside, and a Content-Security-Policy that lets in
// exactly these two inline elements and the WebAssembly compile, and nothing
// from anywhere else.
//   node build-page.mjs TEMPLATE STYLE SCRIPT MODULE OUTPUT
import { createHash } from 'node:crypto';
import { readFileSync, writeFileSync } from 'node:fs';

const [templatePath, stylePath, scriptPath, modulePath, outputPath] = process.argv.slice(2);
const read = (path) => readFileSync(path, 'utf8');

// The module ends with its exports; inside the page it is a function's body
// instead, which gives the page's script that follows one name alone: the
// console tools' factory, createBitstringTools.
const moduleCode = read(modulePath);
const exportLine = /\nexport \{[^}]*\bcreateBitstringTools\b[^}]*\};\s*$/;
if (!exportLine.test(moduleCode)) throw new Error(`${modulePath} does not end with its exports`);
const script = 'const createBitstringTools = (() => {\n' + moduleCode.replace(exportLine, '\n') +
  'return createBitstringTools;\n})();\n' + read(scriptPath);
const style = read(stylePath);
for (const [name, text] of [['script', script], ['style', style]]) {
  if (new RegExp(`</${name}`, 'i').test(text)) throw new Error(`the inlined ${name} holds </${name}`);
}

const hash = (text) => `'sha256-${createHash('sha256').update(text, 'utf8').digest('base64')}'`;
const policy = [
  "default-src 'none'",
  `script-src ${hash(script)} 'wasm-unsafe-eval'`,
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
