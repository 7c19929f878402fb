// The draw executor: runs the module's per-frame command buffer on the canvas, with cached rasters.
// Pictures, texts, rounded shapes and cached clipping windows are drawn from rasters made at the
// pixel size they are drawn at. The buffer's layout is js/draw-layout.js, written by the build from
// platform/web/DrawLayout.h.
import { debugLine } from './bridge.js';
import { CACHED_WINDOW, KIND, SHAPE, SLOT, STRIDE } from './draw-layout.js';
import { decodedPictures, pendingSource, readySource } from './pictures.js';
import { canvas, clearMarginLayers, extendMargins, noteMarginLayer, popMarginClip, pushMarginClip, view } from './stage.js';

// The layout is read through a view that throws on a name it lacks, so a slot or kind renamed in
// DrawLayout.h stops the page at load instead of drawing from the wrong place.
const checked = (table, what) => new Proxy(table, {
  get(t, name) {
    if (!(name in t)) throw new Error(`draw layout: no ${what} ${String(name)}`);
    return t[name];
  },
});
const {
  Kind, A, B, C, D, Tx, Ty, Alpha, RMul, GMul, BMul, ROff, GOff, BOff,
  Width, Height, X, Y, Resource, ShapeKind, Fill, Stroke, StrokeWidth, Radius, CacheFlag, CacheVersion,
} = checked(SLOT, 'slot');
const { Picture: K_PICTURE, Shape: K_SHAPE, Text: K_TEXT, PushClip: K_PUSH_CLIP, PopClip: K_POP_CLIP } =
  checked(KIND, 'command kind');
const { Rect: S_RECT, RoundRect: S_ROUND_RECT } = checked(SHAPE, 'shape kind');

// Frame and raster figures, for the test hook and the benchmark.
export const stats = {
  startedAt: 0, firstFrameAt: 0, firstCompleteFrameAt: 0, firstCompletePictures: 0, firstCompleteMissing: 0, frames: 0,
  lastUpdateMs: 0, lastDrawMs: 0, lastCommands: 0, rasterised: 0, warmed: 0, textsDirect: 0, held: 0, rasterisedAhead: 0, prepared: 0, maxRasterRatio: 0, pending: 0,
};

const mainCtx = canvas.getContext('2d', { alpha: false });
let ctx = mainCtx;            // the context being drawn: the canvas, or a cached window's raster
let ox = 0, oy = 0;           // that context's origin on the canvas less the stage's corner (pixels)
let kx = 1, ky = 1;           // stage units to backing-store pixels (the stage's, for this frame)
let frameSerial = 0;
let frameIncomplete = false;  // a picture of this frame has not arrived yet

// Makes the canvas rasterise what was drawn (the benchmark's frame ends with it).
export function flushCanvas() { mainCtx.getImageData(0, 0, 1, 1); }

// ---------------------------------------------------------------------------------------------
// Pictures: our SVGs, rasterised once into an offscreen canvas at the size they are drawn, and
// again only when that size settles (not on every frame of a scale animation).
const images = [];   // id -> { img, ready, failed, rasters: [], wanted: Map, turned: Map }
const texts = [];    // id -> { text, font, size, bold, color, align, boxW, boxH, rasters: [], wanted: Map }
const MAX_RASTERS = 6;
// While a size keeps changing, the nearest raster serves if it is within these factors of it.
const MOVING_LARGER = 1.5, MOVING_SMALLER = 0.75;
// A slow scale animation holds each pixel size for a few frames: a resource gets a new raster for a
// settled size at most once in this many frames while its nearest raster is close enough.
const RE_RASTER_GAP = 12;

function newCanvas(w, h) {
  const c = document.createElement('canvas');
  c.width = Math.max(1, w);
  c.height = Math.max(1, h);
  return c;
}

// The first screen's pictures, fetched, decoded and rasterised by the page while the module is still
// on its way (warmPicture), at the size the stage's fit draws them when the layout keeps their own
// size: url -> { img, raster }.
const warm = new Map();
// A raster of img at w x h made off the main thread: the same pixels as drawing it into a canvas.
function bitmapRaster(img, w, h) {
  return createImageBitmap(img, { resizeWidth: w, resizeHeight: h, resizeQuality: 'high' })
    .then((bmp) => ({ w, h, tkey: '', canvas: bmp, used: frameSerial, dropped: false }));
}
// The pixel size of img at its own size on the stage at scale k.
const sizeAt = (img, k) => [Math.max(1, Math.ceil(img.naturalWidth * k - 0.01)), Math.max(1, Math.ceil(img.naturalHeight * k - 0.01))];

// Resolves once the raster is in, or the picture has failed.
export function warmPicture(url, fit) {
  if (warm.has(url)) return Promise.resolve();
  const img = new Image(), entry = { img, raster: null };
  warm.set(url, entry);
  img.src = url;
  return img.decode().then(() => {
    if (!(img.naturalWidth > 0 && img.naturalHeight > 0)) return undefined;
    // Off the main thread, which is busy starting the module meanwhile.
    return bitmapRaster(img, ...sizeAt(img, fit())).then((r) => { entry.raster = r; stats.warmed++; });
  }).catch(() => debugLine('picture failed to load: ' + url));
}

// Made ahead, in idle frames: the pictures of the open machine that it has not drawn yet (its pay
// chart, its wheel, its messages), at their own size on the stage, so they open without a wait.
// They are kept within PREPARED_MAX_PIXELS (64 MB) until drawn, and dropped when another machine
// opens; a machine's pictures are those under assets/images/machines/<name>/.
const PREPARED_MAX_PIXELS = 16e6;
let preparedPixels = 0, family = '', preparing = false;
const defined = new Map();  // address -> its picture resource, once the module has defined it
// Whether a defined picture still needs a raster: not drawn yet, none made or on its way.
const undrawn = (res) => !res.drawn && !res.pendingRaster && !res.rasters.length;
export function openFamily() { return family; }

