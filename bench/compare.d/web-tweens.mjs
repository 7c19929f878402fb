// Web comparison: updating 10,000 running tweens, ours (the module's runtime) against GSAP and
// tween.js in the same Chromium. Update only: nothing is drawn, and each clock is driven by hand,
// 1/60 s a frame. Every element has a forever tween on y and every tenth a forever yoyo tween on
// alpha, on each side. Prints TSV rows (figure, ours, peer, peer's value, unit, our median, min, max),
// one per round.
//   node bench/compare.d/web-tweens.mjs [--rounds 5] [--tweens 10000] [--frames 300]
import { waitReady } from '../../tests/e2e/lib.mjs';
import { median, parseArgs, roundRows } from '../web/lib.mjs';
import { compareSides } from '../web/peers.mjs';

const opt = parseArgs(process.argv.slice(2), { rounds: 5, tweens: 10000, frames: 300 });
const STEP = 1000 / 60;

// Each peer's page: build the tweens, then window.measure(frames) -> per-frame update costs (ms).
const peerPage = (lib, setup) => `<!doctype html><script src="${lib}.js"></script><script>
const N = ${opt.tweens}, STEP = ${STEP};
const objs = Array.from({ length: N }, () => ({ y: 0, alpha: 1 }));
${setup}
</script>`;
const pages = {
  'gsap.html': peerPage('gsap', `
gsap.ticker.remove(gsap.updateRoot);   // the clock is driven by hand
gsap.ticker.lagSmoothing(0);
objs.forEach((o, i) => {
  gsap.to(o, { y: '+=5000', duration: 2, ease: i % 2 ? 'none' : 'power1.out', repeat: -1 });
  if (i % 10 === 0) gsap.to(o, { alpha: 0.2, duration: 0.5, ease: 'power1.out', repeat: -1, yoyo: true });
});
let t = 0;
window.measure = (n) => { const out = []; for (let k = 0; k < n; k++) { t += STEP / 1000; const a = performance.now(); gsap.updateRoot(t); out.push(performance.now() - a); } return out; };`),
  'tween.html': peerPage('tween', `
const group = new TWEEN.Group();
let t = 0;
objs.forEach((o, i) => {
  new TWEEN.Tween(o, group).to({ y: '+5000' }, 2000).easing(i % 2 ? TWEEN.Easing.Linear.None : TWEEN.Easing.Quadratic.Out).repeat(Infinity).start(t);
  if (i % 10 === 0) new TWEEN.Tween(o, group).to({ alpha: 0.2 }, 500).easing(TWEEN.Easing.Quadratic.Out).repeat(Infinity).yoyo(true).start(t);
});
window.measure = (n) => { const out = []; for (let k = 0; k < n; k++) { t += STEP; const a = performance.now(); group.update(t); out.push(performance.now() - a); } return out; };`),
};

const results = await compareSides({ pages, sides: ['ours', 'GSAP', 'tween.js'], rounds: opt.rounds }, async (side, { browser, ours, peers }) => {
  const page = await browser.newPage();
  let costs;
  if (side === 'ours') {
    await page.goto(`${ours.url}?sw=0&bench=tweens&n=${opt.tweens}`);
    await waitReady(page);
    costs = (await page.evaluate(([n, s]) => window.VelmoraHost.measureFrames(n, s), [opt.frames, STEP])).map((c) => c.update);
  } else {
    await page.goto(peers.url + (side === 'GSAP' ? 'gsap.html' : 'tween.html'));
    costs = await page.evaluate((n) => window.measure(n), opt.frames);
  }
  await page.close();
  return median(costs.slice(Math.floor(costs.length / 5)));  // past the first frames' warm-up
});
for (const peer of ['GSAP', 'tween.js'])
  for (const line of roundRows(`${opt.tweens} tweens, one frame's update`, results.get('ours'), peer, results.get(peer), 'ms')) console.log(line);
