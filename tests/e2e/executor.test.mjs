// The canvas executor on its own: draw-command buffers laid out as platform/web/WebDraw.cpp packs
// them, drawn with VelmoraHost.drawFrame and read back pixel by pixel. Covers what the test page
// does not show: tints, nested clips and the cached clipping window.
import { assertEq, openPage } from './lib.mjs';

// Runs in the page: draws the commands and returns the RGB under each probe (stage units).
function drawAndProbe([commands, probes]) {
  const STRIDE = 24;
  const buf = new Float64Array(commands.length * STRIDE);
  commands.forEach((c, i) => {
    const o = i * STRIDE;
    const m = c.m || [1, 0, 0, 1, 0, 0];
    const t = c.tint || [1, 1, 1, 0, 0, 0];
    buf.set([c.kind, ...m, c.alpha ?? 1, ...t, c.w || 0, c.h || 0, c.x || 0, c.y || 0, c.res || 0, c.shapeKind || 0,
      c.fill || 0, c.stroke || 0, c.sw || 0, c.radius || 0], o);
  });
  window.VelmoraHost.drawFrame(buf, commands.length);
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

export const tests = [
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
];