// Screens built ahead (Runtime::prepareDrawing): the module hands over what each will draw first,
// and idle frames make those rasters at the exact size that frame will draw them (off the main
// thread, one at a time), then draw each cached window of it (a pay chart's rows) into the raster
// its first frame will show. Rasters made so are kept within AHEAD_MAX_PIXELS until drawn; a screen
// that does not fit is left for its first frame to make, as without this. A cached window drawn
// ahead is kept until that frame uses it, the newest one only.
const AHEAD_MAX_PIXELS = 24e6;  // 96 MB
const aheadScreens = [];         // { buf, n }, oldest first
let aheadPixels = 0;
export function prepareFrame(buf, n) {
  if (!stats.firstCompleteFrameAt) return;
  aheadScreens.push({ buf: Float64Array.from(buf), n });
}
// One piece of the oldest screen's work: true when something was started or drawn.
function prepareScreen() {
  while (aheadScreens.length) {
    const job = aheadScreens[0];
    kx = view.kx;
    ky = view.ky;
    let loading = false;
    for (let i = 0; i < job.n; i++) {
      const o = i * STRIDE;
      if (job.buf[o + Kind] !== K_PICTURE) continue;
      const res = images[job.buf[o + Resource]];
      if (!res || res.failed || res.syncOnly || res.pendingRaster) continue;
      if (!res.ready) { loading = true; continue; }
      const size = drawnSize(job.buf, o);
      if (!size || hasRaster(res, size[0], size[1])) continue;
      const [rw, rh] = size;
      if (aheadPixels + rw * rh > AHEAD_MAX_PIXELS) continue;
      aheadPixels += rw * rh;
      res.aheadPixels = (res.aheadPixels || 0) + rw * rh;
      stats.aheadPixels = Math.max(stats.aheadPixels || 0, aheadPixels);
      startFirstRaster(res, rw, rh);
      return true;
    }
    // A picture still loading is waited for a while (idle frames), then left to the first frame.
    if (loading && (job.waits = (job.waits || 0) + 1) < 120) return false;
    // Every picture has its raster (or was left out): the cached windows, one a call.
    for (let i = job.done || 0; i < job.n; i++) {
      const o = i * STRIDE;
      if (job.buf[o + Kind] !== K_PUSH_CLIP || job.buf[o + CacheFlag] !== CACHED_WINDOW) continue;
      job.done = matchingPop(job.buf, i, job.n) + 1;
      drawWindowAhead(job.buf, i, job.n);
      return true;
    }
    aheadScreens.shift();
  }
  return false;
}
export function prepareAhead() {
  if (preparing) return false;
  if (prepareScreen()) return true;
  if (!family) return false;
  const next = decodedPictures(family).find(([url]) => !warm.has(url) && (!defined.has(url) || undrawn(defined.get(url))));
  if (!next) return false;
  const [url, img] = next, [w, h] = sizeAt(img, view.kx);
  if (!(img.naturalWidth > 0) || preparedPixels + w * h > PREPARED_MAX_PIXELS) return false;
  const entry = { img, raster: null, prepared: true };
  warm.set(url, entry);
  preparing = true;
  bitmapRaster(img, w, h).then((r) => {
    if (warm.get(url) !== entry) { r.canvas.close(); return; }  // dropped meanwhile
    stats.prepared++;
    // A picture defined ahead of its first frame (a screen built ahead) takes it at once.
    const res = defined.get(url);
    if (res && undrawn(res)) { res.rasters.push(r); entry.prepared = false; return; }
    entry.raster = r;
    preparedPixels += w * h;
  }, () => {}).finally(() => { preparing = false; });
  return true;
}
function noteFamily(url) {
  const m = /^assets\/images\/machines\/[^/]+\//.exec(url);
  if (!m || m[0] === family) return;
  for (const [u, e] of warm) {
    if (!e.prepared) continue;
    if (e.raster) { e.raster.canvas.close(); preparedPixels -= e.raster.w * e.raster.h; }
    warm.delete(u);
  }
  family = m[0];
}

export function defineImage(id, url) {
  const res = { img: new Image(), ready: false, failed: false, rasters: [], wanted: new Map(), turned: new Map(), lastNew: -1e9, url };
  defined.set(url, res);
  const early = warm.get(url);
  if (early && early.raster) {
    res.rasters.push(early.raster);
    if (early.prepared) { preparedPixels -= early.raster.w * early.raster.h; early.prepared = false; }
  }
  res.img.decoding = 'async';
  stats.pending++;
  const loaded = () => { if (!res.ready) { res.ready = true; stats.pending--; } };
  res.img.onload = loaded;
  res.img.onerror = () => { res.failed = true; stats.pending--; debugLine('picture failed to load: ' + url); };
  const ready = readySource(url), prefetch = ready ? null : pendingSource(url);
  if (prefetch) {
    prefetch.then((src) => { res.img.src = src; });
  } else {
    // A picture the page has already decoded (the splash's, warmed at start; a fetched one decoded
    // in an idle frame) is complete as soon as its address is set, so the frame that defines it
    // can draw it.
    res.img.src = ready || url;
    if (res.img.complete && res.img.naturalWidth > 0) loaded();
  }
  images[id] = res;
}

function tintKey(t) {
  if (!t) return '';
  return t.map((v, i) => (i < 3 ? Math.round(v * 64) : Math.round(v))).join(',');
}

