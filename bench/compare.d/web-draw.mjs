// Web comparison: the benchmark screen's scene (500 pictures and texts on a grid, the pictures
// sliding or turning; platform/web/BenchScreen.cpp) drawn at 1280x720 on a 2x screen by ours, by
// PixiJS's canvas and WebGL renderers, and by a hand-written canvas 2D floor (pictures and texts
// rasterised once, each frame one drawImage apiece). Every frame ends with one pixel read back, so
// the work is really done. The WebGL renderer runs on Chromium's software GL (SwiftShader); when
// that is unavailable its rows are left out with a line on stderr. Prints TSV rows.
//   node bench/compare.d/web-draw.mjs [--rounds 5] [--frames 120] [--elements 500]
import { waitReady } from '../../tests/e2e/lib.mjs';
import { median, parseArgs, row, summary } from '../web/lib.mjs';
import { compareSides } from '../web/peers.mjs';

const opt = parseArgs(process.argv.slice(2), { rounds: 5, frames: 120, elements: 500 });

// Shared by the peers' pages: the scene, its pictures rasterised at their drawn pixel size.
const head = `<!doctype html><style>body{margin:0;background:#000}canvas{display:block}</style>
<script src="scene.js"></script><script>
const K = 2 * 1280 / 1708;   // stage units to device pixels (the stage fills 1280x720 at 2x)
async function rasters(scene) {
  const out = new Map();
  for (const e of scene) {
    if (!e.picture || out.has(e.picture)) continue;
    const img = new Image(); img.src = 'images/' + e.picture; await img.decode();
    const c = document.createElement('canvas'); c.width = Math.ceil(e.w * K); c.height = Math.ceil(e.h * K);
    c.getContext('2d').drawImage(img, 0, 0, c.width, c.height);
    out.set(e.picture, c);
  }
  return out;
}
</script>`;
const pixiPage = (forceCanvas) => `${head}<script src="pixi.js"></script><script>
window.setup = async (n, motion) => {
  const app = new PIXI.Application({ width: 1280, height: 720, resolution: 2, autoDensity: true, forceCanvas: ${forceCanvas},
    backgroundColor: 0, autoStart: false, antialias: false });
  document.body.appendChild(app.view);
  const scene = benchScene(n), tex = await rasters(scene), root = new PIXI.Container();
  root.scale.set(1280 / 1708);
  app.stage.addChild(root);
  for (const e of scene) {
    if (e.picture) {
      const s = new PIXI.Sprite(PIXI.Texture.from(tex.get(e.picture)));
      s.anchor.set(0.5); s.width = e.w; s.height = e.h; s.position.set(e.x, e.y);
      e.node = s; root.addChild(s);
    } else {
      const t = new PIXI.Text(e.text, { fontFamily: 'sans-serif', fontSize: e.size, fontWeight: e.bold ? 'bold' : 'normal', fill: 0xffe27a });
      t.position.set(e.x, e.y); root.addChild(t);
    }
  }
  const gl = app.renderer.gl, g2 = gl ? null : app.view.getContext('2d'), px = new Uint8Array(4);
  if (${!forceCanvas} && !gl) throw new Error('no WebGL');
  let frame = 0;
  window.measure = (k) => {
    const out = [];
    for (let i = 0; i < k; i++) {
      const a = performance.now(); frame++;
      for (const e of scene) if (e.node) { benchStep(e, frame, motion); e.node.x = e.x; e.node.rotation = e.rotation; }
      app.renderer.render(app.stage);
      if (gl) gl.readPixels(0, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, px); else g2.getImageData(0, 0, 1, 1);
      out.push(performance.now() - a);
    }
    return out;
  };
};
</script>`;
const floorPage = `${head}<canvas id=c></canvas><script>
window.setup = async (n, motion) => {
  const cv = document.getElementById('c');
  cv.width = 2560; cv.height = 1440; cv.style.width = '1280px'; cv.style.height = '720px';
  const g = cv.getContext('2d', { alpha: false });
  const scene = benchScene(n), pics = await rasters(scene);
  for (const e of scene) {
    if (!e.text) continue;
    const px = e.size * K, c = document.createElement('canvas'), m = c.getContext('2d');
    const font = (e.bold ? 'bold ' : '') + px + 'px sans-serif';
    m.font = font; c.width = Math.ceil(m.measureText(e.text).width) + 2; c.height = Math.ceil(px * 1.2);
    m.font = font; m.textBaseline = 'middle'; m.fillStyle = '#ffe27a'; m.fillText(e.text, 1, c.height / 2);
    e.raster = c;
  }
  let frame = 0;
  window.measure = (k) => {
    const out = [];
    for (let i = 0; i < k; i++) {
      const a = performance.now(); frame++;
      g.setTransform(1, 0, 0, 1, 0, 0); g.fillStyle = '#000'; g.fillRect(0, 0, 2560, 1440);
      for (const e of scene) {
        if (e.text) { g.setTransform(1, 0, 0, 1, 0, 0); g.drawImage(e.raster, Math.round(e.x * K), Math.round(e.y * K)); continue; }
        benchStep(e, frame, motion);
        const r = pics.get(e.picture);
        if (e.rotation) {
          const c = Math.cos(e.rotation), s = Math.sin(e.rotation);
          g.setTransform(c, s, -s, c, e.x * K, e.y * K); g.drawImage(r, -r.width / 2, -r.height / 2);
        } else {
          g.setTransform(1, 0, 0, 1, 0, 0); g.drawImage(r, Math.round(e.x * K - r.width / 2), Math.round(e.y * K - r.height / 2));
        }
      }
      g.getImageData(0, 0, 1, 1);
      out.push(performance.now() - a);
    }
    return out;
  };
};
</script>`;

