// Web comparison of ours against ours: the benchmark scene (500 pictures and texts) with every
// picture turning or pulsing in scale, against the same scene sliding, at 1708x960 1x and at
// 1280x720 2x. Turning and pulsing pictures cannot reuse one raster as sliding ones do, so this is
// what a rotation or a scale animation costs over plain movement; the pulsing case also counts the
// rasters it makes per 100 frames, against one a frame for a renderer that rasterises at every new
// scale. Prints TSV rows (figure, ours, peer, peer's value, unit, our median, min, max), one per round.
//   node bench/compare.d/web-motion.mjs [--rounds 5] [--frames 120] [--elements 500]
import { waitReady } from '../../tests/e2e/lib.mjs';
import { median, parseArgs, roundRows } from '../web/lib.mjs';
import { compareSides } from '../web/peers.mjs';

const opt = parseArgs(process.argv.slice(2), { rounds: 5, frames: 120, elements: 500 });
const screens = [
  { name: '1708x960 1x', width: 1708, height: 960, dpr: 1 },
  { name: '1280x720 2x', width: 1280, height: 720, dpr: 2 },
];
const motions = ['move', 'rotate', 'scale'];
const label = { move: 'sliding', rotate: 'turning', scale: 'pulsing' };

const results = await compareSides({
  pages: {},
  sides: screens.flatMap((s) => motions.map((m) => `${s.name}|${m}`)),
  rounds: opt.rounds,
}, async (key, { browser, ours }) => {
  const [name, motion] = key.split('|');
  const screen = screens.find((s) => s.name === name);
  const ctx = await browser.newContext({ viewport: { width: screen.width, height: screen.height }, deviceScaleFactor: screen.dpr });
  try {
    const page = await ctx.newPage();
    await page.goto(`${ours.url}?sw=0&bench=${opt.elements}&motion=${motion}`);
    await waitReady(page, { complete: true });
    await page.waitForTimeout(300);  // the first rasters
    const before = await page.evaluate(() => window.velmoraTest.stats().rasterised);
    const costs = await page.evaluate((k) => window.VelmoraHost.measureFrames(k), opt.frames);
    const after = await page.evaluate(() => window.velmoraTest.stats().rasterised);
    return { ms: median(costs.map((c) => c.total)), rasters: (100 * (after - before)) / opt.frames };
  } finally {
    await ctx.close();
  }
});

for (const screen of screens) {
  const of = (m) => results.get(`${screen.name}|${m}`) || [];
  const sliding = of('move').map((x) => x.ms);
  for (const m of ['rotate', 'scale']) {
    for (const line of roundRows(`${opt.elements} pictures and texts, ${label[m]}, ${screen.name}, one frame`, of(m).map((x) => x.ms), 'ours, sliding', sliding, 'ms')) console.log(line);
  }
  const r = of('scale').map((x) => x.rasters);
  for (const line of roundRows(`${opt.elements} pictures and texts, pulsing, ${screen.name}, rasters per 100 frames`, r, 'a raster every frame', r.map(() => 100), 'rasters')) console.log(line);
}
