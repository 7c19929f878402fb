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

// Fills the margins around the stage on ctx (the canvas's own context) with the stage's edges
// extended outwards: the screen's background carries on to the window's edges, without bars and
// without a second copy of the picture. Sides first, then the full rows, so the corners are filled.
export function extendMargins(ctx) {
  const { x0, y0, sw, sh } = view, W = canvas.width, H = canvas.height;
  if (x0 <= 0 && y0 <= 0) return;
  ctx.save();
  ctx.setTransform(1, 0, 0, 1, 0, 0);
  ctx.globalAlpha = 1;
  ctx.imageSmoothingEnabled = false;
  if (x0 > 0) {
    ctx.drawImage(canvas, x0, y0, 1, sh, 0, y0, x0, sh);
    ctx.drawImage(canvas, x0 + sw - 1, y0, 1, sh, x0 + sw, y0, W - x0 - sw, sh);
  }
  if (y0 > 0) {
    ctx.drawImage(canvas, 0, y0, W, 1, 0, 0, W, y0);
    ctx.drawImage(canvas, 0, y0 + sh - 1, W, 1, 0, y0 + sh, W, H - y0 - sh);
  }
  ctx.restore();
}
