// The machine screen's frame cost in headless Chromium (software rendering): Machine Five opened
// from the lobby, frames measured while the reels scroll and while a win is presented (update,
// draw and a forced raster per frame). Figures only.
//   node bench/game/machine-web.mjs [--frames 60] [--seed 3]
// Needs the web build (scripts/build) and tests/e2e's npm modules (scripts/bootstrap).
import path from 'node:path';
import { launchBrowser, startServer, waitReady, element, tap, repoRoot } from '../../tests/e2e/lib.mjs';

const args = process.argv.slice(2);
const opt = (name, fallback) => {
  const i = args.indexOf(name);
  return i >= 0 ? Number(args[i + 1]) : fallback;
};
const frames = opt('--frames', 60), seed = opt('--seed', 3);
const median = (xs) => { const s = [...xs].sort((a, b) => a - b); return s[Math.floor(s.length / 2)]; };
const pct = (xs, p) => { const s = [...xs].sort((a, b) => a - b); return s[Math.min(s.length - 1, Math.floor(s.length * p))]; };
const f2 = (v) => v.toFixed(2);

const server = await startServer({ scratchDir: path.join(repoRoot, 'build/e2e') });
const browser = await launchBrowser();
try {
  const page = await browser.newPage({ viewport: { width: 1708, height: 960 } });
  await page.goto(`${server.url}?sw=0&seed=${seed}`);
  await waitReady(page, { complete: true });
  await page.waitForTimeout(4500);  // the splash
  await tap(page, 'lobby.iconHolder.game2');
  await page.waitForTimeout(1000);
  const measure = async (label) => {
    const costs = await page.evaluate((n) => window.VelmoraHost.measureFrames(n), frames);
    const s = await page.evaluate(() => window.velmoraTest.stats());
    const total = costs.map((c) => c.total), draw = costs.map((c) => c.draw);
    console.log(`Machine Five, ${label} (${s.lastCommands} commands), ${frames} frames, ms:`);
    console.log(`  update+draw+raster   median ${f2(median(total))}  p90 ${f2(pct(total, 0.9))}  max ${f2(Math.max(...total))}`);
    console.log(`  of which canvas calls median ${f2(median(draw))}; the rest (C++ frame and draw list, raster flush) ${f2(median(total) - median(draw))}`);
  };
  const ready = async () => {
    for (let k = 0; k < 300; ++k) {
      const pop = await element(page, 'gameFive.spinWheelPopUp.collectBtn');
      if (pop && pop.visible) await tap(page, 'gameFive.spinWheelPopUp.collectBtn');
      const lv = await element(page, 'gameFive.levelUpMsg.okBtn');
      if (lv && lv.visible) await tap(page, 'gameFive.levelUpMsg.okBtn');
      const b = await element(page, 'gameFive.buttonCont.spinBtn');
      if (b && b.input !== false) return;
      await page.waitForTimeout(100);
    }
    throw new Error('the machine never became ready to spin');
  };
  await ready();
  await tap(page, 'gameFive.buttonCont.spinBtn');
  await page.waitForTimeout(100);
  await measure('reels scrolling');
  let shown = false;
  for (let i = 0; i < 60 && !shown; ++i) {
    await ready();
    await tap(page, 'gameFive.buttonCont.spinBtn');
    await page.waitForTimeout(1800);
    const box = await element(page, 'gameFive.winBoxAnim');
    shown = !!(box && box.visible);
  }
  if (shown) await measure('win presentation');
  else console.log('no win within 60 spins; win presentation not measured');
} finally {
  await browser.close();
  await server.close();
}