// Applies a colour transform (out = in * mul + off) to a raster, keeping its alpha.
function tintRaster(src, t) {
  const c = newCanvas(src.width, src.height), g = c.getContext('2d');
  g.drawImage(src, 0, 0);
  const [rm, gm, bm, ro, go, bo] = t;
  if (rm !== 1 || gm !== 1 || bm !== 1) {
    g.globalCompositeOperation = 'multiply';
    g.fillStyle = `rgb(${clamp255(rm * 255)},${clamp255(gm * 255)},${clamp255(bm * 255)})`;
    g.fillRect(0, 0, c.width, c.height);
  }
  if (ro > 0 || go > 0 || bo > 0) {
    g.globalCompositeOperation = 'lighter';
    g.fillStyle = `rgb(${clamp255(ro)},${clamp255(go)},${clamp255(bo)})`;
    g.fillRect(0, 0, c.width, c.height);
  }
  g.globalCompositeOperation = 'destination-in';
  g.drawImage(src, 0, 0);
  return c;
}

// Notes that key was wanted in this frame; true when it was wanted in the frame before as well
// (a size or an angle that has settled). The map is cleared now and then, which only delays a
// settled raster by a frame.
function settled(map, key) {
  let e = map.get(key);
  if (!e) {
    if (map.size > 512) map.clear();
    e = { last: -1, prev: -1 };
    map.set(key, e);
  }
  if (e.last !== frameSerial) { e.prev = e.last; e.last = frameSerial; }
  return e.prev === frameSerial - 1;
}

// Picks a cached raster for the wanted pixel size, or makes one with make(w, h). A size wanted in
// two frames running gets a raster of its own (after RE_RASTER_GAP frames since the resource's last
// new one); a size that changes every frame (a scale animation) is drawn from the nearest raster
// while that is close enough.
function rasterFor(res, pw, ph, tkey, make) {
  pw = Math.max(1, Math.ceil(pw - 0.01));
  ph = Math.max(1, Math.ceil(ph - 0.01));
  // A raster of exactly this size is the best there is; the last one served is checked first (a
  // picture at rest asks for the same size every frame).
  const hit = res.hit;
  if (hit && hit.w === pw && hit.h === ph && hit.tkey === tkey && !hit.dropped) {
    hit.used = frameSerial;
    return hit;
  }
  let best = null, bestErr = Infinity;
  for (const r of res.rasters) {
    if (r.tkey !== tkey) continue;
    const err = Math.abs(Math.log(r.w / pw)) + Math.abs(Math.log(r.h / ph));
    if (err < bestErr) { best = r; bestErr = err; }
  }
  const exact = best && Math.abs(best.w - pw) <= Math.max(1, pw * 0.02) && Math.abs(best.h - ph) <= Math.max(1, ph * 0.02);
  // Whether this size was wanted the frame before too matters only when no raster is close to exact.
  const still = !exact && settled(res.wanted, `${pw}x${ph}|${tkey}`);
  const kw = best ? best.w / pw : 0, kh = best ? best.h / ph : 0;
  const near = best && kw <= MOVING_LARGER && kw >= MOVING_SMALLER && kh <= MOVING_LARGER && kh >= MOVING_SMALLER;
  const recent = frameSerial - res.lastNew < RE_RASTER_GAP;
  if (best && (exact || (near && (!still || recent)))) {
    best.used = frameSerial;
    if (best.w === pw && best.h === ph) res.hit = best;
    return best;
  }
  const r = { w: pw, h: ph, tkey, canvas: make(pw, ph), used: frameSerial, dropped: false };
  res.rasters.push(r);
  res.hit = r;
  res.lastNew = frameSerial;
  stats.rasterised++;
  if (res.rasters.length > MAX_RASTERS) {
    res.rasters.sort((p, q) => q.used - p.used);
    for (const old of res.rasters.splice(MAX_RASTERS)) old.dropped = true;
  }
  return r;
}

// Turned pictures: a raster turned to the drawn angle is copied to whole device pixels like an
// upright one, since drawing a raster through a rotation costs several times a plain copy in
// software. An angle held for two frames gets its own raster; an angle that changes every frame
// (a turning animation) is drawn from a raster of the nearest angle step, the step small enough that
// the picture's rim is off by at most a pixel, made the second time that step is asked for (the
// first is drawn through the rotation, so a picture turned only once makes nothing). Pictures too
// large for a raster per angle keep the rotation.
const TURN_MAX_PIXELS = 256 * 256;
const TURN_BUDGET_PIXELS = 2e6;      // all turned rasters together (8 MB)
const turnedLru = new Map();         // key -> { res, canvas }, oldest first
let turnedPixels = 0;

function drawTurned(buf, o, res, r, pw, ph) {
  if (r.w * r.h > TURN_MAX_PIXELS || Math.abs(r.w - pw) > 1 || Math.abs(r.h - ph) > 1) return false;
  const m0 = kx * buf[o + A], m1 = ky * buf[o + B], m2 = kx * buf[o + C], m3 = ky * buf[o + D];
  // A rotation of an upright raster only: no mirror, no skew.
  if (!(m0 * m3 - m1 * m2 > 0) || Math.abs(m0 * m2 + m1 * m3) > 1e-3 * len(m0, m1) * len(m2, m3)) return false;
  const angle = Math.atan2(m1, m0);
  const base = r.turnKey || (r.turnKey = `${res.url}|${r.w}x${r.h}|${r.tkey}|`);
  const exactKey = base + Math.round(angle * 1e5);
  let t = turnedLru.get(exactKey);
  if (!t && settled(res.turned, exactKey)) t = makeTurned(exactKey, res, r, angle);
  if (!t) {
    const step = Math.min(0.1, Math.max(0.0087, 2 / Math.hypot(r.w, r.h)));
    const bucket = Math.round(angle / step);
    const stepKey = base + 'step' + bucket;
    t = turnedLru.get(stepKey);
    if (!t && res.turned.has(stepKey)) t = makeTurned(stepKey, res, r, bucket * step);
    if (!t) { settled(res.turned, stepKey); return false; }
  }
  turnedLru.delete(t.key);
  turnedLru.set(t.key, t);
  const lx = buf[o + X] + buf[o + Width] / 2, ly = buf[o + Y] + buf[o + Height] / 2;
  const cx = m0 * lx + m2 * ly + kx * buf[o + Tx] - ox, cy = m1 * lx + m3 * ly + ky * buf[o + Ty] - oy;
  ctx.setTransform(1, 0, 0, 1, 0, 0);
  ctx.drawImage(t.canvas, Math.round(cx - t.canvas.width / 2), Math.round(cy - t.canvas.height / 2));
  return true;
}

