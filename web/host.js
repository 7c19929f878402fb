// The browser side of the web platform: the canvas and its scaling, the executor of the per-frame
// draw list, pointer and key input, and the browser services (Web Audio, localStorage, fetch,
// window.open, the web view iframe, dialogs, notifications, wake lock, the house-ad network).
// The C++ module calls VelmoraHost.*; events go back through the module's exported vel_* functions.
'use strict';

(function () {
  const STAGE_W = 1708, STAGE_H = 960;
  const STRIDE = 24;  // doubles per draw command; the layout is shared with platform/web/WebDraw.cpp
  const K_PICTURE = 0, K_SHAPE = 1, K_TEXT = 2, K_PUSH_CLIP = 3, K_POP_CLIP = 4;
  const BACK_KEY = 'back';  // the runtime's name of the back key

  const query = new URLSearchParams(location.search);
  // Settings of the house-ad network and of the page; a query parameter overrides each one.
  const settings = {
    adLoadMs: numberSetting('adLoadMs', 400),          // time a load request takes to make an ad ready
    adVideoSeconds: numberSetting('adVideoSeconds', 15), // rewarded-video countdown
    bannerHeight: numberSetting('bannerHeight', 90),   // design units
    serviceWorker: query.get('sw') !== '0',
  };
  function numberSetting(name, fallback) {
    const v = Number(query.get(name));
    return query.has(name) && Number.isFinite(v) && v >= 0 ? v : fallback;
  }

  const canvas = document.getElementById('stage');
  const overlays = document.getElementById('overlays');
  const mainCtx = canvas.getContext('2d', { alpha: false });
  let ctx = mainCtx;            // the context being drawn: the canvas, or a cached window's raster
  let ox = 0, oy = 0;           // device-pixel origin of that context on the canvas
  let kx = 1, ky = 1;           // stage units to backing-store pixels
  let cssRect = { left: 0, top: 0, width: 1, height: 1 };
  let frameSerial = 0;
  let stopped = false;
  let mod = null;               // the Emscripten module, once its runtime is up
  const log = [];               // recent debug-log lines, for the test hook

  const stats = {
    startedAt: 0, firstFrameAt: 0, firstCompleteFrameAt: 0, frames: 0,
    lastUpdateMs: 0, lastDrawMs: 0, lastCommands: 0, rasterised: 0, maxRasterRatio: 0, pending: 0,
  };

  // ---------------------------------------------------------------------------------------------
  // Canvas size: the backing store is the window at the device's pixel ratio; the stage is stretched
  // to it on both axes (exact fit).
  function resize() {
    const dpr = window.devicePixelRatio || 1;
    const r = canvas.getBoundingClientRect();
    cssRect = { left: r.left, top: r.top, width: Math.max(1, r.width), height: Math.max(1, r.height) };
    const w = Math.max(1, Math.round(cssRect.width * dpr)), h = Math.max(1, Math.round(cssRect.height * dpr));
    if (canvas.width !== w) canvas.width = w;
    if (canvas.height !== h) canvas.height = h;
    kx = w / STAGE_W;
    ky = h / STAGE_H;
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

  function stageToCss(x, y) {
    return { x: cssRect.left + x / STAGE_W * cssRect.width, y: cssRect.top + y / STAGE_H * cssRect.height };
  }
  function cssToStage(cx, cy) {
    return { x: (cx - cssRect.left) * STAGE_W / cssRect.width, y: (cy - cssRect.top) * STAGE_H / cssRect.height };
  }
  // Elements placed over stage rectangles (web view, banner) follow the canvas's scaling.
  const stagePlaced = new Set();
  function placeElement(el, rect) {
    const a = stageToCss(rect.x, rect.y), b = stageToCss(rect.x + rect.width, rect.y + rect.height);
    el.style.left = a.x + 'px';
    el.style.top = a.y + 'px';
    el.style.width = Math.max(0, b.x - a.x) + 'px';
    el.style.height = Math.max(0, b.y - a.y) + 'px';
  }
  function placeOverStage() {
    for (const el of stagePlaced) placeElement(el, el.velStageRect);
    if (banner.el) banner.el.style.fontSize = Math.max(10, 28 * cssRect.height / STAGE_H) + 'px';
  }

  // ---------------------------------------------------------------------------------------------
  // Pictures: our SVGs, rasterised once into an offscreen canvas at the size they are drawn, and
  // again only when that size changes for good (not on every frame of a scale animation).
  const images = [];   // id -> { img, ready, failed, rasters: [], lastNew }
  const texts = [];    // id -> { text, font, size, bold, color, align, boxW, boxH, rasters: [] }
  const MAX_RASTERS = 4;
  const RE_RASTER_GAP = 12;  // frames between new rasters of one resource while its size keeps moving

  function newCanvas(w, h) {
    const c = document.createElement('canvas');
    c.width = Math.max(1, w);
    c.height = Math.max(1, h);
    return c;
  }

  function defineImage(id, url) {
    const res = { img: new Image(), ready: false, failed: false, rasters: [], lastNew: -1e9, url };
    res.img.decoding = 'async';
    stats.pending++;
    res.img.onload = () => { res.ready = true; stats.pending--; };
    res.img.onerror = () => { res.failed = true; stats.pending--; debugLine('picture failed to load: ' + url); };
    res.img.src = url;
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

  // Picks a cached raster close to the wanted pixel size, or makes one with make(w, h).
  function rasterFor(res, pw, ph, tkey, make) {
    pw = Math.max(1, Math.ceil(pw - 0.01));
    ph = Math.max(1, Math.ceil(ph - 0.01));
    let best = null, bestErr = Infinity;
    for (const r of res.rasters) {
      if (r.tkey !== tkey) continue;
      const err = Math.abs(Math.log(r.w / pw)) + Math.abs(Math.log(r.h / ph));
      if (err < bestErr) { best = r; bestErr = err; }
    }
    const exact = best && Math.abs(best.w - pw) <= Math.max(1, pw * 0.02) && Math.abs(best.h - ph) <= Math.max(1, ph * 0.02);
    const recent = frameSerial - res.lastNew < RE_RASTER_GAP;
    if (best && (exact || recent)) {
      best.used = frameSerial;
      return best;
    }
    const r = { w: pw, h: ph, tkey, canvas: make(pw, ph), used: frameSerial };
    res.rasters.push(r);
    res.lastNew = frameSerial;
    stats.rasterised++;
    if (res.rasters.length > MAX_RASTERS) {
      res.rasters.sort((p, q) => q.used - p.used);
      res.rasters.length = MAX_RASTERS;
    }
    return r;
  }

  function drawPicture(buf, o, tint) {
    const res = images[buf[o + 18]];
    if (!res || !res.ready) { if (res && !res.failed) frameIncomplete = true; return; }
    const w = buf[o + 14], h = buf[o + 15];
    if (!(w > 0 && h > 0)) return;
    const a = buf[o + 1], b = buf[o + 2], c = buf[o + 3], d = buf[o + 4];
    const pw = w * Math.hypot(a * kx, b * ky), ph = h * Math.hypot(c * kx, d * ky);
    if (!(pw >= 0.5 && ph >= 0.5)) return;
    const plain = (rw, rh) => {
      const cv = newCanvas(rw, rh);
      cv.getContext('2d').drawImage(res.img, 0, 0, rw, rh);
      return cv;
    };
    const tk = tintKey(tint);
    const r = rasterFor(res, pw, ph, tk, (rw, rh) =>
      (tk ? tintRaster(rasterFor(res, rw, rh, '', plain).canvas, tint) : plain(rw, rh)));
    const ratio = Math.max(r.w / Math.ceil(pw - 0.01), r.h / Math.ceil(ph - 0.01));
    if (ratio > stats.maxRasterRatio) stats.maxRasterRatio = ratio;
    ctx.globalAlpha = buf[o + 7];
    if (blit(buf, o, r.canvas, buf[o + 16], buf[o + 17], pw, ph)) return;
    setMatrix(buf, o);
    ctx.drawImage(r.canvas, buf[o + 16], buf[o + 17], w, h);
  }

  // An unrotated, unflipped raster drawn at its own pixel size is copied to a whole device pixel:
  // no resampling (the costly part of drawing in software) and no blur. lx, ly: its local corner;
  // pw, ph: the device size it is drawn at.
  function blit(buf, o, raster, lx, ly, pw, ph) {
    const a = buf[o + 1], d = buf[o + 4];
    if (buf[o + 2] !== 0 || buf[o + 3] !== 0 || !(a > 0 && d > 0)) return false;
    if (Math.abs(raster.width - pw) > 1 || Math.abs(raster.height - ph) > 1) return false;
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.drawImage(raster, Math.round(kx * (a * lx + buf[o + 5]) - ox), Math.round(ky * (d * ly + buf[o + 6]) - oy));
    return true;
  }

  // ---------------------------------------------------------------------------------------------
  // Texts: each distinct text (content and style) is defined once by the module and drawn from a
  // cached raster; a text that changes arrives under a new id and the old one is dropped.
  function defineText(id, t) {
    t.rasters = [];
    t.lastNew = -1e9;
    texts[id] = t;
  }
  function dropText(id) { texts[id] = undefined; }

  const GENERIC_FONTS = new Set(['serif', 'sans-serif', 'monospace', 'cursive', 'fantasy', 'system-ui']);
  function fontString(t, px) {
    const fam = t.font || 'sans-serif';
    const family = GENERIC_FONTS.has(fam) ? fam : `"${fam.replace(/"/g, '')}", sans-serif`;
    // Style before size, or the canvas ignores the whole string.
    return `${t.bold ? 'bold ' : ''}${px}px ${family}`;
  }

  const measureCtx = newCanvas(1, 1).getContext('2d');
  function drawText(buf, o, tint) {
    const t = texts[buf[o + 18]];
    if (!t || t.text === '') return;
    const a = buf[o + 1], b = buf[o + 2], c = buf[o + 3], d = buf[o + 4];
    const sx = Math.hypot(a * kx, b * ky), sy = Math.hypot(c * kx, d * ky);
    if (!(sx > 0.01 && sy > 0.01)) return;
    const boxW = buf[o + 14] > 0 ? buf[o + 14] : t.boxW;
    const color = tintColor(t.color, tint);
    const lines = t.text.split('\n');
    const lineH = t.size * 1.2;
    // Rasters are kept per device scale (in steps of 1/64), colour and box width.
    const r = rasterFor(t, sx * 64, sy * 64, color + '|' + boxW, () => {
      // Lay the lines out in local units, then draw them into a raster at the device scale.
      const px = t.size * sy;
      measureCtx.font = fontString(t, px);
      const widths = lines.map((l) => measureCtx.measureText(l).width / sx);
      const maxW = Math.max(1, ...widths);
      const box = boxW > 0 ? boxW : maxW;
      const offs = widths.map((lw) => (t.align === 1 ? (box - lw) / 2 : t.align === 2 ? box - lw : 0));
      const left = Math.min(0, ...offs), right = Math.max(box, ...offs.map((v, i) => v + widths[i]));
      const pad = t.size * 0.1;
      const lw = right - left + 2 * pad, lh = lines.length * lineH + 2 * pad;
      const cv = newCanvas(Math.ceil(lw * sx), Math.ceil(lh * sy));
      const g = cv.getContext('2d');
      g.font = fontString(t, px);
      g.textBaseline = 'middle';
      g.fillStyle = cssColor(color, 1);
      lines.forEach((l, i) => g.fillText(l, (offs[i] - left + pad) * sx, (pad + (i + 0.5) * lineH) * sy));
      cv.velLocal = { x: left - pad, y: -pad, w: lw, h: lh };
      return cv;
    });
    const L = r.canvas.velLocal;
    ctx.globalAlpha = buf[o + 7];
    if (blit(buf, o, r.canvas, buf[o + 16] + L.x, buf[o + 17] + L.y, L.w * sx, L.h * sy)) return;
    setMatrix(buf, o);
    ctx.drawImage(r.canvas, buf[o + 16] + L.x, buf[o + 17] + L.y, L.w, L.h);
  }

  // ---------------------------------------------------------------------------------------------
  // Shapes: rectangles are drawn directly (cheap); rounded rectangles and ellipses go through the
  // raster cache like pictures, since their paths cost far more in software rendering.
  const shapeCache = new Map();
  function drawShape(buf, o, tint) {
    const kind = buf[o + 19], w = buf[o + 14], h = buf[o + 15];
    if (!(w > 0 && h > 0)) return;
    const fill = tintColor(buf[o + 20] >>> 0, tint), stroke = tintColor(buf[o + 21] >>> 0, tint);
    const sw = buf[o + 22], radius = buf[o + 23];
    const hasFill = (fill >>> 24) > 0, hasStroke = (stroke >>> 24) > 0 && sw > 0;
    if (!hasFill && !hasStroke) return;
    setMatrix(buf, o);
    ctx.globalAlpha = buf[o + 7];
    const x = buf[o + 16], y = buf[o + 17];
    if (kind === 0) {
      if (hasFill) { ctx.fillStyle = cssColor(fill, 1); ctx.fillRect(x, y, w, h); }
      if (hasStroke) { ctx.lineWidth = sw; ctx.strokeStyle = cssColor(stroke, 1); ctx.strokeRect(x, y, w, h); }
      return;
    }
    const a = buf[o + 1], b = buf[o + 2], c = buf[o + 3], d = buf[o + 4];
    const sx = Math.hypot(a * kx, b * ky), sy = Math.hypot(c * kx, d * ky);
    const pad = hasStroke ? sw / 2 + 1 : 1;
    const key = `${kind}|${w}|${h}|${radius}|${fill}|${stroke}|${sw}`;
    let res = shapeCache.get(key);
    if (!res) {
      res = { rasters: [], lastNew: -1e9, used: frameSerial };
      shapeCache.set(key, res);
    }
    res.used = frameSerial;
    const lw = w + 2 * pad, lh = h + 2 * pad;
    const r = rasterFor(res, lw * sx, lh * sy, '', (rw, rh) => {
      const cv = newCanvas(rw, rh), g = cv.getContext('2d');
      g.scale(rw / lw, rh / lh);
      g.translate(pad, pad);
      g.beginPath();
      if (kind === 1) g.roundRect(0, 0, w, h, Math.min(radius, w / 2, h / 2));
      else g.ellipse(w / 2, h / 2, w / 2, h / 2, 0, 0, Math.PI * 2);
      if (hasFill) { g.fillStyle = cssColor(fill, 1); g.fill(); }
      if (hasStroke) { g.lineWidth = sw; g.strokeStyle = cssColor(stroke, 1); g.stroke(); }
      return cv;
    });
    ctx.drawImage(r.canvas, x - pad, y - pad, lw, lh);
  }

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
    ctx.setTransform(kx * buf[o + 1], ky * buf[o + 2], kx * buf[o + 3], ky * buf[o + 4], kx * buf[o + 5] - ox, ky * buf[o + 6] - oy);
  }

  // ---------------------------------------------------------------------------------------------
  // The executor: one pass over the frame's commands.
  let frameIncomplete = false;
  function drawFrame(buf, n) {
    const t0 = performance.now();
    frameSerial++;
    frameIncomplete = false;
    ctx = mainCtx;
    ox = oy = 0;
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.globalAlpha = 1;
    ctx.fillStyle = '#000';
    ctx.fillRect(0, 0, canvas.width, canvas.height);
    execRange(buf, 0, n, false);
    if (frameSerial % 300 === 0) { evictShapes(); evictClips(); }
    const now = performance.now();
    stats.lastDrawMs = now - t0;
    stats.lastCommands = n;
    stats.frames++;
    if (!stats.firstFrameAt) {
      stats.firstFrameAt = now;
      document.getElementById('loading').classList.add('hidden');
    }
    if (!stats.firstCompleteFrameAt && !frameIncomplete) stats.firstCompleteFrameAt = now;
  }

  function execRange(buf, start, end, inCache) {
    let clips = 0;
    for (let i = start; i < end; i++) {
      const o = i * STRIDE;
      const kind = buf[o];
      let tint = null;
      if (buf[o + 8] !== 1 || buf[o + 9] !== 1 || buf[o + 10] !== 1 || buf[o + 11] !== 0 || buf[o + 12] !== 0 || buf[o + 13] !== 0)
        tint = [buf[o + 8], buf[o + 9], buf[o + 10], buf[o + 11], buf[o + 12], buf[o + 13]];
      switch (kind) {
        case K_PICTURE: drawPicture(buf, o, tint); break;
        case K_SHAPE: drawShape(buf, o, tint); break;
        case K_TEXT: drawText(buf, o, tint); break;
        case K_PUSH_CLIP:
          if (buf[o + 19] === 1 && !inCache) {
            i = drawCachedWindow(buf, i, end);
            break;
          }
          ctx.save();
          clips++;
          setMatrix(buf, o);
          ctx.beginPath();
          ctx.rect(buf[o + 16], buf[o + 17], buf[o + 14], buf[o + 15]);
          ctx.clip();
          break;
        case K_POP_CLIP:
          if (clips > 0) { ctx.restore(); clips--; }
          break;
      }
    }
    while (clips-- > 0) ctx.restore();
  }

  // A cached clipping window: its subtree is drawn once into a raster of the window's on-screen
  // pixels and reused until its version (repaint count), placement, alpha or the scale changes.
  const clipCache = new Map();
  function matchingPop(buf, i, end) {
    let depth = 0;
    for (let j = i; j < end; j++) {
      const k = buf[j * STRIDE];
      if (k === K_PUSH_CLIP) depth++;
      else if (k === K_POP_CLIP && --depth === 0) return j;
    }
    return end;
  }
  function drawCachedWindow(buf, i, end) {
    const o = i * STRIDE;
    const j = matchingPop(buf, i, end);
    const a = buf[o + 1] * kx, b = buf[o + 2] * ky, c = buf[o + 3] * kx, d = buf[o + 4] * ky;
    const tx = buf[o + 5] * kx - ox, ty = buf[o + 6] * ky - oy;
    const x0 = buf[o + 16], y0 = buf[o + 17], x1 = x0 + buf[o + 14], y1 = y0 + buf[o + 15];
    const xs = [a * x0 + c * y0, a * x1 + c * y0, a * x0 + c * y1, a * x1 + c * y1].map((v) => v + tx);
    const ys = [b * x0 + d * y0, b * x1 + d * y0, b * x0 + d * y1, b * x1 + d * y1].map((v) => v + ty);
    const px = Math.max(0, Math.floor(Math.min(...xs))), py = Math.max(0, Math.floor(Math.min(...ys)));
    const pr = Math.min(canvas.width, Math.ceil(Math.max(...xs))), pb = Math.min(canvas.height, Math.ceil(Math.max(...ys)));
    if (pr <= px || pb <= py) return j;
    const key = [buf[o + 20], buf[o + 1], buf[o + 2], buf[o + 3], buf[o + 4], buf[o + 5], buf[o + 6], buf[o + 7], kx, ky,
      canvas.width, canvas.height].join(',');
    const id = buf[o + 18];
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
      entry = { key: complete ? key : '', canvas: cv, used: frameSerial };
      clipCache.set(id, entry);
      stats.rasterised++;
    }
    entry.used = frameSerial;
    ctx.save();
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.globalAlpha = 1;
    ctx.drawImage(entry.canvas, px, py);
    ctx.restore();
    return j;
  }
  function evictClips() {
    for (const [k, v] of clipCache) if (frameSerial - v.used > 600) clipCache.delete(k);
  }
  function evictShapes() {
    for (const [k, v] of shapeCache) if (frameSerial - v.used > 600) shapeCache.delete(k);
  }

  // ---------------------------------------------------------------------------------------------
  // The frame loop: the module advances its clock to the time of the frame and draws.
  // The runtime's clock follows the page's, except across a gap of more than a second (a hidden tab
  // gets no frames, a laptop sleeps): the clock then moves on by one frame only, so the game resumes
  // where it was instead of firing every missed timer at once. The device's date is then set again.
  const MAX_GAP_MS = 1000;
  let t0 = 0, lastReal = 0, clock = 0, skipped = false;
  function now() {
    const real = performance.now();
    let dt = real - lastReal;
    lastReal = real;
    if (dt > MAX_GAP_MS) { dt = 1000 / 60; skipped = true; }
    if (dt > 0) clock += dt;
    return clock;
  }
  function loop() {
    if (stopped) return;
    requestAnimationFrame(loop);
    call(() => {
      const a = performance.now();
      const t = now();
      mod._vel_frame(t, skipped ? 1 : 0);
      skipped = false;
      stats.lastUpdateMs = performance.now() - a - stats.lastDrawMs;
    });
  }
  function call(fn) {
    if (!mod || stopped) return;
    try {
      fn();
    } catch (e) {
      console.error(e);
      fatal('The game stopped: ' + (e && e.message ? e.message : e));
    }
  }
  function withString(s, fn) {
    // Passes a JS string to the module as a NUL-terminated UTF-8 buffer on its heap.
    const len = mod.lengthBytesUTF8(s) + 1;
    const ptr = mod._malloc(len);
    try {
      mod.stringToUTF8(s, ptr, len);
      return fn(ptr);
    } finally {
      mod._free(ptr);
    }
  }

  // ---------------------------------------------------------------------------------------------
  // Input: the primary pointer, mapped to stage units, through the runtime's hit testing.
  let activePointer = null;
  canvas.addEventListener('pointerdown', (e) => {
    if (activePointer !== null || e.button > 0) return;
    activePointer = e.pointerId;
    try { canvas.setPointerCapture(e.pointerId); } catch (_) { /* not capturable: fine */ }
    e.preventDefault();
    const p = cssToStage(e.clientX, e.clientY);
    call(() => mod._vel_pointer(0, p.x, p.y, now()));
  });
  canvas.addEventListener('pointermove', (e) => {
    if (activePointer !== null && e.pointerId !== activePointer) return;
    const p = cssToStage(e.clientX, e.clientY);
    call(() => mod._vel_pointer(1, p.x, p.y, now()));
  });
  function pointerEnd(e) {
    if (e.pointerId !== activePointer) return;
    activePointer = null;
    const p = cssToStage(e.clientX, e.clientY);
    call(() => mod._vel_pointer(e.type === 'pointercancel' ? 3 : 2, p.x, p.y, now()));
  }
  canvas.addEventListener('pointerup', pointerEnd);
  canvas.addEventListener('pointercancel', pointerEnd);
  for (const type of ['contextmenu', 'selectstart', 'dragstart', 'gesturestart', 'dblclick'])
    document.addEventListener(type, (e) => e.preventDefault());
  document.addEventListener('touchmove', (e) => { if (e.target === canvas) e.preventDefault(); }, { passive: false });
  document.addEventListener('wheel', (e) => { if (e.ctrlKey) e.preventDefault(); }, { passive: false });

  // Keys: Escape and Backspace are the back key; the phone's back gesture arrives through history.
  const dialogStack = [];
  window.addEventListener('keydown', (e) => {
    const isBack = e.key === 'Escape' || e.key === 'Backspace' || e.key === 'BrowserBack' || e.key === 'GoBack';
    if (dialogStack.length) {
      // A dialog is up: Escape cancels it rather than acting as back.
      if (e.key === 'Escape') { e.preventDefault(); dialogStack[dialogStack.length - 1].cancel(); }
      return;
    }
    if (ads.overlay) { if (isBack) e.preventDefault(); return; }
    if (isBack || e.key === ' ' || e.key.startsWith('Arrow') || e.key === 'Tab') e.preventDefault();
    sendKey(isBack ? BACK_KEY : e.key);
  });
  function sendKey(key) {
    call(() => withString(key, (p) => mod._vel_key(p, now())));
  }
  let historyArmed = false;
  function armHistory() {
    if (historyArmed) return;
    historyArmed = true;
    history.pushState({ velmora: true }, '');
    window.addEventListener('popstate', () => {
      history.pushState({ velmora: true }, '');
      if (dialogStack.length) { dialogStack[dialogStack.length - 1].cancel(); return; }
      if (ads.overlay) return;
      sendKey(BACK_KEY);
    });
  }

  document.addEventListener('visibilitychange', () => {
    const visible = document.visibilityState === 'visible';
    if (visible && wake.wanted) requestWakeLock();
    call(() => mod._vel_visibility(visible ? 1 : 0, now()));
  });

  // ---------------------------------------------------------------------------------------------
  // Sound: Web Audio, one gain node as the global volume; the context is resumed on the first touch.
  const audio = { ctx: null, gain: null, volume: 1, buffers: new Map(), channels: new Map(), urls: new Map() };
  function audioContext() {
    if (audio.ctx) return audio.ctx;
    const AC = window.AudioContext || window.webkitAudioContext;
    if (!AC) return null;
    try {
      audio.ctx = new AC();
      audio.gain = audio.ctx.createGain();
      audio.gain.gain.value = audio.volume;
      audio.gain.connect(audio.ctx.destination);
    } catch (e) {
      audio.ctx = null;
    }
    return audio.ctx;
  }
  function unlockAudio() {
    const ac = audioContext();
    if (ac && ac.state !== 'running') ac.resume().catch(() => {});
    armHistory();
  }
  for (const type of ['pointerdown', 'pointerup', 'touchend', 'keydown'])
    window.addEventListener(type, unlockAudio, { capture: true });

  function soundBuffer(name) {
    let p = audio.buffers.get(name);
    if (!p) {
      p = fetch(audio.urls.get(name))
        .then((r) => { if (!r.ok) throw new Error('HTTP ' + r.status); return r.arrayBuffer(); })
        .then((data) => audio.ctx.decodeAudioData(data));
      p.catch((e) => { debugLine(`sound ${name} failed: ${e}`); audio.buffers.delete(name); });
      audio.buffers.set(name, p);
    }
    return p;
  }
  // Starts sound `name` as channel `id`; false when it cannot be played.
  function playSound(id, name, loops) {
    if (!audio.urls.has(name) || !audioContext()) return false;
    const ch = { stopped: false, src: null };
    audio.channels.set(id, ch);
    soundBuffer(name).then((buffer) => {
      if (ch.stopped) return;
      const src = audio.ctx.createBufferSource();
      src.buffer = buffer;
      src.connect(audio.gain);
      const at = audio.ctx.currentTime;
      if (loops !== 0) src.loop = true;
      src.onended = () => {
        if (ch.stopped) return;
        ch.stopped = true;
        audio.channels.delete(id);
        call(() => mod._vel_sound_ended(id, now()));
      };
      src.start(at);
      if (loops > 0) src.stop(at + buffer.duration * (loops + 1));
      ch.src = src;
    }, () => {
      // Unplayable: it ends at once, as a sound of no length would.
      if (ch.stopped) return;
      ch.stopped = true;
      audio.channels.delete(id);
      call(() => mod._vel_sound_ended(id, now()));
    });
    return true;
  }
  function stopSound(id) {
    const ch = audio.channels.get(id);
    if (!ch) return;
    ch.stopped = true;
    audio.channels.delete(id);
    if (ch.src) try { ch.src.stop(); } catch (_) { /* already ended */ }
  }
  function stopAllSounds() { for (const id of [...audio.channels.keys()]) stopSound(id); }
  function setVolume(v) {
    audio.volume = Math.max(0, Math.min(1, v));
    if (audio.gain) audio.gain.gain.value = audio.volume;
  }

  // ---------------------------------------------------------------------------------------------
  // The persistent store: localStorage, one key per record.
  const storage = (() => {
    try {
      const s = window.localStorage;
      const k = '__velmora_probe__';
      s.setItem(k, '1');
      s.removeItem(k);
      return s;
    } catch (_) {
      return null;
    }
  })();
  // When localStorage is refused (private modes) or a write fails (full storage, quota), the value
  // is kept for this run only and storeSet returns false: the game then knows progress is not kept.
  const memoryStore = new Map();
  function storeGet(key) {
    if (memoryStore.has(key)) return memoryStore.get(key);
    if (!storage) return null;
    try { return storage.getItem(key); } catch (_) { return null; }
  }
  function storeSet(key, value) {
    try {
      if (storage) {
        storage.setItem(key, value);
        memoryStore.delete(key);
        return true;
      }
    } catch (_) { /* refused: kept in memory below */ }
    memoryStore.set(key, value);
    return false;
  }

  // ---------------------------------------------------------------------------------------------
  // HTTP: form POST with fetch; addresses open in a new tab. Only http and https addresses are used.
  function safeUrl(url) {
    try {
      const u = new URL(url, location.href);
      return u.protocol === 'http:' || u.protocol === 'https:' ? u.href : null;
    } catch (_) {
      return null;
    }
  }
  function postForm(id, url, fieldsJson) {
    const target = safeUrl(url);
    const done = (status, body) => call(() => withString(body, (p) => mod._vel_http_done(id, status, p, now())));
    if (!target) { setTimeout(() => done(0, ''), 0); return; }
    let body;
    try { body = new URLSearchParams(JSON.parse(fieldsJson)); } catch (_) { body = new URLSearchParams(); }
    fetch(target, { method: 'POST', body })
      .then((r) => r.text().then((t) => done(r.status, t)))
      .catch(() => done(0, ''));
  }
  function openBrowser(url) {
    const target = safeUrl(url);
    if (!target) { debugLine('refused to open ' + url); return; }
    window.open(target, '_blank', 'noopener,noreferrer');
  }

  // ---------------------------------------------------------------------------------------------
  // The web view: one iframe over a stage rectangle.
  let webview = null;
  function showWebView(url, x, y, w, h) {
    const target = safeUrl(url);
    if (!webview) {
      webview = document.createElement('iframe');
      webview.className = 'vel-webview';
      webview.setAttribute('sandbox', 'allow-scripts allow-forms allow-popups allow-popups-to-escape-sandbox');
      webview.setAttribute('referrerpolicy', 'no-referrer');
      overlays.appendChild(webview);
      stagePlaced.add(webview);
    }
    webview.velStageRect = { x, y, width: w, height: h };
    placeElement(webview, webview.velStageRect);
    webview.src = target || 'about:blank';
  }
  function disposeWebView() {
    if (!webview) return;
    stagePlaced.delete(webview);
    webview.remove();
    webview = null;
  }

  // ---------------------------------------------------------------------------------------------
  // Dialogs: modal HTML overlays; the game keeps running beneath them.
  function showDialog(id, title, message, labels) {
    const back = document.createElement('div');
    back.className = 'vel-dialog-back';
    back.setAttribute('role', 'dialog');
    back.setAttribute('aria-modal', 'true');
    const box = document.createElement('div');
    box.className = 'vel-dialog';
    const h = document.createElement('h2');
    h.textContent = title;
    const p = document.createElement('p');
    p.textContent = message;
    const row = document.createElement('div');
    row.className = 'buttons';
    box.append(h, p, row);
    back.appendChild(box);
    const entry = {
      id,
      labels,
      cancel: () => finish(''),
    };
    let finished = false;
    function finish(label) {
      if (finished) return;
      finished = true;
      back.remove();
      const i = dialogStack.indexOf(entry);
      if (i >= 0) dialogStack.splice(i, 1);
      call(() => withString(label, (ptr) => mod._vel_dialog_done(id, ptr, now())));
    }
    labels.forEach((label, i) => {
      const b = document.createElement('button');
      b.textContent = label;
      b.dataset.label = label;
      if (i > 0) b.className = 'secondary';
      b.addEventListener('click', () => finish(label));
      row.appendChild(b);
    });
    overlays.appendChild(back);
    dialogStack.push(entry);
    const first = row.querySelector('button');
    if (first) first.focus({ preventScroll: true });
  }

  // ---------------------------------------------------------------------------------------------
  // Notifications: the browser's, while the page is open and permission is granted.
  const scheduled = new Map();  // id -> timer handle
  function notificationsSupported() {
    return typeof Notification !== 'undefined' && Notification.permission === 'granted';
  }
  function registerNotifications() {
    if (typeof Notification === 'undefined' || Notification.permission !== 'default') return;
    try { Notification.requestPermission().catch(() => {}); } catch (_) { /* old callback form: ignore */ }
  }
  const MAX_TIMEOUT = 0x7fffffff;
  function scheduleNotification(id, firstAtMs, intervalMs, title, message) {
    cancelNotification(id);
    if (!notificationsSupported()) return;
    const entry = { handle: 0 };
    scheduled.set(id, entry);
    const arm = (at) => {
      const wait = at - Date.now();
      entry.handle = setTimeout(() => {
        if (Date.now() < at) { arm(at); return; }  // the wait was longer than a timeout allows
        fireNotification(id, title, message);
        if (intervalMs > 0) arm(at + intervalMs * Math.max(1, Math.ceil((Date.now() - at + 1) / intervalMs)));
        else scheduled.delete(id);
      }, Math.max(0, Math.min(wait, MAX_TIMEOUT)));
    };
    arm(firstAtMs);
  }
  function fireNotification(id, title, message) {
    try {
      const n = new Notification(title, { body: message, tag: 'velmora-' + id, icon: 'icons/icon.svg' });
      n.onclick = () => {
        window.focus();
        n.close();
        call(() => mod._vel_notification(id, 1, now()));
      };
    } catch (e) {
      debugLine('notification failed: ' + e);
    }
    call(() => mod._vel_notification(id, 0, now()));
  }
  function cancelNotification(id) {
    const e = scheduled.get(id);
    if (e) clearTimeout(e.handle);
    scheduled.delete(id);
  }
  function cancelAllNotifications() { for (const id of [...scheduled.keys()]) cancelNotification(id); }

  // ---------------------------------------------------------------------------------------------
  // Lifecycle: the screen wake lock, and the closing screen (a page cannot close itself).
  const wake = { wanted: false, sentinel: null };
  function requestWakeLock() {
    if (!navigator.wakeLock || wake.sentinel) return;
    navigator.wakeLock.request('screen').then((s) => {
      if (!wake.wanted) { s.release().catch(() => {}); return; }
      wake.sentinel = s;
      s.addEventListener('release', () => { if (wake.sentinel === s) wake.sentinel = null; });
    }, () => {});
  }
  function keepAwake(on) {
    wake.wanted = !!on;
    if (on) requestWakeLock();
    else if (wake.sentinel) { wake.sentinel.release().catch(() => {}); wake.sentinel = null; }
  }
  function terminate() {
    stopped = true;
    stopAllSounds();
    keepAwake(false);
    disposeWebView();
    cancelAllNotifications();
    overlays.replaceChildren();
    const el = document.createElement('div');
    el.className = 'vel-closing';
    el.innerHTML = '<div>Thanks for playing Velmora!</div><div style="font-size:18px;margin-top:12px">You can close this tab now.</div>';
    document.body.appendChild(el);
    try { window.close(); } catch (_) { /* only script-opened windows can close */ }
  }
  function fatal(message) {
    stopped = true;
    const el = document.createElement('div');
    el.className = 'vel-error';
    el.textContent = message;
    document.body.appendChild(el);
  }
  function debugLine(text) {
    log.push(text);
    if (log.length > 200) log.shift();
    console.log('[velmora] ' + text);
  }

  // ---------------------------------------------------------------------------------------------
  // The house-ad network: our own banner, interstitial and rewarded video, with our own content.
  const ads = { initialized: false, interReady: false, videoReady: false, interLoading: 0, videoLoading: 0, overlay: null };
  const banner = { el: null, visible: true };
  const PROMOS = [
    { title: 'Ruby Classic', line: 'Cherries, bars and red sevens. Opens at level 3!', reels: ['7', '🍒', '7'] },
    { title: 'Neon Nights', line: 'Land the 100X multiplier under the city lights.', reels: ['✦', '100X', '✦'] },
    { title: 'Emerald Nudge', line: 'A nudge on reel three can turn a near miss into a win.', reels: ['☘', '☘', '☘'] },
  ];
  let promoIndex = 0;
  function nextPromo() { return PROMOS[promoIndex++ % PROMOS.length]; }
  function validUnitId(unitId) { return typeof unitId === 'string' && unitId.trim() !== ''; }

  function adsInitialize(bannerUnitId) { ads.initialized = validUnitId(bannerUnitId); }
  function loadInterstitial(unitId) {
    if (!ads.initialized || !validUnitId(unitId) || ads.interReady || ads.interLoading) return;
    ads.interLoading = setTimeout(() => { ads.interLoading = 0; ads.interReady = true; }, settings.adLoadMs);
  }
  function loadRewardedVideo(unitId) {
    if (!ads.initialized || !validUnitId(unitId) || ads.videoReady || ads.videoLoading) return;
    ads.videoLoading = setTimeout(() => { ads.videoLoading = 0; ads.videoReady = true; }, settings.adLoadMs);
  }
  function adEvent(which) { call(() => mod._vel_ad_event(which, now())); }
  const AD_INTER_DISMISSED = 0, AD_VIDEO_STARTED = 1, AD_VIDEO_REWARDED = 2, AD_VIDEO_CLOSED = 3;

  function adOverlay(kind) {
    const promo = nextPromo();
    const el = document.createElement('div');
    el.className = 'vel-ad';
    el.dataset.kind = kind;
    el.innerHTML = '<div class="reels"></div><h1></h1><p></p><div class="countdown"></div><button class="close"></button>';
    el.querySelector('h1').textContent = promo.title;
    el.querySelector('p').textContent = promo.line;
    for (const s of promo.reels) {
      const r = document.createElement('div');
      r.className = 'reel';
      r.textContent = s;
      el.querySelector('.reels').appendChild(r);
    }
    overlays.appendChild(el);
    ads.overlay = el;
    return el;
  }
  function closeOverlay() {
    if (ads.overlay) ads.overlay.remove();
    ads.overlay = null;
  }
  function showInterstitial() {
    if (!ads.interReady || ads.overlay) return;
    ads.interReady = false;
    const el = adOverlay('interstitial');
    const close = el.querySelector('.close');
    close.textContent = '✕';
    close.setAttribute('aria-label', 'Close');
    close.addEventListener('click', () => { closeOverlay(); adEvent(AD_INTER_DISMISSED); });
  }
  function showRewardedVideo() {
    if (!ads.videoReady || ads.overlay) return;
    ads.videoReady = false;
    const el = adOverlay('video');
    const close = el.querySelector('.close');
    const countdown = el.querySelector('.countdown');
    let remaining = settings.adVideoSeconds * 1000;
    let last = performance.now();
    let rewarded = false;
    const show = () => {
      countdown.textContent = rewarded ? 'Reward earned!' : `Reward in ${Math.ceil(remaining / 1000)} s`;
      close.textContent = rewarded ? 'Close ✓' : '✕';
    };
    // The countdown runs only while the page is visible: a hidden page earns no reward.
    const tick = () => {
      const t = performance.now();
      if (document.visibilityState === 'visible') remaining -= t - last;
      last = t;
      if (!rewarded && remaining <= 0) {
        rewarded = true;
        clearInterval(timer);
        adEvent(AD_VIDEO_REWARDED);
      }
      show();
    };
    const timer = setInterval(tick, 100);
    close.setAttribute('aria-label', 'Close');
    close.addEventListener('click', () => {
      clearInterval(timer);
      closeOverlay();
      adEvent(AD_VIDEO_CLOSED);
    });
    show();
    adEvent(AD_VIDEO_STARTED);
    if (remaining <= 0) tick();
  }
  function showBanner() {
    if (!ads.initialized) return false;
    if (!banner.el) {
      const promo = nextPromo();
      const el = document.createElement('div');
      el.className = 'vel-banner';
      el.innerHTML = '<span></span><span class="cta">PLAY</span>';
      el.firstChild.textContent = `${promo.title} · ${promo.line}`;
      el.velStageRect = { x: 0, y: STAGE_H - settings.bannerHeight, width: STAGE_W, height: settings.bannerHeight };
      overlays.appendChild(el);
      stagePlaced.add(el);
      banner.el = el;
      placeOverStage();
    }
    banner.el.style.display = banner.visible ? '' : 'none';
    return true;
  }
  function destroyBanner() {
    if (!banner.el) return;
    stagePlaced.delete(banner.el);
    banner.el.remove();
    banner.el = null;
  }
  function setBannerVisible(v) {
    banner.visible = !!v;
    if (banner.el) banner.el.style.display = banner.visible ? '' : 'none';
  }
  function deviceId() {
    const key = 'velmora/deviceId';
    let id = storeGet(key);
    if (!id || !/^[0-9a-f]{32}$/.test(id)) {
      const bytes = new Uint8Array(16);
      crypto.getRandomValues(bytes);
      id = Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('');
      storeSet(key, id);
    }
    return id;
  }

  // ---------------------------------------------------------------------------------------------
  // Offline: the service worker caches the build's files (the list the build writes).
  // The worker's address carries the build's version, so a new build installs a new worker (which
  // caches the new files and drops the old ones) while the running page keeps its own version.
  let buildVersion = '';
  function registerServiceWorker() {
    if (!settings.serviceWorker || !('serviceWorker' in navigator) || !window.isSecureContext || !buildVersion) return;
    navigator.serviceWorker.register('sw.js?v=' + encodeURIComponent(buildVersion)).catch((e) => debugLine('service worker: ' + e));
  }

  // ---------------------------------------------------------------------------------------------
  // The asset list (pictures and sounds by name); the module starts once it is in.
  let manifestReady = fetch('assets/manifest.json')
    .then((r) => (r.ok ? r.json() : { files: [] }))
    .catch(() => ({ files: [] }))
    .then((m) => {
      buildVersion = typeof m.version === 'string' ? m.version : '';
      const rank = { wav: 1, ogg: 2, mp3: 3, m4a: 4 };
      const best = new Map();
      for (const f of m.files || []) {
        const match = /^assets\/sounds\/(.+)\.(wav|ogg|mp3|m4a)$/.exec(f.url || '');
        if (!match) continue;
        const prev = best.get(match[1]);
        if (!prev || rank[match[2]] < prev.rank) best.set(match[1], { rank: rank[match[2]], url: f.url });
      }
      for (const [name, v] of best) audio.urls.set(name, v.url);
    });

  // The Emscripten module's settings; the glue (velmora.js) reads this object when it loads.
  window.Module = {
    canvas,
    preRun: [() => {
      Module.addRunDependency('velmora-manifest');
      manifestReady.then(() => Module.removeRunDependency('velmora-manifest'));
    }],
    print: (t) => console.log(t),
    printErr: (t) => console.warn(t),
    onAbort: (what) => fatal('The game could not start: ' + what),
  };

  // ---------------------------------------------------------------------------------------------
  // What the module calls.
  window.VelmoraHost = {
    start(module) {
      mod = module;
      t0 = lastReal = performance.now();
      stats.startedAt = t0;
      resize();
      registerServiceWorker();
      requestAnimationFrame(loop);
    },
    now,
    drawFrame,
    defineImage,
    defineText,
    dropText,
    playSound, stopSound, stopAllSounds, setVolume,
    storeGet, storeSet,
    postForm, openBrowser,
    showWebView, disposeWebView,
    showDialog,
    notificationsSupported, registerNotifications, scheduleNotification, cancelNotification, cancelAllNotifications,
    keepAwake, terminate, fatal, debugLine,
    ads: {
      initialize: adsInitialize, loadInterstitial, showInterstitial, loadRewardedVideo,
      videoReady: () => ads.videoReady, showRewardedVideo, showBanner, destroyBanner, setBannerVisible, deviceId,
    },
    stats,
    // The benchmark's frame: update and draw, then one pixel read so the canvas really rasterises.
    // Runs n frames back to back with the animation loop held, and returns their costs in ms.
    measureFrames(n) {
      if (!mod) return null;
      const was = stopped;
      stopped = true;
      const out = [];
      try {
        for (let i = 0; i < n; i++) {
          const a = performance.now();
          mod._vel_frame(now(), 0);
          mainCtx.getImageData(0, 0, 1, 1);
          out.push({ total: performance.now() - a, draw: stats.lastDrawMs });
        }
      } finally {
        stopped = was;  // the loop's next animation frame is still pending and carries on
      }
      return out;
    },
  };

  // A small read-only hook for the browser tests: element state by path, the stored record, and
  // what the page shows around the canvas.
  window.velmoraTest = {
    ready: () => !!mod && stats.frames > 0,
    element(path) {
      if (!mod) return null;
      const json = withString(path, (p) => mod.UTF8ToString(mod._vel_test_element(p)));
      const e = JSON.parse(json);
      if (!e) return null;
      const c = stageToCss(e.centerX, e.centerY);
      e.clientX = c.x;
      e.clientY = c.y;
      return e;
    },
    record(name) {
      if (!mod) return null;
      return JSON.parse(withString(name || '', (p) => mod.UTF8ToString(mod._vel_test_record(p))));
    },
    stats: () => ({ ...stats }),
    log: () => log.slice(),
    dialogs: () => dialogStack.map((d) => ({ id: d.id, labels: d.labels.slice() })),
    ads: () => ({
      initialized: ads.initialized, interstitialReady: ads.interReady, videoReady: ads.videoReady,
      overlay: ads.overlay ? ads.overlay.dataset.kind : null,
      banner: banner.el ? (banner.visible ? 'visible' : 'hidden') : null,
    }),
    webView: () => (webview ? { src: webview.src, rect: { ...webview.velStageRect } } : null),
    audio: () => ({ state: audio.ctx ? audio.ctx.state : 'none', playing: audio.channels.size, volume: audio.volume }),
    stageToClient: (x, y) => stageToCss(x, y),
  };
})();
