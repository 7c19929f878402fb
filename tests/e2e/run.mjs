// Runs the browser tests: serves the web build on a free 127.0.0.1 port, drives Debian's Chromium
// through every *.test.mjs of this folder, saves screenshots under build/e2e/, and ends with
// "N passed, M failed" (exit status 1 when any failed).
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { launchBrowser, repoRoot, startServer } from './lib.mjs';

const here = path.join(repoRoot, 'tests/e2e');
const shotsDir = path.join(repoRoot, 'build/e2e');
fs.mkdirSync(shotsDir, { recursive: true });
const only = process.argv[2] ? new RegExp(process.argv[2]) : null;

const files = fs.readdirSync(here).filter((f) => f.endsWith('.test.mjs')).sort();
const suites = [];
for (const f of files) {
  const m = await import(pathToFileURL(path.join(here, f)).href);
  suites.push({ file: f, tests: m.tests || [] });
}

let passed = 0, failed = 0;
// Tests run in separate browser contexts, a few at a time (VELMORA_E2E_JOBS; by default 4, fewer on a
// machine with fewer cores, where timings would otherwise stretch).
const jobs = Math.max(1, Number(process.env.VELMORA_E2E_JOBS) || Math.min(4, os.availableParallelism()));
const queue = [];
for (const suite of suites)
  for (const t of suite.tests) {
    const name = `${suite.file.replace('.test.mjs', '')}: ${t.name}`;
    if (!only || only.test(name)) queue.push({ name, t });
  }

const server = await startServer({ scratchDir: shotsDir });
console.log(`e2e: serving ${server.url} with ${server.kind === 'static' ? 'the static test server' : 'velmora-server'}, ${queue.length} tests, ${jobs} at a time`);
const browser = await launchBrowser();

async function runOne({ name, t }) {
  const out = [];
  const context = await browser.newContext(t.context || { viewport: { width: 1280, height: 720 } });
  const page = await context.newPage();
  const consoleLines = [];
  page.on('console', (m) => consoleLines.push(`${m.type()}: ${m.text()}`));
  page.on('pageerror', (e) => consoleLines.push(`pageerror: ${e.message}`));
  const started = Date.now();
  const log = (line) => out.push('     ' + line);
  let timer;
  try {
    await Promise.race([
      t.run({ page, context, browser, url: server.url, log,
        shot: (n) => page.screenshot({ path: path.join(shotsDir, `${n}.png`) }) }),
      // 90 s a test, or the test's own `timeoutMs` where it plays a long flow on purpose.
      new Promise((_, rej) => {
        const ms = t.timeoutMs || 90000;
        timer = setTimeout(() => rej(new Error(`timed out after ${ms / 1000} s`)), ms);
      }),
    ]);
    const errors = consoleLines.filter((l) => l.startsWith('pageerror'));
    if (errors.length && !t.allowPageErrors) throw new Error('page errors:\n' + errors.join('\n'));
    passed++;
    out.unshift(`ok   ${name} (${Date.now() - started} ms)`);
  } catch (e) {
    failed++;
    out.unshift(`FAIL ${name}\n     ${String((e && e.stack) || e).split('\n').join('\n     ')}`);
    if (consoleLines.length) out.push('     page console:\n       ' + consoleLines.slice(-20).join('\n       '));
    await page.screenshot({ path: path.join(shotsDir, `FAILED-${name.replace(/[^a-z0-9]+/gi, '_')}.png`) }).catch(() => {});
  } finally {
    clearTimeout(timer);
    await context.close().catch(() => {});
  }
  console.log(out.join('\n'));
}

try {
  await Promise.all(Array.from({ length: jobs }, async () => {
    while (queue.length) await runOne(queue.shift());
  }));
} finally {
  await browser.close().catch(() => {});
  await server.close();
}
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed || passed === 0 ? 1 : 0);
