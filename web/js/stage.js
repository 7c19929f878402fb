// The stage: the canvas's size, and the one mapping between stage units, CSS pixels and canvas pixels.
// Drawing, input, the web view, the banner and the test hook all go through it, so a change of
// how the stage fits the window is made here alone.
export const STAGE_W = 1708, STAGE_H = 960;
export const canvas = document.getElementById('stage');
export const overlays = document.getElementById('overlays');  // dialogs, ads and the web view

// Stage units to backing-store pixels (one scale on both axes, so nothing is distorted), and the
// canvas pixel of the stage's top-left corner; sw, sh: the stage's size in canvas pixels.
export const view = { kx: 1, ky: 1, x0: 0, y0: 0, sw: 1, sh: 1 };
// The stage's rectangle in CSS pixels (client coordinates).
let stageCss = { left: 0, top: 0, width: 1, height: 1 };

// Elements placed over stage rectangles (el.velStageRect), and what else follows the layout.
const stagePlaced = new Set();
const layoutListeners = [];

// The fit: the canvas's backing store is the window at the device's pixel ratio; the stage is scaled
// uniformly to the largest size that fits it, centred on whole canvas pixels. The executor fills the
// margins by extending the stage's edges (js/draw.js).
export function fitStage(cw, ch) {
  const k = Math.min(cw / STAGE_W, ch / STAGE_H);
  const sw = Math.round(STAGE_W * k), sh = Math.round(STAGE_H * k);
  return { k, x0: Math.floor((cw - sw) / 2), y0: Math.floor((ch - sh) / 2), sw, sh };
}

export function resize() {
  const dpr = window.devicePixelRatio || 1;
  const r = canvas.getBoundingClientRect();
  const css = { left: r.left, top: r.top, width: Math.max(1, r.width), height: Math.max(1, r.height) };
  const w = Math.max(1, Math.round(css.width * dpr)), h = Math.max(1, Math.round(css.height * dpr));
  if (canvas.width !== w) canvas.width = w;
  if (canvas.height !== h) canvas.height = h;
  const f = fitStage(w, h);
  Object.assign(view, { kx: f.k, ky: f.k, x0: f.x0, y0: f.y0, sw: f.sw, sh: f.sh });
  // The same rectangle in CSS pixels: canvas pixels over the backing store's own ratio.
  const rx = css.width / w, ry = css.height / h;
  stageCss = { left: css.left + f.x0 * rx, top: css.top + f.y0 * ry, width: STAGE_W * f.k * rx, height: STAGE_H * f.k * ry };
  placeOverStage();
}
window.addEventListener('resize', resize);
window.addEventListener('orientationchange', resize);
if (window.matchMedia) {
  // A change of the pixel ratio (zoom, moving to another screen) does not always fire resize.
  const watchRatio = () => {
    const mq = window.matchMedia(`(resolution: ${window.devicePixelRatio || 1}dppx)`);
    mq.addEventListener('change', () => { resize(); watchRatio(); }, { once: true });
  };
  watchRatio();
}

export function stageToCss(x, y) {
  return { x: stageCss.left + x / STAGE_W * stageCss.width, y: stageCss.top + y / STAGE_H * stageCss.height };
}
export function cssToStage(cx, cy) {
  return { x: (cx - stageCss.left) * STAGE_W / stageCss.width, y: (cy - stageCss.top) * STAGE_H / stageCss.height };
}
// A height in stage units as CSS pixels.
export function cssHeight(units) { return units * stageCss.height / STAGE_H; }

function placeElement(el, rect) {
  const a = stageToCss(rect.x, rect.y), b = stageToCss(rect.x + rect.width, rect.y + rect.height);
  el.style.left = a.x + 'px';
  el.style.top = a.y + 'px';
  el.style.width = Math.max(0, b.x - a.x) + 'px';
  el.style.height = Math.max(0, b.y - a.y) + 'px';
}
function placeOverStage() {
  for (const el of stagePlaced) placeElement(el, el.velStageRect);
  for (const fn of layoutListeners) fn();
}

// Keeps el over the stage rectangle rect ({x, y, width, height} in stage units) from now on.
export function placeOnStage(el, rect) {
  el.velStageRect = rect;
  stagePlaced.add(el);
  placeElement(el, rect);
}
export function removeFromStage(el) { stagePlaced.delete(el); }
// fn runs after every change of the stage's place or size.
export function onLayout(fn) { layoutListeners.push(fn); }

