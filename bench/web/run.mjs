// The web benchmark: prints, from headless Chromium (software rendering), figures only (nothing here
// passes or fails on a time):
// - start-up: navigation to the first frame, and to the first complete frame (every picture of the
//   first screen rasterised and on the canvas, one pixel read back), with everything the page
//   fetched before that complete frame, gzipped;
// - the cost of one frame (update, draw, rasterisation forced) of the benchmark screen, 500 pictures
//   and texts, in the mix the game draws (turning, pulsing, translucent and sliding pictures, texts
//   that change) and with every picture sliding, turning or pulsing, at 1708x960 at 1x and
//   1280x720 at 2x, with the rasters each makes;
// - the decorative effects (a burst of 300 sparks over Machine One, the glow source over the lobby);
// - the gzipped size of each file the page loads before its first frame.
// Every case runs --rounds times, interleaved with the others; figures are the median of the
// rounds' medians and their range.
//   node bench/web/run.mjs [--elements 500] [--rounds 5] [--frames 120] [--effects-only]
//     [--only mix,move,rotate,scale,none,burst,glow] (those cases alone)
// Needs the web build (scripts/build) and tests/e2e's npm modules (scripts/bootstrap).
import fs from 'node:fs';
import path from 'node:path';
import { launchBrowser, startServer, waitReady, webDir, repoRoot } from '../../tests/e2e/lib.mjs';
import { fetchedBefore, gzippedSizeOf, gzipSize, median, parseArgs, pct, progress, summary } from './lib.mjs';

const opt = parseArgs(process.argv.slice(2), { elements: 500, rounds: 5, frames: 120, effectsOnly: false, only: '' });
const f1 = (v) => v.toFixed(1);
const kb = (b) => (b / 1024).toFixed(1) + ' KB';
const range = (s, f = f1) => `${f(s.median).padStart(7)}  ${f(s.min).padStart(7)} .. ${f(s.max).padEnd(7)}`;

const screens = [
  ...['mix', 'move', 'rotate', 'scale'].flatMap((motion) => [
    { motion, width: 1708, height: 960, dpr: 1 },
    { motion, width: 1280, height: 720, dpr: 2 },
  ]),
  { motion: 'none', width: 1708, height: 960, dpr: 1 },
].map((c) => ({ ...c, kind: 'screen', query: `bench=${opt.elements}&motion=${c.motion}`, settle: 300, frames: opt.frames }));
const effects = [
  { bench: 'burst', what: 'Machine One, a burst of 300 sparks every 3 s', frames: Math.max(opt.frames, 450), settle: 300 },
  { bench: 'glow', what: 'glow and coin source, two sheens (effectsDemo), steady', frames: opt.frames, settle: 11000 },
].map((c) => ({ ...c, kind: 'effect', query: `bench=${c.bench}`, width: 1280, height: 720, dpr: 2 }));
// A 19.5:9 phone: the stage keeps its proportions and the margins carry its edges.
effects.push({ bench: 'burst', what: 'Machine One, a burst of 300 sparks, margins filled', frames: Math.max(opt.frames, 450),
  settle: 300, kind: 'effect', query: 'bench=burst', width: 844, height: 390, dpr: 3 });
const cases = (opt.effectsOnly ? effects : [...screens, ...effects])
  .filter((c) => !opt.only || opt.only.split(',').includes(c.motion || c.bench));

const server = await startServer({ scratchDir: path.join(repoRoot, 'build/e2e') });
const browser = await launchBrowser();
const dir = webDir();
try {
  const loads = [];
  const results = new Map(cases.map((c) => [c, []]));
  const bar = progress(opt.rounds * (cases.length + (opt.effectsOnly ? 0 : 1)), 'runs');
  for (let r = 0; r < opt.rounds; r++) {
    if (!opt.effectsOnly) { loads.push(await coldLoad()); bar.step(); }
    for (const c of cases) { results.get(c).push(await frameCosts(c)); bar.step(); }
  }
  bar.end();
  console.log(`page: ${server.url} (${server.kind}); ${opt.rounds} rounds, each case once a round, interleaved`);
  console.log('figures: median of the rounds, then their range (min .. max)');
  if (loads.length) printLoads(loads);
  printFrames(results);
  printSizes(loads);
} finally {
  await browser.close();
  await server.close();
}

// One cold load of the game (fresh context: empty HTTP cache, no service worker).
async function coldLoad() {
  const ctx = await browser.newContext({ viewport: { width: 1280, height: 720 } });
  try {
    const page = await ctx.newPage();
    await page.goto(server.url + '?sw=0');
    await waitReady(page, { complete: true });
    const s = await page.evaluate(() => window.velmoraTest.stats());
    const fetched = gzippedSizeOf(await fetchedBefore(page, s.firstCompleteFrameAt), server.url, dir);
    return { s, fetched };
  } finally {
    await ctx.close();
  }
}

