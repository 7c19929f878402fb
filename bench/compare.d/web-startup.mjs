// Web comparison: start-up against minimal PixiJS and Phaser apps on loopback, each a page that
// loads its library and draws one of our pictures. Figures: navigation to the first complete frame
// (every picture of the first screen on the canvas, one pixel read back) and everything fetched
// before it, gzipped (level 9). Cold loads, each in a fresh context. Every side is watched the same
// way, by a plain expression evaluated every 20 ms over the DevTools protocol: Playwright's own
// waiting loads its script into the page first, 10-20 ms of the main thread in the middle of the
// start being measured. Prints TSV rows, one per round, and a note line with the critical path's
// files and their gzipped sizes.
//   node bench/compare.d/web-startup.mjs [--rounds 5]
import { shippedWebDir } from '../../tests/e2e/lib.mjs';
import path from 'node:path';
import { fetchedBefore, gzipSize, gzippedSizeOf, parseArgs, roundRows } from '../web/lib.mjs';
import { benchPictures, compareSides } from '../web/peers.mjs';

const opt = parseArgs(process.argv.slice(2), { rounds: 5 });
const picture = 'images/' + benchPictures()[0];
const stamp = 'window.firstComplete = performance.now();';
const pages = {
  'pixi-app.html': `<!doctype html><body style="margin:0"><script src="pixi.js"></script><script>
const app = new PIXI.Application({ width: 1280, height: 720, backgroundColor: 0, forceCanvas: true });
document.body.appendChild(app.view);
PIXI.Assets.load('${picture}').then((t) => {
  const s = new PIXI.Sprite(t); s.position.set(100, 100); app.stage.addChild(s);
  app.renderer.render(app.stage); app.view.getContext('2d').getImageData(0, 0, 1, 1); ${stamp}
});
</script>`,
  'phaser-app.html': `<!doctype html><body style="margin:0"><script src="phaser.js"></script><script>
new Phaser.Game({ type: Phaser.CANVAS, width: 1280, height: 720, backgroundColor: '#000', banner: false,
  scene: { preload() { this.load.svg('p', '${picture}'); },
    create() { this.add.image(100, 100, 'p').setOrigin(0);
      this.game.events.once('postrender', () => { this.game.canvas.getContext('2d').getImageData(0, 0, 1, 1); ${stamp} }); } } });
</script>`,
};

// Resolves to the value of expression in the page once it is a number > 0.
async function stamped(page, expression, timeout = 15000) {
  const cdp = await page.context().newCDPSession(page);
  const end = Date.now() + timeout;
  try {
    for (;;) {
      const { result } = await cdp.send('Runtime.evaluate', { expression, returnByValue: true });
      if (typeof result.value === 'number' && result.value > 0) return result.value;
      if (Date.now() > end) throw new Error(`${expression} never came`);
      await new Promise((r) => setTimeout(r, 20));
    }
  } finally {
    await cdp.detach();
  }
}

const sides = await compareSides({ pages, sides: ['ours', 'PixiJS', 'Phaser'], rounds: opt.rounds, what: 'loads',
  webDir: shippedWebDir() },
  async (side, { browser, ours, peers }) => {
    const ctx = await browser.newContext({ viewport: { width: 1280, height: 720 } });
    const page = await ctx.newPage();
    let t, fetched;
    if (side === 'ours') {
      await page.goto(ours.url + '?sw=0');
      t = await stamped(page, 'window.VelmoraHost && window.VelmoraHost.stats.firstCompleteFrameAt');
      fetched = gzippedSizeOf(await fetchedBefore(page, t), ours.url, shippedWebDir());
    } else {
      await page.goto(peers.url + (side === 'PixiJS' ? 'pixi-app.html' : 'phaser-app.html'));
      t = await stamped(page, 'window.firstComplete');
      fetched = gzippedSizeOf(await fetchedBefore(page, t), peers.url, peers.root);
    }
    await ctx.close();
    return { t, kb: fetched.gz / 1024, files: fetched.files };
  });
const of = (side, f) => sides.get(side).map(f);
for (const peer of ['PixiJS', 'Phaser']) {
  for (const line of roundRows('first complete frame after navigation', of('ours', (x) => x.t), peer, of(peer, (x) => x.t), 'ms')) console.log(line);
  for (const line of roundRows('fetched before the first complete frame, gzipped', of('ours', (x) => x.kb), peer, of(peer, (x) => x.kb), 'KB')) console.log(line);
}
// What our critical path holds, file by file (the files of the first round; every round fetches the same).
const dir = shippedWebDir(), files = sides.get('ours')[0]?.files || [];
const kb = (f) => (gzipSize(path.join(dir, f)) / 1024).toFixed(1);
const total = files.reduce((a, f) => a + gzipSize(path.join(dir, f)), 0) / 1024;
console.log(`note\tours before the first complete frame, gzipped (level 9), ${files.length} files, ${total.toFixed(1)} KB: ` +
  files.map((f) => `${f} ${kb(f)}`).join(', '));