// Every turned raster of one picture is a square of its diagonal, so a raster dropped from the
// budget is cleared and reused for the next angle instead of allocating a new canvas.
const turnedSpare = new Map();       // side -> [canvas]
function makeTurned(key, res, r, angle) {
  const side = 2 * Math.ceil((Math.hypot(r.w, r.h) + 2) / 2);  // even: the centre on a pixel corner
  const spare = turnedSpare.get(side);
  const cv = spare && spare.length ? spare.pop() : newCanvas(side, side);
  const g = cv.getContext('2d');
  g.setTransform(1, 0, 0, 1, 0, 0);
  g.clearRect(0, 0, side, side);
  g.translate(side / 2, side / 2);
  g.rotate(angle);
  g.drawImage(r.canvas, -r.w / 2, -r.h / 2);
  const t = { key, canvas: cv };
  turnedLru.set(key, t);
  turnedPixels += side * side;
  stats.rasterised++;
  for (const [k, old] of turnedLru) {
    if (turnedPixels <= TURN_BUDGET_PIXELS || old === t) break;
    turnedLru.delete(k);
    turnedPixels -= old.canvas.width * old.canvas.height;
    const list = turnedSpare.get(old.canvas.width) || [];
    if (list.length < 16) list.push(old.canvas);
    turnedSpare.set(old.canvas.width, list);
  }
  return t;
}

function plainRaster(res, rw, rh) {
  const cv = newCanvas(rw, rh);
  cv.getContext('2d').drawImage(res.img, 0, 0, rw, rh);
  return cv;
}

// A screen that opens brings pictures that have no raster yet, at a large size on a phone's 3x
// screen: a machine's background alone takes a tenth of a second or more to rasterise. Once the
// first complete frame is on the canvas, a picture's first raster is made off the main thread
// (createImageBitmap at the drawn size: the same pixels as drawing it into a canvas), and a frame
// that needs such rasters (or pictures still decoding) leaves the canvas showing the frame before
// until they are in: the new screen appears whole a few frames later, and no frame waits for a
// raster. HOLD_MAX_MS bounds the wait; what is still missing then is drawn when it comes (a
// picture whose first raster was not even started then is started, not drawn in the frame: that
// would rasterise it on the main thread, a tenth of a second for a large one at 3x). Starting one
// costs the main thread a little (a few ms for a large SVG): a frame starts one, and more while it
// has used under START_MS, and the next frame the rest.
const HOLD_MAX_MS = 500, START_MS = 6;
let holdingSince = 0;
function startFirstRaster(res, pw, ph) {
  const rw = Math.max(1, Math.ceil(pw - 0.01)), rh = Math.max(1, Math.ceil(ph - 0.01));
  res.pendingRaster = true;
  preparing = true;
  bitmapRaster(res.img, rw, rh).then((r) => {
    res.pendingRaster = false;
    res.rasters.push(r);
    res.lastNew = frameSerial;
    stats.rasterised++;
    stats.rasterisedAhead++;
  }, () => { res.pendingRaster = false; res.syncOnly = true; })  // drawn the usual way instead
    .finally(() => { preparing = false; });
}
// The device pixel size a picture command draws at, or null for one too small to draw.
function drawnSize(buf, o) {
  const a = buf[o + A], b = buf[o + B], c = buf[o + C], d = buf[o + D];
  const pw = buf[o + Width] * len(a * kx, b * ky), ph = buf[o + Height] * len(c * kx, d * ky);
  if (!(pw >= 0.5 && ph >= 0.5)) return null;
  return [Math.max(1, Math.ceil(pw - 0.01)), Math.max(1, Math.ceil(ph - 0.01))];
}
// Whether one of the picture's plain rasters serves that size as it is.
function hasRaster(res, rw, rh) {
  return res.rasters.some((r) => r.tkey === '' && Math.abs(r.w - rw) <= Math.max(1, rw * 0.02) && Math.abs(r.h - rh) <= Math.max(1, rh * 0.02));
}
function firstRastersReady(buf, n, t0) {
  let ready = true, started = false;
  for (let i = 0; i < n; i++) {
    const o = i * STRIDE;
    // A cached window drawn already (ahead, or in an earlier frame) needs none of its pictures.
    if (buf[o + Kind] === K_PUSH_CLIP && buf[o + CacheFlag] === CACHED_WINDOW) {
      const entry = clipCache.get(buf[o + Resource]);
      if (entry && entry.key === windowKey(buf, o)) i = matchingPop(buf, i, n);
      continue;
    }
    if (buf[o + Kind] !== K_PICTURE) continue;
    const res = images[buf[o + Resource]];
    if (res) noteUse(res);
    if (!res || res.failed || res.drawn || res.syncOnly) continue;
    if (!res.ready || res.pendingRaster) { ready = false; continue; }
    const size = drawnSize(buf, o);
    // One made ahead at this size serves.
    if (!size || hasRaster(res, size[0], size[1])) continue;
    if (!started || performance.now() - t0 < START_MS) startFirstRaster(res, size[0], size[1]);
    started = true;
    ready = false;
  }
  return ready;
}

// A machine's picture drawn for the first time makes its machine the one whose pictures are made
// ahead (pictures may be defined earlier, for a screen built ahead, without being drawn).
function noteUse(res) {
  if (res.noted) return;
  res.noted = true;
  noteFamily(res.url);
}

