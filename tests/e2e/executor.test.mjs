// The canvas executor on its own: draw-command buffers laid out as platform/web/WebDraw.cpp packs
// them, drawn with VelmoraHost.drawFrame and read back pixel by pixel. Covers what the test page
// does not show: tints, nested clips and the cached clipping window.
import { assertEq, openPage } from './lib.mjs';

// Runs in the page: draws the commands (times frames running) and returns the RGB under each probe
// (stage units) after the last. A frame that brings a picture's first raster is held (the canvas
// keeps the frame before) until the raster is made off the main thread: such a frame is drawn
// again once it is, and does not count.
async function drawAndProbe([commands, probes, times = 1]) {
  const STRIDE = 24;
  const buf = new Float64Array(commands.length * STRIDE);
  commands.forEach((c, i) => {
    const o = i * STRIDE;
    const m = c.m || [1, 0, 0, 1, 0, 0];
    const t = c.tint || [1, 1, 1, 0, 0, 0];
    buf.set([c.kind, ...m, c.alpha ?? 1, ...t, c.w || 0, c.h || 0, c.x || 0, c.y || 0, c.res || 0, c.shapeKind || 0,
      c.fill || 0, c.stroke || 0, c.sw || 0, c.radius || 0], o);
  });
  const stats = window.VelmoraHost.stats;
  for (let i = 0; i < times; i++) {
    for (let tries = 0; ; tries++) {
      const held = stats.held;
      window.VelmoraHost.drawFrame(buf, commands.length);
      if (stats.held === held || tries > 100) break;
      await new Promise((r) => setTimeout(r, 10));
    }
  }
  const cv = document.getElementById('stage');
  const g = cv.getContext('2d');
  return probes.map(([x, y]) => {
    const d = g.getImageData(Math.floor(x * cv.width / 1708), Math.floor(y * cv.height / 960), 1, 1).data;
    return [d[0], d[1], d[2]];
  });
}

const SHAPE = 1, PUSH = 3, POP = 4;
const rect = (x, y, w, h, fill, extra = {}) => ({ kind: SHAPE, m: [1, 0, 0, 1, x, y], w, h, fill, ...extra });
const RED = 0xffff0000, BLUE = 0xff0000ff, WHITE = 0xffffffff;

// A red 400x100 picture under id 99, for the pictures' raster paths.
async function defineRedPicture() {
  const svg = '<svg xmlns="http://www.w3.org/2000/svg" width="400" height="100"><rect width="400" height="100" fill="#f00"/></svg>';
  window.VelmoraHost.defineImage(99, 'data:image/svg+xml,' + encodeURIComponent(svg));
  await new Promise((r) => setTimeout(r, 300));
}
const PICTURE = 0;
// The picture turned by deg about its centre, placed at stage (800, 400).
const turned = (deg, scale = 1) => {
  const t = (deg * Math.PI) / 180, c = Math.cos(t) * scale, s = Math.sin(t) * scale;
  return { kind: PICTURE, m: [c, s, -s, c, 800, 400], x: -200, y: -50, w: 400, h: 100, res: 99 };
};
// Inside the strip the picture covers turned by about 90 degrees, and outside it (where it lies unturned).
const stripProbes = [[800, 240], [800, 560], [700, 400], [880, 400]];
const stripPixels = [[255, 0, 0], [255, 0, 0], [0, 0, 0], [0, 0, 0]];

