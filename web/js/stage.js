// The stage: the canvas's size, and the one mapping between stage units, CSS pixels and canvas pixels.
// Drawing, input, the web view, the banner and the test hook all go through it, so a change of
// how the stage fits the window is made here alone.
export const STAGE_W = 1708, STAGE_H = 960;
export const canvas = document.getElementById('stage');
export const overlays = document.getElementById('overlays');  // dialogs, ads and the web view

// Stage units to backing-store pixels, per axis, and the canvas pixel of the stage's top-left
// corner (0, 0 while the stage fills the canvas).
export const view = { kx: 1, ky: 1, x0: 0, y0: 0 };
let cssRect = { left: 0, top: 0, width: 1, height: 1 };

// Elements placed over stage rectangles (el.velStageRect), and what else follows the layout.
const stagePlaced = new Set();
const layoutListeners = [];

// The backing store is the window at the device's pixel ratio; the stage is stretched to it on both
// axes (exact fit).
export function resize() {
  const dpr = window.devicePixelRatio || 1;
  const r = canvas.getBoundingClientRect();
  cssRect = { left: r.left, top: r.top, width: Math.max(1, r.width), height: Math.max(1, r.height) };
  const w = Math.max(1, Math.round(cssRect.width * dpr)), h = Math.max(1, Math.round(cssRect.height * dpr));
  if (canvas.width !== w) canvas.width = w;
  if (canvas.height !== h) canvas.height = h;
  view.kx = w / STAGE_W;
  view.ky = h / STAGE_H;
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
  return { x: cssRect.left + x / STAGE_W * cssRect.width, y: cssRect.top + y / STAGE_H * cssRect.height };
}
export function cssToStage(cx, cy) {
  return { x: (cx - cssRect.left) * STAGE_W / cssRect.width, y: (cy - cssRect.top) * STAGE_H / cssRect.height };
}
// A height in stage units as CSS pixels.
export function cssHeight(units) { return units * cssRect.height / STAGE_H; }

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