function drawPicture(buf, o, tint) {
  const res = images[buf[o + Resource]];
  if (res) noteUse(res);
  if (!res || !res.ready || res.pendingRaster) { if (res && !res.failed) frameIncomplete = true; return; }
  res.drawn = true;
  if (res.aheadPixels) { aheadPixels -= res.aheadPixels; res.aheadPixels = 0; }
  const w = buf[o + Width], h = buf[o + Height];
  if (!(w > 0 && h > 0)) return;
  const a = buf[o + A], b = buf[o + B], c = buf[o + C], d = buf[o + D];
  const pw = w * len(a * kx, b * ky), ph = h * len(c * kx, d * ky);
  if (!(pw >= 0.5 && ph >= 0.5)) return;
  // No raster yet once the page has started (the wait for first rasters ran out): made off the main
  // thread, and drawn when it is in.
  if (!res.rasters.length && !res.syncOnly && stats.firstCompleteFrameAt && !tint) {
    startFirstRaster(res, pw, ph);
    frameIncomplete = true;
    return;
  }
  const plain = (rw, rh) => plainRaster(res, rw, rh);
  const tk = tintKey(tint);
  const r = rasterFor(res, pw, ph, tk, (rw, rh) =>
    (tk ? tintRaster(rasterFor(res, rw, rh, '', plain).canvas, tint) : plain(rw, rh)));
  const ratio = Math.max(r.w / Math.ceil(pw - 0.01), r.h / Math.ceil(ph - 0.01));
  if (ratio > stats.maxRasterRatio) stats.maxRasterRatio = ratio;
  ctx.globalAlpha = buf[o + Alpha];
  if (blit(buf, o, r.canvas, buf[o + X], buf[o + Y], pw, ph)) return;
  if (drawTurned(buf, o, res, r, pw, ph)) return;
  setMatrix(buf, o);
  ctx.drawImage(r.canvas, buf[o + X], buf[o + Y], w, h);
}

// An unrotated, unflipped raster drawn at its own pixel size is copied to a whole device pixel:
// no resampling (the costly part of drawing in software) and no blur. lx, ly: its local corner;
// pw, ph: the device size it is drawn at.
function blit(buf, o, raster, lx, ly, pw, ph) {
  const a = buf[o + A], d = buf[o + D];
  if (buf[o + B] !== 0 || buf[o + C] !== 0 || !(a > 0 && d > 0)) return false;
  if (Math.abs(raster.width - pw) > 1 || Math.abs(raster.height - ph) > 1) return false;
  ctx.setTransform(1, 0, 0, 1, 0, 0);
  const dx = Math.round(kx * (a * lx + buf[o + Tx]) - ox), dy = Math.round(ky * (d * ly + buf[o + Ty]) - oy);
  ctx.drawImage(raster, dx, dy);
  // What reaches the stage's edge carries on over the margin beside it (js/stage.js).
  if (ctx === mainCtx) noteMarginLayer(raster, dx, dy, raster.width, raster.height, ctx.globalAlpha);
  return true;
}

// ---------------------------------------------------------------------------------------------
// Texts: each distinct text (content and style) is defined once by the module and drawn from a
// cached raster; a text that changes arrives under a new id and the old one is dropped. A changing
// text (one that replaced another of the same element: a count, a timer) is drawn straight onto the
// canvas instead, with the same layout and at the same pixels as its raster would be, until it has
// stayed the same for CHANGING_FRAMES frames: a new raster per value costs far more than the text.
const CHANGING_FRAMES = 120;
export function defineText(id, t) {
  t.rasters = [];
  t.wanted = new Map();
  t.lastNew = -1e9;
  t.drawn = 0;
  t.layout = null;
  texts[id] = t;
}
export function dropText(id) { texts[id] = undefined; }

const GENERIC_FONTS = new Set(['serif', 'sans-serif', 'monospace', 'cursive', 'fantasy', 'system-ui']);
// The layouts' sans-serif is the game's bundled font (web/host.css), loaded before the first frame.
export const GAME_FONT = 'Velmora Sans';
function fontString(t, px) {
  const fam = t.font || 'sans-serif';
  const family = fam === 'sans-serif' ? `"${GAME_FONT}", sans-serif`
    : GENERIC_FONTS.has(fam) ? fam : `"${fam.replace(/"/g, '')}", sans-serif`;
  // Style before size, or the canvas ignores the whole string.
  return `${t.bold ? 'bold ' : ''}${px}px ${family}`;
}

const measureCtx = newCanvas(1, 1).getContext('2d');
// The width of one line in the units of size (the module fits texts to their boxes with it).
export function measureText(font, size, bold, line) {
  measureCtx.font = fontString({ font, bold }, 100);
  return measureCtx.measureText(line).width * size / 100;
}

// The text's lines laid out at a device scale: the font, each line's pen position in device pixels
// from the corner of its box (local x, y), and that box in local units. Kept for the last scale.
function textLayout(t, sx, sy, boxW) {
  const L = t.layout;
  if (L && L.sx === sx && L.sy === sy && L.boxW === boxW) return L;
  const lines = t.text.split('\n');
  const lineH = t.size * 1.2;
  const font = fontString(t, t.size * sy);
  measureCtx.font = font;
  const widths = lines.map((l) => measureCtx.measureText(l).width / sx);
  const maxW = Math.max(1, ...widths);
  const box = boxW > 0 ? boxW : maxW;
  const offs = widths.map((lw) => (t.align === 1 ? (box - lw) / 2 : t.align === 2 ? box - lw : 0));
  const left = Math.min(0, ...offs), right = Math.max(box, ...offs.map((v, i) => v + widths[i]));
  const pad = t.size * 0.1;
  const lw = right - left + 2 * pad, lh = lines.length * lineH + 2 * pad;
  const pens = lines.map((l, i) => [l, (offs[i] - left + pad) * sx, (pad + (i + 0.5) * lineH) * sy]);
  t.layout = { sx, sy, boxW, font, pens, x: left - pad, y: -pad, w: lw, h: lh };
  return t.layout;
}