// The margins around the stage carry the screen's edges outwards: each picture raster or filled
// rectangle of the frame that reaches the stage's edge is noted as it is drawn, and its edge pixels are
// stretched over the margin beside it, in drawing order (the background, a header bar across the top,
// a dimming rectangle over everything). No bars, no second copy of the picture, and no read of the
// canvas itself (which would copy the whole frame).
const marginLayers = [];
// The clipping windows open on the main canvas, innermost last, as device rectangles [x0, y0, x1, y1]
// (empty for a turned window): only what shows inside them can reach the margins.
const marginClips = [];
export function clearMarginLayers() { marginLayers.length = 0; marginClips.length = 0; }
export function pushMarginClip(x0, y0, x1, y1) {
  const outer = marginClips[marginClips.length - 1];
  marginClips.push(outer ? [Math.max(x0, outer[0]), Math.max(y0, outer[1]), Math.min(x1, outer[2]), Math.min(y1, outer[3])] : [x0, y0, x1, y1]);
}
export function popMarginClip() { marginClips.pop(); }
// Notes a layer drawn at device rectangle (dx, dy, w, h): a raster at its own pixel size, or a CSS
// colour, when the part of it that shows reaches an edge that has a margin beside it.
export function noteMarginLayer(src, dx, dy, w, h, alpha) {
  const { x0, y0, sw, sh } = view;
  if (!(x0 > 0 || y0 > 0)) return;
  // The part that shows: inside the stage and every open clipping window.
  const clip = marginClips[marginClips.length - 1];
  const vx0 = Math.max(dx, x0, clip ? clip[0] : -Infinity), vx1 = Math.min(dx + w, x0 + sw, clip ? clip[2] : Infinity);
  const vy0 = Math.max(dy, y0, clip ? clip[1] : -Infinity), vy1 = Math.min(dy + h, y0 + sh, clip ? clip[3] : Infinity);
  if (vx1 <= vx0 || vy1 <= vy0) return;
  if (x0 > 0 ? !(vx0 <= x0 + 0.5 || vx1 >= x0 + sw - 0.5) : !(vy0 <= y0 + 0.5 || vy1 >= y0 + sh - 0.5)) return;
  marginLayers.push({ src, dx, dy, w, h, alpha, vx0, vx1, vy0, vy1 });
}

// Margins lie on one axis only (a uniform fit); the other is under a pixel and left as it is.
export function extendMargins(ctx) {
  const { x0, y0, sw, sh } = view, W = canvas.width, H = canvas.height;
  if (!marginLayers.length) return;
  const across = x0 > 0;  // margins left and right
  const lo = across ? x0 : y0, hi = across ? x0 + sw : y0 + sh, far = across ? W : H;
  ctx.save();
  ctx.setTransform(1, 0, 0, 1, 0, 0);
  ctx.imageSmoothingEnabled = false;
  for (const l of marginLayers) {
    ctx.globalAlpha = l.alpha;
    if (typeof l.src === 'string') ctx.fillStyle = l.src;
    const start = across ? l.dx : l.dy, len = across ? l.w : l.h;
    // The stretch of the layer that shows, across the edge and along it.
    const v0 = across ? l.vx0 : l.vy0, v1 = across ? l.vx1 : l.vy1;
    const a0 = across ? l.vy0 : l.vx0, a1 = across ? l.vy1 : l.vx1;
    for (const [edge, m0, m1] of [[lo, 0, lo], [hi - 1, hi, far]]) {
      if (m1 <= m0 || edge < v0 - 0.5 || edge >= v1) continue;
      if (typeof l.src === 'string') {
        if (across) ctx.fillRect(m0, a0, m1 - m0, a1 - a0); else ctx.fillRect(a0, m0, a1 - a0, m1 - m0);
        continue;
      }
      const e = Math.min(len - 1, Math.max(0, Math.floor(edge - start)));
      if (across) ctx.drawImage(l.src, e, a0 - l.dy, 1, a1 - a0, m0, a0, m1 - m0, a1 - a0);
      else ctx.drawImage(l.src, a0 - l.dx, e, a1 - a0, 1, a0, m0, a1 - a0, m1 - m0);
    }
  }
  ctx.restore();
}
