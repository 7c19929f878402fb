// The web benchmark: prints, from headless Chromium (software rendering), the time from navigation
// to the first frame, the cost of one frame (update and draw, rasterisation forced) of a screen of
// 500 pictures and texts, the cost of a frame with the decorative effects (a burst of 300 sparks over
// Machine One, the glow source over the lobby), the largest picture raster relative to its drawn
// size, and the gzipped size of the module and its glue. Figures only: nothing here passes or fails
// on a time.
//   node bench/web/run.mjs [--elements 500] [--runs 7] [--frames 120] [--effects-only]
// Needs the web build (scripts/build) and tests/e2e's npm modules (scripts/bootstrap).
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import { launchBrowser, startServer, waitReady, webDir, repoRoot } from '../../tests/e2e/lib.mjs';

const args = process.argv.slice(2);
const opt = (name, fallback) => {
  const i = args.indexOf(name);
  return i >= 0 ? Number(args[i + 1]) : fallback;
};
const elements = opt('--elements', 500), runs = opt('--runs', 7), frames = opt('--frames', 120);
const effectsOnly = args.includes('--effects-only');

const median = (xs) => { const s = [...xs].sort((a, b) => a - b); return s[Math.floor(s.length / 2)]; };
const pct = (xs, p) => { const s = [...xs].sort((a, b) => a - b); return s[Math.min(s.length - 1, Math.floor(s.length * p))]; };
const f1 = (v) => v.toFixed(1);
const kb = (b) => (b / 1024).toFixed(1) + ' KB';

const server = await startServer({ scratchDir: path.join(repoRoot, 'build/e2e') });
const browser = await launchBrowser();
try {
  if (!effectsOnly) await screenCosts();
  await effectCosts();
} finally {
  await browser.close();
  await server.close();
}

// Frames run back to back on the page's clock; one pixel is read after each, so the canvas rasterises.
async function measure(page, n) {
  const costs = await page.evaluate((k) => window.VelmoraHost.measureFrames(k), n);
  const s = await page.evaluate(() => window.velmoraTest.stats());
  return { total: costs.map((c) => c.total), draw: costs.map((c) => c.draw), s };
}

async function screenCosts() {
  // 1. Load to first frame, each run in a fresh context (empty HTTP cache, no service worker).
  const first = [], complete = [], ready = [];
  for (let i = 0; i < runs; i++) {
    const ctx = await browser.newContext({ viewport: { width: 1280, height: 720 } });
    const page = await ctx.newPage();
    await page.goto(server.url + '?sw=0');
    await waitReady(page, { complete: true });
    const s = await page.evaluate(() => window.velmoraTest.stats());
    first.push(s.firstFrameAt);
    complete.push(s.firstCompleteFrameAt);
    ready.push(s.startedAt);
    await ctx.close();
  }
  console.log(`page: ${server.url} (${server.kind}), ${runs} cold loads, ms after navigation start (median, max)`);
  console.log(`  runtime started      ${f1(median(ready))}  ${f1(Math.max(...ready))}`);
  console.log(`  first frame          ${f1(median(first))}  ${f1(Math.max(...first))}   goal <= 300`);
  console.log(`  first complete frame ${f1(median(complete))}  ${f1(Math.max(...complete))}   (every picture decoded)`);

  // 2. Frame cost of the benchmark screen, at the design size and on a phone-like 2x screen.
  const cases = [
    { width: 1708, height: 960, dpr: 1, motion: 'move' },
    { width: 1708, height: 960, dpr: 1, motion: 'none' },
    { width: 1708, height: 960, dpr: 1, motion: 'rotate' },
    { width: 1280, height: 720, dpr: 2, motion: 'move' },
  ];
  for (const vp of cases) {
    const ctx = await browser.newContext({ viewport: { width: vp.width, height: vp.height }, deviceScaleFactor: vp.dpr });
    const page = await ctx.newPage();
    await page.goto(server.url + `?sw=0&bench=${elements}&motion=${vp.motion}`);
    await waitReady(page, { complete: true });
    await page.waitForTimeout(300);  // let the first rasters settle
    const { total, draw, s } = await measure(page, frames);
    console.log(`frame of ${elements} pictures and texts, pictures ${vp.motion === 'none' ? 'still' : vp.motion === 'move' ? 'sliding' : 'rotating'}, ${vp.width}x${vp.height} at ${vp.dpr}x (${s.lastCommands} commands), ${frames} frames, ms:`);
    console.log(`  update+draw+raster   median ${f1(median(total))}  p90 ${f1(pct(total, 0.9))}  max ${f1(Math.max(...total))}   goal <= 8`);
    console.log(`  of which canvas calls median ${f1(median(draw))}`);
    console.log(`  rasters made ${s.rasterised}; largest raster / drawn size ${s.maxRasterRatio.toFixed(3)}   goal <= 1`);
    await ctx.close();
  }
}