const sides = ['ours', 'PixiJS canvas', 'PixiJS WebGL', 'canvas 2D floor'];
const pageOf = { 'PixiJS canvas': 'pixi-canvas.html', 'PixiJS WebGL': 'pixi-webgl.html', 'canvas 2D floor': 'floor.html' };
const motions = ['move', 'rotate'];
const missing = new Set();
const results = await compareSides({
  pages: { 'pixi-canvas.html': pixiPage(true), 'pixi-webgl.html': pixiPage(false), 'floor.html': floorPage },
  sides: motions.flatMap((m) => sides.map((s) => `${m}|${s}`)),
  rounds: opt.rounds,
  // Software GL for the WebGL renderer; the 2D canvas stays on Skia's software raster as elsewhere.
  browserArgs: ['--use-angle=swiftshader', '--enable-unsafe-swiftshader'],
}, async (key, { browser, ours, peers }) => {
  const [motion, side] = key.split('|');
  if (missing.has(side)) return undefined;
  const ctx = await browser.newContext({ viewport: { width: 1280, height: 720 }, deviceScaleFactor: 2 });
  const page = await ctx.newPage();
  try {
    let costs;
    if (side === 'ours') {
      await page.goto(`${ours.url}?sw=0&bench=${opt.elements}&motion=${motion}`);
      await waitReady(page, { complete: true });
      await page.waitForTimeout(300);
      costs = (await page.evaluate((k) => window.VelmoraHost.measureFrames(k), opt.frames)).map((c) => c.total);
    } else {
      await page.goto(peers.url + pageOf[side]);
      await page.evaluate(([n, m]) => window.setup(n, m), [opt.elements, motion]);
      costs = await page.evaluate((k) => window.measure(k), opt.frames);
    }
    return median(costs);
  } catch (e) {
    missing.add(side);
    process.stderr.write(`${side}: not measured (${e.message.split('\n')[0]})\n`);
    return undefined;
  } finally {
    await ctx.close();
  }
});
for (const motion of motions) {
  const s = summary(results.get(`${motion}|ours`));
  for (const peer of sides.slice(1)) {
    const v = results.get(`${motion}|${peer}`);
    if (v.length) console.log(row(`${opt.elements} pictures and texts, ${motion === 'move' ? 'sliding' : 'turning'}, 1280x720 2x, one frame`, s.median, peer, median(v), 'ms', s));
  }
}