function fillLines(g, L, color, dx, dy) {
  g.font = L.font;
  g.textBaseline = 'middle';
  g.fillStyle = cssColor(color, 1);
  for (const [l, px, py] of L.pens) g.fillText(l, dx + px, dy + py);
}

function drawText(buf, o, tint) {
  const t = texts[buf[o + Resource]];
  if (!t || t.text === '') return;
  const a = buf[o + A], b = buf[o + B], c = buf[o + C], d = buf[o + D];
  const sx = len(a * kx, b * ky), sy = len(c * kx, d * ky);
  if (!(sx > 0.01 && sy > 0.01)) return;
  const boxW = buf[o + Width] > 0 ? buf[o + Width] : t.boxW;
  const color = tintColor(t.color, tint);
  ctx.globalAlpha = buf[o + Alpha];
  // A changing text, upright: its lines go straight onto the canvas where its raster's corner would be.
  if (t.changing && t.drawn++ < CHANGING_FRAMES && b === 0 && c === 0 && a > 0 && d > 0) {
    const L = textLayout(t, sx, sy, boxW);
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    fillLines(ctx, L, color, Math.round(kx * (a * (buf[o + X] + L.x) + buf[o + Tx]) - ox),
      Math.round(ky * (d * (buf[o + Y] + L.y) + buf[o + Ty]) - oy));
    stats.textsDirect++;
    return;
  }
  // Rasters are kept per device scale (in steps of 1/64), colour and box width.
  const r = rasterFor(t, sx * 64, sy * 64, color + '|' + boxW, () => {
    const L = textLayout(t, sx, sy, boxW);
    const cv = newCanvas(Math.ceil(L.w * sx), Math.ceil(L.h * sy));
    fillLines(cv.getContext('2d'), L, color, 0, 0);
    cv.velLocal = { x: L.x, y: L.y, w: L.w, h: L.h };
    return cv;
  });
  const R = r.canvas.velLocal;
  if (blit(buf, o, r.canvas, buf[o + X] + R.x, buf[o + Y] + R.y, R.w * sx, R.h * sy)) return;
  setMatrix(buf, o);
  ctx.drawImage(r.canvas, buf[o + X] + R.x, buf[o + Y] + R.y, R.w, R.h);
}

// ---------------------------------------------------------------------------------------------
// Shapes: rectangles are drawn directly (cheap); rounded rectangles and ellipses go through the
// raster cache like pictures, since their paths cost far more in software rendering.
const shapeCache = new Map();
function drawShape(buf, o, tint) {
  const kind = buf[o + ShapeKind], w = buf[o + Width], h = buf[o + Height];
  if (!(w > 0 && h > 0)) return;
  const fill = tintColor(buf[o + Fill] >>> 0, tint), stroke = tintColor(buf[o + Stroke] >>> 0, tint);
  const sw = buf[o + StrokeWidth], radius = buf[o + Radius];
  const hasFill = (fill >>> 24) > 0, hasStroke = (stroke >>> 24) > 0 && sw > 0;
  if (!hasFill && !hasStroke) return;
  setMatrix(buf, o);
  ctx.globalAlpha = buf[o + Alpha];
  const x = buf[o + X], y = buf[o + Y];
  if (kind === S_RECT) {
    if (hasFill) {
      ctx.fillStyle = cssColor(fill, 1);
      ctx.fillRect(x, y, w, h);
      // A rectangle reaching the stage's edge (a dimming backdrop) carries on over the margin too.
      if (ctx === mainCtx && buf[o + B] === 0 && buf[o + C] === 0 && buf[o + A] > 0 && buf[o + D] > 0)
        noteMarginLayer(ctx.fillStyle, kx * (buf[o + A] * x + buf[o + Tx]) - ox, ky * (buf[o + D] * y + buf[o + Ty]) - oy,
          kx * buf[o + A] * w, ky * buf[o + D] * h, buf[o + Alpha]);
    }
    if (hasStroke) { ctx.lineWidth = sw; ctx.strokeStyle = cssColor(stroke, 1); ctx.strokeRect(x, y, w, h); }
    return;
  }
  const a = buf[o + A], b = buf[o + B], c = buf[o + C], d = buf[o + D];
  const sx = len(a * kx, b * ky), sy = len(c * kx, d * ky);
  const pad = hasStroke ? sw / 2 + 1 : 1;
  const key = `${kind}|${w}|${h}|${radius}|${fill}|${stroke}|${sw}`;
  let res = shapeCache.get(key);
  if (!res) {
    res = { rasters: [], wanted: new Map(), lastNew: -1e9, used: frameSerial };
    shapeCache.set(key, res);
  }
  res.used = frameSerial;
  const lw = w + 2 * pad, lh = h + 2 * pad;
  const r = rasterFor(res, lw * sx, lh * sy, '', (rw, rh) => {
    const cv = newCanvas(rw, rh), g = cv.getContext('2d');
    g.scale(rw / lw, rh / lh);
    g.translate(pad, pad);
    g.beginPath();
    if (kind === S_ROUND_RECT) g.roundRect(0, 0, w, h, Math.min(radius, w / 2, h / 2));
    else g.ellipse(w / 2, h / 2, w / 2, h / 2, 0, 0, Math.PI * 2);
    if (hasFill) { g.fillStyle = cssColor(fill, 1); g.fill(); }
    if (hasStroke) { g.lineWidth = sw; g.strokeStyle = cssColor(stroke, 1); g.stroke(); }
    return cv;
  });
  ctx.drawImage(r.canvas, x - pad, y - pad, lw, lh);
}