// The decorative effects at 1280x720 on a 2x screen (and the burst on a wide phone). The burst's frames cover more than the 3 s
// between two bursts, so they hold a release (the slowest frame) and every age of the sparks.
async function effectCosts() {
  const cases = [
    { bench: 'burst', what: 'Machine One with a burst of 300 sparks every 3 s', frames: Math.max(frames, 450), settle: 300 },
    { bench: 'glow', what: 'the glow and coin source and two sheens (effectsDemo) at steady state', frames, settle: 11000 },
    // A 19.5:9 phone: the stage keeps its proportions and the margins carry its edges.
    { bench: 'burst', what: 'Machine One with a burst, margins filled', frames: Math.max(frames, 450), settle: 300, width: 844, height: 390, dpr: 3 },
  ];
  for (const c of cases) {
    c.width = c.width || 1280; c.height = c.height || 720; c.dpr = c.dpr || 2;
    const ctx = await browser.newContext({ viewport: { width: c.width, height: c.height }, deviceScaleFactor: c.dpr });
    const page = await ctx.newPage();
    await page.goto(server.url + `?sw=0&bench=${c.bench}`);
    await waitReady(page, { complete: true });
    await page.waitForTimeout(c.settle);  // the glow source: past the longest glow's life
    const { total, draw, s } = await measure(page, c.frames);
    console.log(`frame of ${c.what}, ${c.width}x${c.height} at ${c.dpr}x (${s.lastCommands} commands at the end), ${c.frames} frames, ms:`);
    console.log(`  update+draw+raster   median ${f1(median(total))}  p90 ${f1(pct(total, 0.9))}  max ${f1(Math.max(...total))}   goal <= 8`);
    console.log(`  of which canvas calls median ${f1(median(draw))}`);
    await ctx.close();
  }
}

// 3. Transfer size of the module and its glue.
const dir = webDir();
let sum = 0;
console.log('gzipped size (level 9):');
// The page's modules (js/*.js) are counted together, each gzipped on its own as it is served.
const pageModules = fs.readdirSync(path.join(dir, 'js')).filter((f) => f.endsWith('.js')).map((f) => path.join('js', f));
for (const [label, files] of [['velmora.wasm', ['velmora.wasm']], ['velmora.js', ['velmora.js']], ['js/*.js', pageModules]]) {
  let raw = 0, gz = 0;
  for (const f of files) {
    const data = fs.readFileSync(path.join(dir, f));
    raw += data.length;
    gz += zlib.gzipSync(data, { level: 9 }).length;
  }
  sum += gz;
  console.log(`  ${label.padEnd(14)} ${kb(raw).padStart(10)} -> ${kb(gz).padStart(9)}`);
}
console.log(`  module + glue  ${kb(sum).padStart(24)}   goal <= 400 KB`);
const data = path.join(dir, 'velmora.data');
if (fs.existsSync(data))
  console.log(`  (preloaded layouts and pictures, velmora.data: ${kb(zlib.gzipSync(fs.readFileSync(data), { level: 9 }).length)} gzipped)`);
