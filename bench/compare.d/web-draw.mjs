// Web comparison: the benchmark screen's scene (500 pictures and texts on a grid, the same 12
// pictures on every side; platform/web/BenchScreen.cpp) drawn at 1280x720 on a 2x screen by ours, by
// PixiJS's canvas and WebGL renderers, and by a hand-written canvas 2D floor, with the pictures
// sliding, turning, or in the game's mix (a quarter each turning, pulsing, translucent and still at
// other sizes, every tenth text counting). The floor does what ours does, by hand: pictures and
// still texts rasterised once at their drawn size and copied to whole pixels, turning pictures from
// the same cache of rasters turned to the nearest angle step (made the second time a step is asked
// for, within the same pixel budget), pulsing ones scaled from their raster, changing texts drawn
// straight onto the canvas. Every frame ends with one pixel read back, so the work is really done.
// The WebGL renderer runs on Chromium's software GL (SwiftShader) on a machine without a GPU, so its
// rows say so; when it is unavailable they are left out with a line on stderr. Prints TSV rows,
// one per round.
//   node bench/compare.d/web-draw.mjs [--rounds 5] [--frames 120] [--elements 500] [--motions move,rotate,mix]
//     [--sides 'canvas 2D floor,PixiJS canvas'] (ours and these peers alone)
import { waitReady } from '../../tests/e2e/lib.mjs';
import { median, parseArgs, roundRows } from '../web/lib.mjs';
import { compareSides } from '../web/peers.mjs';

const opt = parseArgs(process.argv.slice(2), { rounds: 5, frames: 120, elements: 500, motions: 'move,rotate,mix', sides: '' });

// Shared by the peers' pages: the scene, its pictures rasterised at their drawn pixel size.
const head = `<!doctype html><style>body{margin:0;background:#000}canvas{display:block}</style>
<script src="scene.js"></script><script>
const K = 2 * 1280 / 1708;   // stage units to device pixels (the stage fills 1280x720 at 2x)
async function rasters(scene) {
  const out = new Map(), img = new Map();
  for (const e of scene) {
    if (!e.picture) continue;
    const key = e.picture + '|' + (e.motion === 'none' ? e.scale : 1);
    if (out.has(key)) continue;
    if (!img.has(e.picture)) { const i = new Image(); i.src = 'images/' + e.picture; await i.decode(); img.set(e.picture, i); }
    const k = e.motion === 'none' ? e.scale : 1;
    const c = document.createElement('canvas'); c.width = Math.ceil(e.w * k * K); c.height = Math.ceil(e.h * k * K);
    c.getContext('2d').drawImage(img.get(e.picture), 0, 0, c.width, c.height);
    out.set(key, c);
  }
  return out;
}
const fontOf = (e, px) => (e.bold ? 'bold ' : '') + px + 'px sans-serif';
</script>`;
const pixiPage = (forceCanvas) => `${head}<script src="pixi.js"></script><script>
window.setup = async (n, motion) => {
  const app = new PIXI.Application({ width: 1280, height: 720, resolution: 2, autoDensity: true, forceCanvas: ${forceCanvas},
    backgroundColor: 0, autoStart: false, antialias: false });
  document.body.appendChild(app.view);
  const scene = benchScene(n, motion), tex = await rasters(scene), root = new PIXI.Container();
  root.scale.set(1280 / 1708);
  app.stage.addChild(root);
  for (const e of scene) {
    if (e.picture) {
      const s = new PIXI.Sprite(PIXI.Texture.from(tex.get(e.picture + '|' + (e.motion === 'none' ? e.scale : 1))));
      s.anchor.set(0.5); s.width = e.w * e.scale; s.height = e.h * e.scale; s.position.set(e.x, e.y); s.alpha = e.alpha;
      e.base = [s.scale.x / e.scale, s.scale.y / e.scale];
      e.node = s; root.addChild(s);
    } else {
      const t = new PIXI.Text(e.text, { fontFamily: 'sans-serif', fontSize: e.size, fontWeight: e.bold ? 'bold' : 'normal', fill: 0xffe27a });
      t.position.set(e.x, e.y); e.node = t; root.addChild(t);
    }
  }
  const gl = app.renderer.gl, g2 = gl ? null : app.view.getContext('2d'), px = new Uint8Array(4);
  if (${!forceCanvas} && !gl) throw new Error('no WebGL');
  let frame = 0;
  window.measure = (k) => {
    const out = [];
    for (let i = 0; i < k; i++) {
      const a = performance.now(); frame++;
      for (const e of scene) {
        benchStep(e, frame);
        if (e.text) { if (e.changed) e.node.text = e.text; continue; }
        e.node.x = e.x; e.node.rotation = e.rotation;
        if (e.motion === 'scale') e.node.scale.set(e.base[0] * e.scale, e.base[1] * e.scale);
      }
      app.renderer.render(app.stage);
      if (gl) gl.readPixels(0, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, px); else g2.getImageData(0, 0, 1, 1);
      out.push(performance.now() - a);
    }
    return out;
  };
};
</script>`;
const floorPage = `${head}<canvas id=c></canvas><script>
// Turned rasters: one per picture and angle step, made the second time the step is asked for, kept
// within a budget of pixels, oldest dropped first.
const TURN_BUDGET = 2e6, turned = new Map(), asked = new Set();
let turnedPixels = 0;
function turnedRaster(pic, r, angle) {
  const step = Math.min(0.1, Math.max(0.0087, 2 / Math.hypot(r.width, r.height)));
  const bucket = Math.round(angle / step), key = pic + '|' + bucket;
  let t = turned.get(key);
  if (!t) {
    if (!asked.has(key)) { if (asked.size > 512) asked.clear(); asked.add(key); return null; }
    const side = 2 * Math.ceil((Math.hypot(r.width, r.height) + 2) / 2);
    t = document.createElement('canvas'); t.width = t.height = side;
    const g = t.getContext('2d'); g.translate(side / 2, side / 2); g.rotate(bucket * step); g.drawImage(r, -r.width / 2, -r.height / 2);
    turnedPixels += side * side;
    for (const [k, old] of turned) {
      if (turnedPixels <= TURN_BUDGET) break;
      turned.delete(k); turnedPixels -= old.width * old.height;
    }
  } else {
    turned.delete(key);
  }
  turned.set(key, t);
  return t;
}
window.setup = async (n, motion) => {
  const cv = document.getElementById('c');
  cv.width = 2560; cv.height = 1440; cv.style.width = '1280px'; cv.style.height = '720px';
  const g = cv.getContext('2d', { alpha: false });
  const scene = benchScene(n, motion), pics = await rasters(scene);
  for (const e of scene) {
    if (!e.text || e.changing) continue;
    const px = e.size * K, c = document.createElement('canvas'), m = c.getContext('2d');
    m.font = fontOf(e, px); c.width = Math.ceil(m.measureText(e.text).width) + 2; c.height = Math.ceil(px * 1.2);
    m.font = fontOf(e, px); m.textBaseline = 'middle'; m.fillStyle = '#ffe27a'; m.fillText(e.text, 1, c.height / 2);
    e.raster = c;
  }
  let frame = 0;
  window.measure = (k) => {
    const out = [];
    for (let i = 0; i < k; i++) {
      const a = performance.now(); frame++;
      g.setTransform(1, 0, 0, 1, 0, 0); g.globalAlpha = 1; g.fillStyle = '#000'; g.fillRect(0, 0, 2560, 1440);
      for (const e of scene) {
        benchStep(e, frame);
        g.setTransform(1, 0, 0, 1, 0, 0);
        g.globalAlpha = e.alpha ?? 1;
        if (e.raster) { g.drawImage(e.raster, Math.round(e.x * K), Math.round(e.y * K)); continue; }
        if (e.text) {
          const px = e.size * K;
          g.font = fontOf(e, px); g.textBaseline = 'middle'; g.fillStyle = '#ffe27a';
          g.fillText(e.text, Math.round(e.x * K) + 1, Math.round(e.y * K) + Math.ceil(px * 1.2) / 2);
          continue;
        }
        const r = pics.get(e.picture + '|' + (e.motion === 'none' ? e.scale : 1));
        if (e.rotation) {
          const t = turnedRaster(e.picture, r, e.rotation);
          if (t) { g.drawImage(t, Math.round(e.x * K - t.width / 2), Math.round(e.y * K - t.height / 2)); continue; }
          const c = Math.cos(e.rotation), s = Math.sin(e.rotation);
          g.setTransform(c, s, -s, c, e.x * K, e.y * K); g.drawImage(r, -r.width / 2, -r.height / 2);
        } else if (e.motion === 'scale') {
          const w = r.width * e.scale, h = r.height * e.scale;
          g.drawImage(r, e.x * K - w / 2, e.y * K - h / 2, w, h);
        } else {
          g.drawImage(r, Math.round(e.x * K - r.width / 2), Math.round(e.y * K - r.height / 2));
        }
      }
      g.getImageData(0, 0, 1, 1);
      out.push(performance.now() - a);
    }
    return out;
  };
};
</script>`;

