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

// The banner's band: while the house-ad banner exists (shown or hidden), a full-width strip of
// bannerBand(cssWidth, cssHeight) CSS pixels along the window's bottom edge is the banner's, and the
// game is never drawn or tapped under it. 0: no banner.
let bannerBand = null;
let bandCss = 0;
export function setBannerBand(fn) {
  bannerBand = fn;
  resize();
}
// The band's rectangle in CSS pixels (client coordinates), or null without a banner.
export function bannerRect() {
  if (!bandCss) return null;
  const r = canvas.getBoundingClientRect();
  return { left: r.left, top: r.top + r.height - bandCss, width: r.width, height: bandCss };
}

// The fit: the canvas's backing store is the window at the device's pixel ratio; the stage is scaled
// uniformly to the largest size that fits it, centred on whole canvas pixels. With a banner's band of
// `band` canvas pixels along the bottom: where the letterbox margin below the centred stage is at
// least the band, the banner lies in it and the stage stays; otherwise the stage fits the window
// above the band, centred there. The executor fills the margins by extending the stage's edges
// (js/draw.js).
export function fitStage(cw, ch, band = 0) {
  const fit = (h) => {
    const k = Math.min(cw / STAGE_W, h / STAGE_H);
    const sw = Math.round(STAGE_W * k), sh = Math.round(STAGE_H * k);
    return { k, x0: Math.floor((cw - sw) / 2), y0: Math.floor((h - sh) / 2), sw, sh };
  };
  const f = fit(ch);
  if (band <= 0 || ch - (f.y0 + f.sh) >= band) return f;
  return fit(Math.max(1, ch - band));
}