export const tests = [
  {
    name: 'a turned picture lands in its place while it holds its angle and while it turns, at 1x and 2x',
    async run({ page, url, browser }) {
      for (const dpr of [1, 2]) {
        const ctx = await browser.newContext({ viewport: { width: 1280, height: 720 }, deviceScaleFactor: dpr });
        const p = await ctx.newPage();
        await openPage(p, url, { bench: '1' });
        await p.evaluate(defineRedPicture);
        const frames = [];
        // Held: drawn through the rotation, then from a raster at the exact angle.
        for (const times of [1, 2, 3]) frames.push(await p.evaluate(drawAndProbe, [[turned(90)], stripProbes, times]));
        // Turning: a new angle every frame, from rasters of the nearest angle step.
        for (let i = 1; i <= 4; i++) frames.push(await p.evaluate(drawAndProbe, [[turned(90 + 0.4 * i), turned(90 + 0.4 * i)], stripProbes]));
        // Pulsing: a new size every frame, from the nearest raster.
        for (let i = 1; i <= 3; i++) frames.push(await p.evaluate(drawAndProbe, [[turned(90, 1 + 0.05 * i)], stripProbes]));
        await ctx.close();
        const near = (px, rgb) => px.every((v, k) => Math.abs(v - rgb[k]) <= 8);
        assertEq(frames.map((f) => f.every((px, k) => near(px, stripPixels[k]))), frames.map(() => true),
          `${dpr}x: pixels per frame ${JSON.stringify(frames)}`);
      }
    },
  },
  {
    name: 'shapes with tint and alpha, and nested clips',
    async run({ page, url }) {
      await openPage(page, url, { bench: '1' });
      const got = await page.evaluate(drawAndProbe, [[
        rect(0, 0, 400, 400, WHITE, { tint: [0, 0, 0, 0, 255, 0] }),   // full tint to green
        rect(400, 0, 400, 400, WHITE, { alpha: 0.5 }),                 // half white over black
        { kind: PUSH, m: [1, 0, 0, 1, 800, 0], x: 0, y: 0, w: 200, h: 400 },
        rect(800, 0, 400, 400, BLUE),
        { kind: PUSH, m: [1, 0, 0, 1, 800, 0], x: 0, y: 0, w: 400, h: 100 },  // clipped by both
        rect(800, 0, 400, 400, RED),
        { kind: POP },
        { kind: POP },
      ], [[200, 200], [600, 200], [850, 50], [850, 200], [1100, 50], [1100, 200]]]);
      const approx = (px, rgb) => px.every((v, i) => Math.abs(v - rgb[i]) <= 3);
      assertEq(got.map((px, i) => approx(px, [[0, 255, 0], [128, 128, 128], [255, 0, 0], [0, 0, 255], [0, 0, 0], [0, 0, 0]][i])),
        [true, true, true, true, true, true], `pixels ${JSON.stringify(got)}`);
    },
  },
  {
    name: 'a cached clipping window keeps its drawing until its version changes',
    async run({ page, url }) {
      await openPage(page, url, { bench: '1' });
      const frame = (version, fill, x = 100) => [[
        { kind: PUSH, m: [1, 0, 0, 1, x, 100], x: 0, y: 0, w: 300, h: 300, res: 1, shapeKind: 1, fill: version },
        rect(x, 100, 600, 600, fill),
        { kind: POP },
      ], [[x + 150, 250], [x + 450, 250]]];
      const red = await page.evaluate(drawAndProbe, frame(1, RED));
      const stillRed = await page.evaluate(drawAndProbe, frame(1, BLUE));
      const blue = await page.evaluate(drawAndProbe, frame(2, BLUE));
      const moved = await page.evaluate(drawAndProbe, frame(2, RED, 500));  // a new place draws anew
      assertEq([red, stillRed, blue, moved], [
        [[255, 0, 0], [0, 0, 0]],
        [[255, 0, 0], [0, 0, 0]],
        [[0, 0, 255], [0, 0, 0]],
        [[255, 0, 0], [0, 0, 0]],
      ], 'window contents per frame (inside, outside the clip)');
    },
  },
  {
    // A pay chart built ahead: the page draws its window into a raster in frames with time to spare,
    // and the chart's first frame shows that raster; of the content it draws only what lies in the
    // window, but all of that, up to the edges.
    name: 'a cached clipping window drawn ahead is what its first frame shows, content crossing its edges included',
    async run({ page, url }) {
      await openPage(page, url, { bench: '1' });
      const chart = (fill) => [
        { kind: PUSH, m: [1, 0, 0, 1, 100, 100], x: 0, y: 0, w: 300, h: 300, res: 7, shapeKind: 1, fill: 1 },
        rect(-200, 150, 400, 100, fill),  // from left of the window into it
        rect(250, 300, 100, 400, fill),   // from inside past its bottom
        rect(900, 100, 200, 200, fill),   // wholly outside: not drawn
        { kind: POP },
      ];
      const probes = [[110, 160], [190, 240], [260, 310], [340, 390], [300, 150], [1000, 200]];
      const buf = await page.evaluate((cmds) => {
        const STRIDE = 24, b = new Float64Array(cmds.length * STRIDE);
        cmds.forEach((c, i) => {
          const m = c.m || [1, 0, 0, 1, 0, 0];
          b.set([c.kind, ...m, 1, 1, 1, 1, 0, 0, 0, c.w || 0, c.h || 0, c.x || 0, c.y || 0, c.res || 0, c.shapeKind || 0,
            c.fill || 0, 0, 0, 0], i * STRIDE);
        });
        return Array.from(b);
      }, chart(RED));
      const before = await page.evaluate(([b, n]) => {
        const made = window.VelmoraHost.stats.rasterised;
        window.VelmoraHost.prepareFrame(Float64Array.from(b), n);
        return made;
      }, [buf, 5]);
      // A frame with time to spare draws it.
      await page.waitForFunction((made) => window.VelmoraHost.stats.rasterised > made, before, { timeout: 10000 });
      // Drawn now with blue content under the same version: the raster made ahead shows, red.
      const got = await page.evaluate(drawAndProbe, [chart(BLUE), probes]);
      assertEq(got, [[255, 0, 0], [255, 0, 0], [255, 0, 0], [255, 0, 0], [0, 0, 0], [0, 0, 0]],
        'inside the window: the two crossing rectangles (red, from the raster made ahead); the window\'s empty corner and beyond it: black');
    },
  },
  {
    // The lobby's sheen sweeps in from beyond the stage's left edge inside a tile's clipping window:
    // only what a window lets show may carry on over the margins.
    name: 'the margins carry on what shows at the edge of the stage: not what a clipping window hides, nor a small thing crossing the edge',
    context: { viewport: { width: 1600, height: 720 } },  // a 0.75 fit: 159 canvas pixels of margin each side
    async run({ page, url }) {
      await openPage(page, url, { bench: '1' });
      await page.evaluate(defineRedPicture);
      await page.evaluate(`window.drawAndProbe = ${drawAndProbe}`);
      // A blue background with a small red spot across its left edge and a red bar crossing the edge.
      await page.evaluate(async () => {
        const svg = '<svg xmlns="http://www.w3.org/2000/svg" width="1708" height="960"><rect width="1708" height="960" fill="#00f"/>' +
          '<rect y="596" width="10" height="8" fill="#f00"/><rect y="700" width="400" height="60" fill="#f00"/></svg>';
        window.VelmoraHost.defineImage(96, 'data:image/svg+xml,' + encodeURIComponent(svg));
        await new Promise((r) => setTimeout(r, 300));
      });
      const frame = [
        { kind: PICTURE, x: 0, y: 0, w: 1708, h: 960, res: 96 },
        { kind: PUSH, m: [1, 0, 0, 1, 300, 100], x: 0, y: 0, w: 200, h: 200 },
        rect(-300, 100, 900, 200, RED),
        { kind: POP },
        { kind: PUSH, m: [1, 0, 0, 1, 200, 400], x: 0, y: 0, w: 200, h: 100 },
        { kind: PICTURE, m: [1, 0, 0, 1, -100, 400], x: 0, y: 0, w: 400, h: 100, res: 99 },
        { kind: POP },
        rect(1508, 600, 300, 200, RED),  // unclipped, past the right edge
        rect(1668, 100, 80, 60, RED),  // a coin-sized thing past the right edge: cut there
      ];
      const got = await page.evaluate(async ([f]) => {
        for (let i = 0; i < 3; i++) await window.drawAndProbe([f, []]);
        const g = document.getElementById('stage').getContext('2d');
        return [[10, 150], [10, 330], [1590, 525], [459, 150], [346, 330], [10, 450], [10, 547], [160, 450], [1590, 97], [1425, 97]]
          .map(([x, y]) => [...g.getImageData(x, y, 1, 1).data].slice(0, 3));
      }, [frame]);
      assertEq(got, [[0, 0, 255], [0, 0, 255], [255, 0, 0], [255, 0, 0], [255, 0, 0], [0, 0, 255], [255, 0, 0], [255, 0, 0],
        [0, 0, 255], [255, 0, 0]],
        'left margin beside the clipped rectangle and picture, right margin beside the open one, inside both windows; ' +
        'left margin beside the spot, beside the bar, and the spot itself; right margin beside the small thing, and the thing itself');
    },
  },
  {
    // After the first complete frame, a new picture's first raster is made off the main thread while
    // the canvas keeps the frame before: a decoded picture is drawn a frame or two later, one still
    // loading once it arrives; the frames in between are held, not drawn without them.
    name: 'a frame that brings a new picture is held until its raster is made, then drawn whole',
    async run({ page, url }) {
      await openPage(page, url, { bench: '1' });
      const got = await page.evaluate(async () => {
        const H = window.VelmoraHost, STRIDE = 24;
        const svgUrl = (fill) => URL.createObjectURL(new Blob(
          [`<svg xmlns="http://www.w3.org/2000/svg" width="400" height="100"><rect width="400" height="100" fill="${fill}"/></svg>`],
          { type: 'image/svg+xml' }));
        const warm = svgUrl('#f00'), cold = svgUrl('#00f');
        const pre = new Image();
        pre.src = warm;
        await pre.decode();
        const cv = document.getElementById('stage'), g = cv.getContext('2d');
        // One frame: a white backdrop and the picture; whether it was held, and the pixel at the picture.
        const frame = (res) => {
          const buf = new Float64Array(2 * STRIDE);
          buf.set([1, 1, 0, 0, 1, 0, 0, 1, 1, 1, 1, 0, 0, 0, 1708, 960, 0, 0, 0, 0, 0xffffffff], 0);
          buf.set([0, 1, 0, 0, 1, 0, 0, 1, 1, 1, 1, 0, 0, 0, 400, 100, 100, 100, res], STRIDE);
          const held = H.stats.held;
          H.drawFrame(buf, 2);
          const d = g.getImageData(Math.floor(300 * cv.width / 1708), Math.floor(150 * cv.height / 960), 1, 1).data;
          return { held: H.stats.held > held, px: [d[0], d[1], d[2]] };
        };
        const wait = (ms) => new Promise((r) => setTimeout(r, ms));
        const out = [];
        H.defineImage(98, warm);
        out.push(frame(98));
        await wait(200);
        out.push(frame(98));
        H.defineImage(97, cold);
        out.push(frame(97));
        await wait(300);
        frame(97);
        await wait(200);
        out.push(frame(97));
        return out;
      });
      assertEq(got, [
        { held: true, px: [0, 0, 0] }, { held: false, px: [255, 0, 0] },
        { held: true, px: [255, 0, 0] }, { held: false, px: [0, 0, 255] },
      ], 'decoded picture: held, then drawn; one loading: the frame before kept, then drawn');
    },
  },
  {
    // Counts and timers change every few frames: drawn straight onto the canvas rather than through a
    // new raster per value, they must land on the same pixels as the raster would.
    name: 'a changing text is drawn directly, on the pixels its raster would cover, and gets a raster once it stays',
    context: { viewport: { width: 1280, height: 720 }, deviceScaleFactor: 2 },
    async run({ page, url }) {
      await openPage(page, url, { bench: '1' });
      const got = await page.evaluate(() => {
        const H = window.VelmoraHost, STRIDE = 24;
        const style = { text: '12,345', font: 'sans-serif', size: 40, bold: true, color: 0xffffd45a, align: 1, boxW: 300, boxH: 0 };
        const cv = document.getElementById('stage'), g = cv.getContext('2d');
        // Draws text id at stage (400, 300) with the given alpha and scale; returns the pixels of its
        // region and how many texts went the direct way.
        const draw = (id, alpha, k) => {
          const buf = new Float64Array(STRIDE);
          buf.set([2, k, 0, 0, k, 400, 300, alpha, 1, 1, 1, 0, 0, 0, 300, 0, 0, 0, id]);
          const direct = H.stats.textsDirect;
          H.drawFrame(buf, 1);
          const px = g.getImageData(Math.floor(400 * cv.width / 1708) - 8, Math.floor(300 * cv.height / 960) - 8, 600, 120).data;
          return { px, direct: H.stats.textsDirect - direct };
        };
        const out = [];
        let id = 500;
        for (const [alpha, k] of [[1, 1], [0.6, 1], [1, 1.3]]) {
          H.defineText(++id, { ...style });
          const raster = draw(id, alpha, k);
          H.defineText(++id, { ...style, changing: true });
          const direct = draw(id, alpha, k);
          let lit = 0, off = 0;
          for (let i = 0; i < raster.px.length; i += 4) {
            if (raster.px[i] > 40) lit++;
            if ([0, 1, 2].some((c) => Math.abs(raster.px[i + c] - direct.px[i + c]) > 24)) off++;
          }
          out.push({ alpha, k, lit: lit > 500, off, ways: [raster.direct, direct.direct] });
        }
        // The same changing text, drawn frame after frame: once it has stayed, it is a raster again.
        const rasters = H.stats.rasterised;
        let last = 0;
        for (let f = 0; f < 150; f++) last = draw(id, 1, 1.3).direct;
        out.push({ settled: last, rasterised: H.stats.rasterised - rasters });
        return out;
      });
      assertEq(got, [
        { alpha: 1, k: 1, lit: true, off: 0, ways: [0, 1] },
        { alpha: 0.6, k: 1, lit: true, off: 0, ways: [0, 1] },
        { alpha: 1, k: 1.3, lit: true, off: 0, ways: [0, 1] },
        { settled: 0, rasterised: 1 },
      ], 'per case: text drawn, pixels off by more than a shade, which way each went; then the text at rest');
    },
  },
  {
    // The module marks a text that replaced another of the same element; an element's first text and
    // texts that never change keep their rasters.
    name: 'the module marks the texts that change: the counting ones go direct, the others stay rasters',
    async run({ page, url }) {
      await openPage(page, url, { bench: '40', motion: 'mix' });  // texts 1 and 21 count every frame
      const got = await page.evaluate(() => {
        const H = window.VelmoraHost, before = H.stats.textsDirect;
        H.measureFrames(30);
        return H.stats.textsDirect - before;
      });
      assertEq(got, 60, 'texts drawn directly in 30 frames');
    },
  },
];
