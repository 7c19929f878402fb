// Runs the browser tests on Node's own test runner (node:test): serves the web build on a free
// 127.0.0.1 port, drives Debian's Chromium through every *.test.mjs of this folder, saves
// screenshots under build/e2e/, and ends with "N passed, M failed" (exit status 1 when any failed,
// or when none ran).
//
// A test file exports `tests`, a list of { name, run, context?, timeoutMs?, allowPageErrors? };
// `run` gets { page, context, browser, url, log, shot }. `node tests/e2e/run.mjs <regex>` runs the
// tests whose "file: name" matches. Node's reporter prints each result (TAP when the output is not a
// terminal; `node --test-reporter=spec tests/e2e/run.mjs` for the tree).
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { pathToFileURL } from 'node:url';
import { launchBrowser, repoRoot, startServer } from './lib.mjs';

const here = path.join(repoRoot, 'tests/e2e');
const shotsDir = path.join(repoRoot, 'build/e2e');
fs.mkdirSync(shotsDir, { recursive: true });
const only = process.argv[2] ? new RegExp(process.argv[2]) : null;

const queue = [];
for (const file of fs.readdirSync(here).filter((f) => f.endsWith('.test.mjs')).sort()) {
  const m = await import(pathToFileURL(path.join(here, file)).href);
  for (const t of m.tests || []) {
    const name = `${file.replace('.test.mjs', '')}: ${t.name}`;
    if (!only || only.test(name)) queue.push({ name, t });
  }
}

// Tests run in separate browser contexts, a few at a time (VELMORA_E2E_JOBS; by default 4, fewer on a
// machine with fewer cores, where timings would otherwise stretch).
const jobs = Math.max(1, Number(process.env.VELMORA_E2E_JOBS) || Math.min(4, os.availableParallelism()));
let server, browser;
let passed = 0, failed = 0, known = 0;

// The closing line is written as the process ends, after everything the reporter prints.
process.on('exit', () => {
  fs.writeSync(1, `${passed} passed, ${failed} failed${known ? `, ${known} known to fail` : ''}\n`);
  if (failed || passed === 0) process.exitCode = 1;
});

// One test in a fresh context: 90 s, or the test's own `timeoutMs` where it plays a long flow on
// purpose. The context is closed whatever happens, so a test that timed out leaves nothing running.
async function runOne({ t }, ctx) {
  const context = await browser.newContext(t.context || { viewport: { width: 1280, height: 720 } });
  const page = await context.newPage();
  const consoleLines = [];
  page.on('console', (m) => consoleLines.push(`${m.type()}: ${m.text()}`));
  page.on('pageerror', (e) => consoleLines.push(`pageerror: ${e.message}`));
  let timer;
  try {
    await Promise.race([
      t.run({ page, context, browser, url: server.url, log: (line) => ctx.diagnostic(line),
        shot: (n) => page.screenshot({ path: path.join(shotsDir, `${n}.png`) }) }),
      new Promise((_, rej) => {
        const ms = t.timeoutMs || 90000;
        timer = setTimeout(() => rej(new Error(`timed out after ${ms / 1000} s`)), ms);
      }),
    ]);
    const errors = consoleLines.filter((l) => l.startsWith('pageerror'));
    if (errors.length && !t.allowPageErrors) throw new Error('page errors:\n' + errors.join('\n'));
  } catch (e) {
    if (consoleLines.length) ctx.diagnostic('page console:\n' + consoleLines.slice(-20).join('\n'));
    await page.screenshot({ path: path.join(shotsDir, `FAILED-${ctx.name.replace(/[^a-z0-9]+/gi, '_')}.png`) })
      .catch(() => {});
    throw e;
  } finally {
    clearTimeout(timer);
    await context.close().catch(() => {});
  }
}

describe('browser', { concurrency: jobs }, () => {
  before(async () => {
    try {
      server = await startServer({ scratchDir: shotsDir });
      console.log(`e2e: serving ${server.url} with ${server.kind === 'static' ? 'the static test server' : 'velmora-server'}, ${queue.length} tests, ${jobs} at a time`);
      browser = await launchBrowser();
    } catch (e) {
      failed = queue.length;  // no test can run without the page and the browser
      throw e;
    }
  });
  after(async () => {
    await browser?.close().catch(() => {});
    await server?.close();
  });
  for (const item of queue) {
    // A test with `knownFailure` (the reason) still runs and reports, as a TODO, without failing the run.
    test(item.name, { todo: item.t.knownFailure }, async (ctx) => {
      try {
        await runOne(item, ctx);
        passed++;
      } catch (e) {
        if (item.t.knownFailure) known++;
        else failed++;
        throw e;
      }
    });
  }
});