export function resize() {
  const dpr = window.devicePixelRatio || 1;
  const r = canvas.getBoundingClientRect();
  const css = { left: r.left, top: r.top, width: Math.max(1, r.width), height: Math.max(1, r.height) };
  const w = Math.max(1, Math.round(css.width * dpr)), h = Math.max(1, Math.round(css.height * dpr));
  if (canvas.width !== w) canvas.width = w;
  if (canvas.height !== h) canvas.height = h;
  bandCss = bannerBand ? Math.max(0, Math.min(css.height / 2, bannerBand(css.width, css.height))) : 0;
  const f = fitStage(w, h, Math.round(bandCss * h / css.height));
  Object.assign(view, { kx: f.k, ky: f.k, x0: f.x0, y0: f.y0, sw: f.sw, sh: f.sh });
  // The same rectangle in CSS pixels: canvas pixels over the backing store's own ratio.
  const rx = css.width / w, ry = css.height / h;
  stageCss = { left: css.left + f.x0 * rx, top: css.top + f.y0 * ry, width: STAGE_W * f.k * rx, height: STAGE_H * f.k * ry };
  // One stage unit in CSS pixels: the page's dialogs are sized in it, so they grow and shrink with the stage.
  document.documentElement.style.setProperty('--su', `${stageCss.height / STAGE_H}px`);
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
// a dimming rectangle over everything; small things crossing the edge are left out: a layer whose
// visible part is under SMALL_LAYER units on both sides, and a small detail of a larger one, see
// edgeStrip).
// No bars, no second copy of the picture, and no read of the canvas itself (which would copy the
// whole frame).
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
// Stage units: the longer side a layer's visible part must have to be carried over the margins.
const SMALL_LAYER = 120;
export function noteMarginLayer(src, dx, dy, w, h, alpha) {
  const { x0, y0, sw, sh } = view;
  if (!(x0 > 0 || y0 > 0)) return;
  // The part that shows: inside the stage and every open clipping window.
  const clip = marginClips[marginClips.length - 1];
  const vx0 = Math.max(dx, x0, clip ? clip[0] : -Infinity), vx1 = Math.min(dx + w, x0 + sw, clip ? clip[2] : Infinity);
  const vy0 = Math.max(dy, y0, clip ? clip[1] : -Infinity), vy1 = Math.min(dy + h, y0 + sh, clip ? clip[3] : Infinity);
  if (vx1 <= vx0 || vy1 <= vy0) return;
  const reachesMargin = x0 > 0 ? vx0 <= x0 + 0.5 || vx1 >= x0 + sw - 0.5 : vy0 <= y0 + 0.5 || vy1 >= y0 + sh - 0.5;
  // With margins at the sides, the banner's band below takes what reaches the stage's bottom edge.
  const reachesBand = bandCss > 0 && x0 > 0 && vy1 >= y0 + sh - 0.5;
  if (!reachesMargin && !reachesBand) return;
  // A small thing crossing the edge (a coin of a shower, a spark) is cut at the edge: drawn out over
  // the margin it would stand there as a pillar of its edge pixels.
  if (Math.max(vx1 - vx0, vy1 - vy0) < SMALL_LAYER * (sw / STAGE_W)) return;
  marginLayers.push({ src, dx, dy, w, h, alpha, vx0, vx1, vy0, vy1 });
}

// A margin beside a picture carries on, line by line, the picture's pixel at the stage's edge. A pixel
// that stands out both from its neighbours along the edge (the median of SPAN stage units of them)
// and from the strip inwards from the edge (the median of STRIP units) is a small thing crossing the
// edge, a star or a thin diagonal: it would be drawn out into a streak, so the line takes the median
// of its neighbours instead. A smooth background carries on exactly, a bar crossing the whole strip
// keeps its sharp edges, and a transparent edge stays transparent. Each strip is reduced once per
// raster and place (the pixels are read back from the raster, never from the frame).
const STRIP = 32, SPAN = 32, STANDS_OUT = 8;
const strips = new WeakMap();  // raster -> Map(key -> one-pixel line canvas, or the frame it was seen in)
let reader = null;
function edgeStrip(src, across, first, count, edgeAt) {
  let m = strips.get(src);
  if (!m) strips.set(src, (m = new Map()));
  const key = `${across ? 'x' : 'y'}${first}:${count}:${edgeAt}`;
  let line = m.get(key);
  if (line && typeof line === 'object') return line;
  // A picture sliding past the edge is in a new place every frame: its edge is carried on as it is
  // until it comes to rest (in the same place two frames running; the map holds the frame it was
  // last seen in), so motion costs no reading.
  if (line !== marginFrame - 1) {
    if (m.size >= 8) m.clear();  // only the latest few places are kept
    m.set(key, marginFrame);
    return null;
  }
  const len = across ? src.height : src.width;
  // Copied through a canvas kept for reading, so the raster itself stays as the browser keeps it.
  const sw = across ? count : len, sh = across ? len : count;
  if (!reader) reader = document.createElement('canvas').getContext('2d', { willReadFrequently: true });
  if (reader.canvas.width < sw || reader.canvas.height < sh) {
    reader.canvas.width = Math.max(reader.canvas.width, sw);
    reader.canvas.height = Math.max(reader.canvas.height, sh);
  }
  reader.clearRect(0, 0, sw, sh);
  reader.drawImage(src, across ? first : 0, across ? 0 : first, sw, sh, 0, 0, sw, sh);
  const px = reader.getImageData(0, 0, sw, sh).data;
  const at = (i, j) => (across ? i * count + j : j * len + i) * 4;
  const edge = new Uint8Array(len * 4);
  for (let i = 0; i < len; i++) for (let ch = 0; ch < 4; ch++) edge[i * 4 + ch] = px[at(i, edgeAt) + ch];
  line = document.createElement('canvas');
  line.width = across ? 1 : len;
  line.height = across ? len : 1;
  const g = line.getContext('2d'), out = g.createImageData(line.width, line.height);
  const r = Math.max(1, Math.round((SPAN / 2) * view.kx));
  const v = new Uint8Array(Math.max(count, 2 * r + 1)), inward = [0, 0, 0, 0], along = [0, 0, 0, 0];
  const median = (n) => { const w = v.subarray(0, n); w.sort(); return w[n >> 1]; };
  for (let i = 0; i < len; i++) {
    let offAlong = 0, offInward = 0;
    for (let ch = 0; ch < 4; ch++) {
      for (let j = 0; j < count; j++) v[j] = px[at(i, j) + ch];
      inward[ch] = median(count);
      offInward = Math.max(offInward, Math.abs(edge[i * 4 + ch] - inward[ch]));
    }
    if (offInward > STANDS_OUT) {
      const i0 = Math.max(0, i - r), i1 = Math.min(len - 1, i + r);
      for (let ch = 0; ch < 4; ch++) {
        for (let k = i0; k <= i1; k++) v[k - i0] = edge[k * 4 + ch];
        along[ch] = median(i1 - i0 + 1);
        offAlong = Math.max(offAlong, Math.abs(edge[i * 4 + ch] - along[ch]));
      }
    }
    const spike = offAlong > STANDS_OUT && offInward > STANDS_OUT;
    for (let ch = 0; ch < 4; ch++) out.data[i * 4 + ch] = spike ? along[ch] : edge[i * 4 + ch];
  }
  g.putImageData(out, 0, 0);
  m.set(key, line);
  return line;
}

// Margins lie on one axis only (a uniform fit); the other is under a pixel and left as it is.
let marginFrame = 0;
export function extendMargins(ctx) {
  const { x0, y0, sw, sh } = view, W = canvas.width, H = canvas.height;
  marginFrame++;
  if (marginLayers.length) extendLayers(ctx, x0, y0, sw, sh, W, H);
  // The banner's band below a stage with margins at its sides: while the banner is hidden (an
  // interstitial or an overlay game is up, or none was filled) the bottom line, margins included,
  // carries on down into it, as the margins carry the stage's edges; the banner covers it when shown.
  // Below the stage, each layer that reaches its bottom edge then carries on its own bottom line
  // over that, in drawing order, so a small thing on the bottom line (a coin of a shower) is left
  // out of the band instead of standing in it as a pillar.
  const bottom = y0 + sh;
  if (bandCss && x0 > 0 && bottom < H) {
    ctx.save();
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.imageSmoothingEnabled = false;
    ctx.drawImage(canvas, 0, bottom - 1, W, 1, 0, bottom, W, H - bottom);
    for (const l of marginLayers) {
      const a0 = Math.max(l.vx0, x0), a1 = Math.min(l.vx1, x0 + sw);
      if (l.vy1 < bottom - 0.5 || a1 <= a0) continue;
      ctx.globalAlpha = l.alpha;
      if (typeof l.src === 'string') {
        ctx.fillStyle = l.src;
        ctx.fillRect(a0, bottom, a1 - a0, H - bottom);
        continue;
      }
      const e = Math.min(l.h - 1, Math.max(0, Math.floor(bottom - 1 - l.dy)));
      ctx.drawImage(l.src, a0 - l.dx, e, a1 - a0, 1, a0, bottom, a1 - a0, H - bottom);
    }
    ctx.restore();
  }
}
function extendLayers(ctx, x0, y0, sw, sh, W, H) {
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
      // The strip runs inwards from the edge, within the part of the raster that shows.
      const lo1 = Math.max(0, Math.floor(v0 - start)), hi1 = Math.min(len, Math.ceil(v1 - start));
      const e = Math.min(hi1 - 1, Math.max(lo1, Math.floor(edge - start)));
      const n = Math.max(1, Math.min(hi1 - lo1, Math.round(STRIP * view.kx)));
      const first = Math.min(hi1 - n, Math.max(lo1, edge === lo ? e : e - n + 1));
      // The reduced line once the picture is at rest, else the raster's own edge line.
      const strip = edgeStrip(l.src, across, first, n, e - first);
      const img = strip || l.src, at = strip ? 0 : e;
      if (across) ctx.drawImage(img, at, a0 - l.dy, 1, a1 - a0, m0, a0, m1 - m0, a1 - a0);
      else ctx.drawImage(img, a0 - l.dx, at, a1 - a0, 1, a0, m0, a1 - a0, m1 - m0);
    }
  }
  ctx.restore();
}