// The median frame cost of one case in a fresh page, and the rasters made during its frames.
async function frameCosts(c) {
  const ctx = await browser.newContext({ viewport: { width: c.width, height: c.height }, deviceScaleFactor: c.dpr });
  try {
    const page = await ctx.newPage();
    await page.goto(server.url + `?sw=0&${c.query}`);
    await waitReady(page, { complete: true });
    await page.waitForTimeout(c.settle);  // the first rasters; the glow source: past its longest glow
    const before = await page.evaluate(() => window.velmoraTest.stats());
    const costs = await page.evaluate((k) => window.VelmoraHost.measureFrames(k), c.frames);
    const s = await page.evaluate(() => window.velmoraTest.stats());
    const total = costs.map((x) => x.total), draw = costs.map((x) => x.draw);
    return {
      total: median(total), p90: pct(total, 0.9), draw: median(draw), commands: s.lastCommands,
      rasters: s.rasterised - before.rasterised, ratio: s.maxRasterRatio,
    };
  } finally {
    await ctx.close();
  }
}

function printLoads(loads) {
  const of = (f) => summary(loads.map(f));
  const missing = Math.max(...loads.map((l) => l.s.firstCompleteMissing));
  console.log('\nstart-up, cold loads at 1280x720, ms after navigation start:   median   min .. max');
  console.log(`  runtime started                        ${range(of((l) => l.s.startedAt))}`);
  console.log(`  first frame (pictures may be missing)  ${range(of((l) => l.s.firstFrameAt))}`);
  console.log(`  first complete frame                   ${range(of((l) => l.s.firstCompleteFrameAt))}   goal <= 200`);
  console.log(`    (${loads[0].s.firstCompletePictures} pictures, ${missing} of them without a raster in any round)`);
  console.log(`  fetched before it, gzipped (KB)        ${range(of((l) => l.fetched.gz / 1024))}   goal <= 250`);
  console.log(`  fetched before it, as sent (KB)        ${range(of((l) => l.fetched.sent / 1024))}`);
}

function printFrames(results) {
  console.log(`\nframe cost, update+draw+raster, ${opt.frames} frames a run (450 for the burst), ms:   median   min .. max   p90   canvas calls   rasters/100 frames`);
  for (const [c, rs] of results) {
    const label = c.kind === 'screen' ? `${opt.elements} pictures and texts, ${c.motion}` : c.what;
    const size = `${c.width}x${c.height} ${c.dpr}x`;
    const s = summary(rs.map((x) => x.total));
    const rasters = median(rs.map((x) => (100 * x.rasters) / c.frames));
    console.log(`  ${label.padEnd(58)} ${size.padEnd(14)} ${range(s)} ${f1(median(rs.map((x) => x.p90))).padStart(6)} ${f1(median(rs.map((x) => x.draw))).padStart(8)} ${f1(rasters).padStart(10)}`);
  }
  const byMotion = (m, dpr) => median(results.get(cases.find((c) => c.motion === m && c.dpr === dpr)).map((x) => x.total));
  if (['move', 'rotate', 'scale'].every((m) => cases.some((c) => c.motion === m))) {
    for (const dpr of [1, 2]) {
      console.log(`  at ${dpr}x: turning / sliding ${(byMotion('rotate', dpr) / byMotion('move', dpr)).toFixed(2)}  pulsing / sliding ${(byMotion('scale', dpr) / byMotion('move', dpr)).toFixed(2)}   goal <= 2`);
    }
  }
  const shown = [...results].filter(([c]) => c.kind === 'screen').flatMap(([, rs]) => rs.map((x) => x.ratio));
  if (shown.length) console.log(`  largest raster / drawn size ${Math.max(...shown).toFixed(3)}`);
}

function printSizes(loads) {
  console.log('\ngzipped size (level 9) of the files the page loads before its first complete frame:');
  const files = loads.length ? loads[0].fetched.files
    : ['index.html', 'velmora.js', 'velmora.wasm', 'velmora.data', 'assets/manifest.json'];
  let sum = 0, raw = 0;
  for (const f of files) {
    const p = path.join(dir, f), n = fs.statSync(p).size, gz = gzipSize(p);
    sum += gz;
    raw += n;
    if (!f.startsWith('js/')) console.log(`  ${f.padEnd(22)} ${kb(n).padStart(10)} -> ${kb(gz).padStart(9)}`);
  }
  const js = files.filter((f) => f.startsWith('js/'));
  const jsGz = js.reduce((a, f) => a + gzipSize(path.join(dir, f)), 0);
  const jsRaw = js.reduce((a, f) => a + fs.statSync(path.join(dir, f)).size, 0);
  if (js.length) console.log(`  ${`js/*.js (${js.length})`.padEnd(22)} ${kb(jsRaw).padStart(10)} -> ${kb(jsGz).padStart(9)}`);
  console.log(`  ${'in all'.padEnd(22)} ${kb(raw).padStart(10)} -> ${kb(sum).padStart(9)}   goal <= 250 KB`);
}