// The length of (x, y): Math.hypot guards against overflow, which these scales never reach, at
// several times the cost.
function len(x, y) { return Math.sqrt(x * x + y * y); }
function clamp255(v) { return Math.max(0, Math.min(255, Math.round(v))); }
function tintColor(argb, t) {
  if (!t) return argb;
  const a = argb >>> 24, r = (argb >>> 16) & 255, g = (argb >>> 8) & 255, b = argb & 255;
  return ((a << 24) | (clamp255(r * t[0] + t[3]) << 16) | (clamp255(g * t[1] + t[4]) << 8) | clamp255(b * t[2] + t[5])) >>> 0;
}
function cssColor(argb, alpha) {
  const a = ((argb >>> 24) / 255) * alpha;
  return `rgba(${(argb >>> 16) & 255},${(argb >>> 8) & 255},${argb & 255},${a})`;
}
function setMatrix(buf, o) {
  ctx.setTransform(kx * buf[o + A], ky * buf[o + B], kx * buf[o + C], ky * buf[o + D], kx * buf[o + Tx] - ox, ky * buf[o + Ty] - oy);
}

// ---------------------------------------------------------------------------------------------
// The executor: one pass over the frame's n commands in buf (STRIDE doubles each).
export function drawFrame(buf, n) {
  const t0 = performance.now();
  frameSerial++;
  frameIncomplete = false;
  kx = view.kx;
  ky = view.ky;
  if (stats.firstCompleteFrameAt && !firstRastersReady(buf, n, t0)) {
    if (!holdingSince) holdingSince = t0;
    if (t0 - holdingSince < HOLD_MAX_MS) {
      stats.held++;
      stats.lastDrawMs = performance.now() - t0;
      stats.lastCommands = n;
      return;
    }
  } else {
    holdingSince = 0;
  }
  ctx = mainCtx;
  ox = 0 - view.x0;
  oy = 0 - view.y0;
  ctx.setTransform(1, 0, 0, 1, 0, 0);
  ctx.globalAlpha = 1;
  ctx.fillStyle = '#000';
  ctx.fillRect(0, 0, canvas.width, canvas.height);
  clearMarginLayers();
  // Nothing is drawn outside the stage; its margins are its edges extended (js/stage.js).
  const margins = view.x0 > 0 || view.y0 > 0;
  if (margins) { ctx.save(); ctx.beginPath(); ctx.rect(view.x0, view.y0, view.sw, view.sh); ctx.clip(); }
  execRange(buf, 0, n, false);
  if (margins) { mainCtx.restore(); extendMargins(mainCtx); }
  if (frameSerial % 300 === 0) { evictShapes(); evictClips(); }
  const now = performance.now();
  stats.lastDrawMs = now - t0;
  stats.lastCommands = n;
  stats.frames++;
  if (!stats.firstFrameAt) {
    stats.firstFrameAt = now;
    document.getElementById('loading').classList.add('hidden');
  }
  if (!stats.firstCompleteFrameAt && !frameIncomplete) {
    // The first frame with every picture drawn: read a pixel so the canvas has really rasterised
    // it, and keep how many pictures it used and how many of them lack a raster (none, if honest).
    flushCanvas();
    stats.firstCompleteFrameAt = performance.now();
    const used = new Set();
    for (let i = 0; i < n; i++) if (buf[i * STRIDE + Kind] === K_PICTURE) used.add(buf[i * STRIDE + Resource]);
    stats.firstCompletePictures = used.size;
    stats.firstCompleteMissing = [...used].filter((id) => !images[id] || images[id].failed || !images[id].rasters.length).length;
  }
}

// Whether a command's content lies wholly outside the raster being drawn (a cached window's): a
// tall scrolled content has most of its rows outside, and their rasters need not be made until
// they scroll in. Texts without a box are always drawn; a margin of half the box's height covers
// glyphs that reach past it.
function outsideRaster(buf, o) {
  const w = buf[o + Width], h = buf[o + Height];
  if (!(w > 0 && h > 0)) return false;
  const m = buf[o + Kind] === K_PICTURE ? 1 : h / 2 + 2;
  const x0 = buf[o + X] - m, y0 = buf[o + Y] - m, x1 = buf[o + X] + w + m, y1 = buf[o + Y] + h + m;
  const a = kx * buf[o + A], b = ky * buf[o + B], c = kx * buf[o + C], d = ky * buf[o + D];
  const tx = kx * buf[o + Tx] - ox, ty = ky * buf[o + Ty] - oy;
  const xs = [a * x0 + c * y0, a * x1 + c * y0, a * x0 + c * y1, a * x1 + c * y1];
  const ys = [b * x0 + d * y0, b * x1 + d * y0, b * x0 + d * y1, b * x1 + d * y1];
  const W = ctx.canvas.width, H = ctx.canvas.height;
  return Math.max(...xs) + tx < 0 || Math.min(...xs) + tx > W || Math.max(...ys) + ty < 0 || Math.min(...ys) + ty > H;
}

function execRange(buf, start, end, inCache) {
  let clips = 0;
  for (let i = start; i < end; i++) {
    const o = i * STRIDE;
    const kind = buf[o + Kind];
    if (inCache && kind !== K_PUSH_CLIP && kind !== K_POP_CLIP && outsideRaster(buf, o)) continue;
    let tint = null;
    if (buf[o + RMul] !== 1 || buf[o + GMul] !== 1 || buf[o + BMul] !== 1 || buf[o + ROff] !== 0 || buf[o + GOff] !== 0 || buf[o + BOff] !== 0)
      tint = [buf[o + RMul], buf[o + GMul], buf[o + BMul], buf[o + ROff], buf[o + GOff], buf[o + BOff]];
    switch (kind) {
      case K_PICTURE: drawPicture(buf, o, tint); break;
      case K_SHAPE: drawShape(buf, o, tint); break;
      case K_TEXT: drawText(buf, o, tint); break;
      case K_PUSH_CLIP:
        if (buf[o + CacheFlag] === CACHED_WINDOW && !inCache) {
          i = drawCachedWindow(buf, i, end);
          break;
        }
        ctx.save();
        clips++;
        setMatrix(buf, o);
        ctx.beginPath();
        ctx.rect(buf[o + X], buf[o + Y], buf[o + Width], buf[o + Height]);
        ctx.clip();
        if (ctx === mainCtx) noteClip(buf, o);
        break;
      case K_POP_CLIP:
        if (clips > 0) { ctx.restore(); clips--; if (ctx === mainCtx) popMarginClip(); }
        break;
    }
  }
  for (; clips > 0; clips--) { ctx.restore(); if (ctx === mainCtx) popMarginClip(); }
}