const WEBGL = 'PixiJS WebGL (software GL)';
const sides = ['ours', ...['PixiJS canvas', WEBGL, 'canvas 2D floor'].filter((p) => !opt.sides || opt.sides.split(',').includes(p))];
const pageOf = { 'PixiJS canvas': 'pixi-canvas.html', [WEBGL]: 'pixi-webgl.html', 'canvas 2D floor': 'floor.html' };
const motions = opt.motions.split(',');
const label = { move: 'sliding', rotate: 'turning', mix: "in the game's mix" };
const missing = new Set();
const results = await compareSides({
  pages: { 'pixi-canvas.html': pixiPage(true), 'pixi-webgl.html': pixiPage(false), 'floor.html': floorPage },
  sides: motions.flatMap((m) => sides.map((s) => `${m}|${s}`)),
  rounds: opt.rounds,
  // Software GL for the WebGL renderer; the 2D canvas stays on Skia's software raster as elsewhere.
  browserArgs: ['--use-angle=swiftshader', '--enable-unsafe-swiftshader'],
}, async (key, { browser, ours, peers }) => {
  const [motion, side] = key.split('|');
  if (missing.has(side)) return null;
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
      await page.evaluate(() => window.measure(30));  // the same warm-up frames as ours had
      costs = await page.evaluate((k) => window.measure(k), opt.frames);
    }
    return median(costs);
  } catch (e) {
    missing.add(side);
    process.stderr.write(`${side}: not measured (${e.message.split('\n')[0]})\n`);
    return null;
  } finally {
    await ctx.close();
  }
});
for (const motion of motions) {
  for (const peer of sides.slice(1)) {
    for (const line of roundRows(`${opt.elements} pictures and texts, ${label[motion]}, 1280x720 2x, one frame`,
      results.get(`${motion}|ours`), peer, results.get(`${motion}|${peer}`), 'ms')) console.log(line);
  }
}
