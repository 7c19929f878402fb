// Shared pieces of the browser tests and the web benchmark: the server on a free loopback port,
// Debian's Chromium through playwright-core, and helpers that read the page's test hook and tap
// elements with real mouse or touch input.
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { startStaticServer } from './static-server.mjs';

export const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');

// The test build (build preset web-test): the page's test switches (?rules=, ?seed=, ad timings,
// ?screen=test, ?bench=) and window.velmoraTest exist only there.
export function webDir() {
  return path.resolve(process.env.VELMORA_WEB_DIR || path.join(repoRoot, 'build/web-test'));
}
// The game as shipped (build preset web), what scripts/run serves.
export function shippedWebDir() {
  return path.resolve(process.env.VELMORA_SHIPPED_WEB_DIR || path.join(repoRoot, 'build/web'));
}

export function freePort() {
  return new Promise((resolve, reject) => {
    const s = net.createServer();
    s.once('error', reject);
    s.listen(0, '127.0.0.1', () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
  });
}

async function waitForHttp(url, ms) {
  const until = Date.now() + ms;
  for (;;) {
    try {
      const r = await fetch(url);
      if (r.ok) return;
    } catch (_) { /* not up yet */ }
    if (Date.now() > until) throw new Error(`server did not answer at ${url}`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

// Serves the web build (the test build unless dir says otherwise) on 127.0.0.1: velmora-server when
// it is built, else the small static server.
export async function startServer({ scratchDir, dir = webDir() }) {
  if (!fs.existsSync(path.join(dir, 'index.html'))) throw new Error(`no web build at ${dir} (run scripts/build)`);
  const serverBin = process.env.VELMORA_SERVER || path.join(repoRoot, 'build/native/server/velmora-server');
  if (fs.existsSync(serverBin) && process.env.VELMORA_STATIC_SERVER !== '1') {
    const port = await freePort();
    fs.mkdirSync(scratchDir, { recursive: true });
    const db = path.join(scratchDir, `e2e-${process.pid}.db`);
    // The test build posts to and frames a leaderboard at 127.0.0.1:8080 (the tests route it).
    const child = spawn(serverBin, ['--listen', `127.0.0.1:${port}`, '--web', dir, '--store', `sqlite:${db}`,
      '--page-origins', 'http://127.0.0.1:8080'], {
      stdio: ['ignore', 'ignore', 'pipe'],
    });
    let stderr = '';
    child.stderr.on('data', (d) => { stderr += d; });
    const url = `http://127.0.0.1:${port}/`;
    try {
      await waitForHttp(url, 10000);
    } catch (e) {
      child.kill();
      throw new Error(`${e.message}\n${stderr}`);
    }
    return {
      url, kind: 'velmora-server',
      close: async () => {
        child.kill();
        for (const f of [db, db + '-wal', db + '-shm']) fs.rmSync(f, { force: true });
      },
    };
  }
  const server = await startStaticServer({ host: '127.0.0.1', port: 0, webDir: dir });
  const { port } = server.address();
  return { url: `http://127.0.0.1:${port}/`, kind: 'static', close: () => new Promise((r) => server.close(r)) };
}

export function chromiumPath() {
  if (process.env.VELMORA_CHROMIUM) return process.env.VELMORA_CHROMIUM;
  for (const dir of (process.env.PATH || '').split(path.delimiter)) {
    for (const name of ['chromium', 'chromium-browser']) {
      const p = path.join(dir, name);
      if (fs.existsSync(p)) return p;
    }
  }
  return '/usr/bin/chromium';
}

// Flags this network needs: nothing may reach outside.
export const CHROMIUM_FLAGS = [
  '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
  '--disable-component-update', '--disable-sync', '--autoplay-policy=no-user-gesture-required',
];

export function launchBrowser(extraArgs = []) {
  return chromium.launch({ executablePath: chromiumPath(), headless: true, args: [...CHROMIUM_FLAGS, ...extraArgs] });
}

// Drives the page's date and time: from now on every page of the context reads a clock that stood at
// `iso` at this call and runs on in step with the real one (Date and new Date() only; frames,
// timers and performance.now stay the browser's). A test that reads the device's date sets it, so
// the second or the day it happens to run on never changes what it sees.
export async function driveDate(context, iso) {
  const start = Date.parse(iso);
  if (Number.isNaN(start)) throw new Error(`not a date: ${iso}`);
  await context.addInitScript(([startMs, anchorMs]) => {
    const RealDate = Date;
    const realNow = RealDate.now.bind(RealDate);
    const now = () => startMs + (realNow() - anchorMs);
    class PageDate extends RealDate {
      constructor(...args) {
        if (args.length === 0) super(now());
        else super(...args);
      }
      static now() { return now(); }
    }
    window.Date = PageDate;
  }, [start, Date.now()]);
}

// Stops the page's clock (installed with page.clock.install) at a moment of the test's choosing, a
// little ahead of the page's time so that it is not already past when the pause comes; returns it.
// `at` picks the moment from the page's time plus the margin. A pause that came too late is tried
// again from the page's time then.
export async function pauseClock(page, at = (t) => t) {
  for (;;) {
    const when = at((await page.evaluate(() => Date.now())) + 1000);
    try {
      await page.clock.pauseAt(when);
      return when;
    } catch (e) {
      if (!/past/.test(String(e && e.message))) throw e;
    }
  }
}

// Takes the page's clock over (Playwright's clock: performance.now, timers and animation frames),
// stopped where it stands: from here on the page's time moves only by page.clock.runFor, so a test
// plays seconds of the game in a fraction of them and never reads the wall clock.
export async function driveClock(page) {
  await page.clock.install();
  await pauseClock(page);
}

// Runs the driven clock in steps of stepMs until fn(arg) holds in the page; fails after maxMs of it.
export async function runClockUntil(page, fn, arg = null, { maxMs = 10000, stepMs = 100 } = {}) {
  for (let ran = 0; ; ran += stepMs) {
    if (await page.evaluate(fn, arg)) return ran;
    if (ran >= maxMs) throw new Error(`not within ${maxMs} ms of the driven clock: ${fn}`);
    await page.clock.runFor(stepMs);
  }
}

// Waits until the page has drawn its first frame (and, when asked, every picture of a frame).
export async function waitReady(page, { complete = false, timeout = 15000 } = {}) {
  await page.waitForFunction(
    (c) => window.velmoraTest && window.velmoraTest.ready() && (!c || window.velmoraTest.stats().firstCompleteFrameAt > 0),
    complete, { timeout });
}

export function element(page, p) {
  return page.evaluate((q) => window.velmoraTest.element(q), p);
}

// Waits until fn(element) holds for the element at path; returns the element.
export async function waitElement(page, p, fn, { timeout = 5000 } = {}) {
  const until = Date.now() + timeout;
  let last;
  for (;;) {
    last = await element(page, p);
    if (last && fn(last)) return last;
    if (Date.now() > until) throw new Error(`element ${p} never matched; last state: ${JSON.stringify(last)}`);
    await page.waitForTimeout(50);
  }
}

// Taps the element's on-screen centre with the mouse, or the touchscreen when touch is set.
export async function tap(page, p, { touch = false } = {}) {
  const e = await element(page, p);
  if (!e) throw new Error(`no element ${p}`);
  if (!e.visible) throw new Error(`element ${p} is not visible`);
  if (touch) await page.touchscreen.tap(e.clientX, e.clientY);
  else await page.mouse.click(e.clientX, e.clientY);
  return e;
}

// Opens the test page (fixed seed, no service worker unless asked) and waits for a complete frame.
export async function openPage(page, url, query = {}) {
  const q = new URLSearchParams({ screen: 'test', seed: '7', sw: '0', ...query });
  await page.goto(`${url}?${q}`);
  await waitReady(page, { complete: true });
}

// The game's address for a test that plays it: a fixed seed, no service worker, and house ads that
// take ten minutes to load, so no interstitial covers the screen under test (ads tests ask for
// their own load time).
export function gameAddress(url, query = {}) {
  return `${url}?${new URLSearchParams({ seed: '7', sw: '0', adLoadMs: '600000', ...query })}`;
}

// Closes the big-win celebration over a machine screen, as a player does: a tap skips its count, a
// second closes it. Returns whether one was up.
export async function closeCelebration(page, screen) {
  const veil = `${screen}.bigWinCelebration.veil`;
  if (!(await element(page, veil))) return false;
  for (let i = 0; i < 2 && (await element(page, veil)); i++) await tap(page, veil);
  await page.waitForFunction((p) => !window.velmoraTest.element(p), veil);
  return true;
}

export function statusIs(page, text, options) {
  return waitElement(page, 'testScreen.status', (e) => e.text === text, options);
}

// The canvas's pixel (RGBA) under a stage point.
// The canvas pixel at a stage position, through the page's own mapping (the test hook's).
export function stagePixel(page, x, y) {
  return page.evaluate(([sx, sy]) => {
    const c = document.getElementById('stage');
    const g = c.getContext('2d');
    const p = window.velmoraTest.stageToClient(sx, sy), k = c.width / c.getBoundingClientRect().width;
    const d = g.getImageData(Math.floor(p.x * k), Math.floor(p.y * k), 1, 1).data;
    return [d[0], d[1], d[2], d[3]];
  }, [x, y]);
}

export function assert(cond, message) {
  if (!cond) throw new Error('assertion failed: ' + message);
}
export function assertEq(actual, expected, message) {
  const a = JSON.stringify(actual), e = JSON.stringify(expected);
  if (a !== e) throw new Error(`${message}: expected ${e}, got ${a}`);
}
export function near(a, b, tol) { return Math.abs(a - b) <= tol; }

// An init script (page.addInitScript) that records the module's first drawn frame: the pictures and
// texts it defines before it, and its commands, in window.velFirstModuleFrame (the form of
// web/js/splash-frame.js). When window.velEarlyPixels holds the canvas's pixels (an ImageData) before
// that frame, the record also says how many bytes the frame changed (changedBytes) and by how much
// at most (maxChange).
export function recordFirstModuleFrame() {
  let host;
  const rec = { images: [], texts: [], count: 0, commands: [] };
  window.velFirstModuleFrame = null;
  Object.defineProperty(window, 'VelmoraHost', {
    configurable: true,
    get: () => host,
    set(v) {
      host = v;
      const { defineImage, defineText, drawFrame } = v;
      v.defineImage = (id, url) => {
        if (!window.velFirstModuleFrame) rec.images.push([id, url]);
        return defineImage(id, url);
      };
      v.defineText = (id, t) => {
        if (!window.velFirstModuleFrame) {
          const { text, font, size, bold, color, align, boxW, boxH, changing } = t;
          rec.texts.push([id, { text, font, size, bold, color, align, boxW, boxH, changing }]);
        }
        return defineText(id, t);
      };
      v.drawFrame = (buf, n) => {
        if (window.velFirstModuleFrame) return drawFrame(buf, n);
        const held = v.stats.held;
        const r = drawFrame(buf, n);
        if (v.stats.held !== held) return r;  // held back: the canvas still shows the frame before
        rec.count = n;
        rec.commands = Array.from(buf);
        const early = window.velEarlyPixels;
        if (early) {
          const c = document.getElementById('stage');
          const now = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
          let changed = 0, max = 0;
          if (now.length !== early.data.length) changed = -1;
          else {
            for (let i = 0; i < now.length; i++) {
              const d = Math.abs(now[i] - early.data[i]);
              if (d) { changed++; if (d > max) max = d; }
            }
          }
          rec.changedBytes = changed;
          rec.maxChange = max;
        }
        window.velFirstModuleFrame = rec;
        return r;
      };
    },
  });
}

// The machine catalogue as the game has it, from the project's own `velmora-par catalogue --json`
// (the native build's, or the one VELMORA_PAR names): one row per machine, in catalogue order.
const catalogues = new Map();
function catalogueOf(exe, variable) {
  if (!catalogues.has(exe)) {
    if (!fs.existsSync(exe)) throw new Error(`${exe} not found: build it first (scripts/build) or set ${variable}`);
    catalogues.set(exe, JSON.parse(execFileSync(exe, ['catalogue', '--json'], { encoding: 'utf8' })).machines);
  }
  return catalogues.get(exe);
}
export function catalogue() {
  return catalogueOf(process.env.VELMORA_PAR || path.join(repoRoot, 'build/native/tools/par/velmora-par'), 'VELMORA_PAR');
}
// The test build's catalogue: the game's machines and the synthetic one of machines/synthetic/, from
// `velmora-par-added catalogue --json` (or the one VELMORA_PAR_ADDED names).
export function testCatalogue() {
  return catalogueOf(process.env.VELMORA_PAR_ADDED || path.join(repoRoot, 'build/native/tests/machines/velmora-par-added'),
    'VELMORA_PAR_ADDED');
}