// A clipping window on the main canvas bounds what can carry on over the margins: its device
// rectangle, or nothing for a turned one.
function noteClip(buf, o) {
  const a = buf[o + A], d = buf[o + D];
  if (buf[o + B] !== 0 || buf[o + C] !== 0) { pushMarginClip(0, 0, 0, 0); return; }
  const xa = kx * (a * buf[o + X] + buf[o + Tx]) - ox, xb = kx * (a * (buf[o + X] + buf[o + Width]) + buf[o + Tx]) - ox;
  const ya = ky * (d * buf[o + Y] + buf[o + Ty]) - oy, yb = ky * (d * (buf[o + Y] + buf[o + Height]) + buf[o + Ty]) - oy;
  pushMarginClip(Math.min(xa, xb), Math.min(ya, yb), Math.max(xa, xb), Math.max(ya, yb));
}

// A cached clipping window: its subtree is drawn once into a raster of the window's on-screen
// pixels and reused until its version (repaint count), placement, alpha or the scale changes.
const clipCache = new Map();
function matchingPop(buf, i, end) {
  let depth = 0;
  for (let j = i; j < end; j++) {
    const k = buf[j * STRIDE + Kind];
    if (k === K_PUSH_CLIP) depth++;
    else if (k === K_POP_CLIP && --depth === 0) return j;
  }
  return end;
}
function windowKey(buf, o) {
  return [buf[o + CacheVersion], buf[o + A], buf[o + B], buf[o + C], buf[o + D], buf[o + Tx], buf[o + Ty], buf[o + Alpha],
    kx, ky, canvas.width, canvas.height].join(',');
}
// Draws a cached window of a screen built ahead into its raster (not onto the canvas), as its first
// frame would; kept until that frame, the newest one only.
function drawWindowAhead(buf, i, end) {
  for (const [k, v] of clipCache) if (v.ahead) clipCache.delete(k);
  const saved = [ctx, ox, oy, frameIncomplete];
  ctx = mainCtx;
  ox = 0 - view.x0;
  oy = 0 - view.y0;
  const entry = windowRaster(buf, i, end);
  [ctx, ox, oy, frameIncomplete] = saved;
  if (entry && entry.key) entry.ahead = true;
}
function drawCachedWindow(buf, i, end) {
  const j = matchingPop(buf, i, end);
  const entry = windowRaster(buf, i, end);
  if (!entry) return j;
  entry.used = frameSerial;
  entry.ahead = false;
  ctx.save();
  ctx.setTransform(1, 0, 0, 1, 0, 0);
  ctx.globalAlpha = 1;
  ctx.drawImage(entry.canvas, entry.px, entry.py);
  ctx.restore();
  return j;
}
// The window's raster, drawn again when its key changed; null when it is off the canvas.
function windowRaster(buf, i, end) {
  const o = i * STRIDE;
  const j = matchingPop(buf, i, end);
  const a = buf[o + A] * kx, b = buf[o + B] * ky, c = buf[o + C] * kx, d = buf[o + D] * ky;
  const tx = buf[o + Tx] * kx - ox, ty = buf[o + Ty] * ky - oy;
  const x0 = buf[o + X], y0 = buf[o + Y], x1 = x0 + buf[o + Width], y1 = y0 + buf[o + Height];
  const xs = [a * x0 + c * y0, a * x1 + c * y0, a * x0 + c * y1, a * x1 + c * y1].map((v) => v + tx);
  const ys = [b * x0 + d * y0, b * x1 + d * y0, b * x0 + d * y1, b * x1 + d * y1].map((v) => v + ty);
  const px = Math.max(0, Math.floor(Math.min(...xs))), py = Math.max(0, Math.floor(Math.min(...ys)));
  const pr = Math.min(canvas.width, Math.ceil(Math.max(...xs))), pb = Math.min(canvas.height, Math.ceil(Math.max(...ys)));
  if (pr <= px || pb <= py) return null;
  const key = windowKey(buf, o);
  const id = buf[o + Resource];
  let entry = clipCache.get(id);
  if (!entry || entry.key !== key) {
    const cv = newCanvas(pr - px, pb - py);
    const saved = [ctx, ox, oy, frameIncomplete];
    ctx = cv.getContext('2d');
    ox = saved[1] + px;
    oy = saved[2] + py;
    frameIncomplete = false;
    ctx.save();
    setMatrix(buf, o);
    ctx.beginPath();
    ctx.rect(x0, y0, x1 - x0, y1 - y0);
    ctx.clip();
    execRange(buf, i + 1, j, true);
    ctx.restore();
    const complete = !frameIncomplete;
    [ctx, ox, oy, frameIncomplete] = saved;
    frameIncomplete = frameIncomplete || !complete;
    // A window drawn before all its pictures arrived is drawn again next frame.
    entry = { key: complete ? key : '', canvas: cv, used: frameSerial, px, py, ahead: false };
    clipCache.set(id, entry);
    stats.rasterised++;
  }
  return entry;
}
function evictClips() {
  for (const [k, v] of clipCache) if (!v.ahead && frameSerial - v.used > 600) clipCache.delete(k);
}
function evictShapes() {
  for (const [k, v] of shapeCache) if (frameSerial - v.used > 600) shapeCache.delete(k);
}
