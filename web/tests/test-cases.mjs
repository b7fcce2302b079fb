// What the browser tests share: cases that report themselves with a closing
// "WORD: N passed, N failed" line, and headless Chromium.
import { accessSync, constants } from 'node:fs';
import { delimiter, join } from 'node:path';
import { chromium } from 'playwright-core';

// check(name, body) runs a case and prints its line; finish() prints the
// closing line and sets the exit status.
export function testCases(word) {
  const results = [];
  return {
    async check(name, body) {
      try {
        await body();
        results.push(true);
        console.log(`ok - ${name}`);
      } catch (error) {
        results.push(false);
        console.log(`FAILED - ${name}\n    ${String(error?.stack || error).split('\n').join('\n    ')}`);
      }
    },
    finish() {
      const passed = results.filter(Boolean).length;
      console.log(`${word}: ${passed} passed, ${results.length - passed} failed`);
      process.exitCode = passed === results.length ? 0 : 1;
    },
  };
}

export function expect(condition, message) {
  if (!condition) throw new Error(message);
}

// The browser: CHROMIUM, or chromium / chromium-browser on PATH.
function findBrowser() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const directory of (process.env.PATH || '').split(delimiter)) {
    for (const name of ['chromium', 'chromium-browser']) {
      try {
        accessSync(join(directory, name), constants.X_OK);
        return join(directory, name);
      } catch {
        // not here
      }
    }
  }
  throw new Error('no chromium on PATH (set CHROMIUM to the browser)');
}

export function launchChromium() {
  return chromium.launch({
    executablePath: findBrowser(),
    headless: true,
    // The sandbox stays on, except as root, where Chromium does not start with it.
    chromiumSandbox: process.getuid?.() !== 0,
    args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync'],
  });
}
