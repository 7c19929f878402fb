// The browser tests' read-only hook, window.velmoraTest: the game's state and the page around it.
// Element state by path, the stored record, and what the page shows around the canvas; and the
// benchmarks' frame runner (VelmoraHost.measureFrames). Only the test build installs it.
import { adsState } from './ads.js';
import { audioState } from './audio.js';
import { logLines, mod, setStopped, stopped, withString } from './bridge.js';
import { now } from './clock.js';
import { openDialogs } from './dialogs.js';
import { notificationState } from './notifications.js';
import { flushCanvas, stats } from './draw.js';
import { portraitState } from './portrait.js';
import { bannerRect, cssToStage, stageToCss } from './stage.js';
import { tabState } from './tabs.js';
import { webViewState } from './webview.js';

export function installTestHook() {
  window.velmoraTest = {
    ready: () => !!mod && stats.frames > 0,
    // The element's state as the runtime reports it, with its centre in client pixels (for taps).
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
    // The controls under path (elements with a handler, shown and taking input), with client bounds.
    controls(path) {
      if (!mod) return null;
      const list = JSON.parse(withString(path || '', (p) => mod.UTF8ToString(mod._vel_test_controls(p))));
      if (!list) return null;
      return list.map((c) => {
        const a = stageToCss(c.left, c.top), b = stageToCss(c.right, c.bottom);
        return { ...c, clientLeft: a.x, clientTop: a.y, clientRight: b.x, clientBottom: b.y };
      });
    },
    // The path of the element the last press landed on ("" when it hit nothing).
    lastPress: () => (mod ? mod.UTF8ToString(mod._vel_test_last_press()) : null),
    // The banner's band in client pixels, or null without a banner.
    bannerRect,
    record(name) {
      if (!mod) return null;
      return JSON.parse(withString(name || '', (p) => mod.UTF8ToString(mod._vel_test_record(p))));
    },
    stats: () => ({ ...stats }),
    log: logLines,
    dialogs: openDialogs,
    ads: adsState,
    webView: webViewState,
    audio: audioState,
    notifications: notificationState,
    stageToClient: (x, y) => stageToCss(x, y),
    clientToStage: (x, y) => cssToStage(x, y),
    portrait: portraitState,
    tabs: tabState,
  };

  // The benchmark's frame: update and draw, then one pixel read so the canvas really rasterises.
  // Runs n frames back to back with the animation loop held, and returns their costs in ms (update:
  // the module's frame less the canvas calls). With stepMs the clock moves by that much a frame.
  window.VelmoraHost.measureFrames = (n, stepMs = 0) => {
    if (!mod) return null;
    const was = stopped;
    setStopped(true);
    const out = [];
    try {
      let t = now();
      for (let i = 0; i < n; i++) {
        const a = performance.now();
        t = stepMs > 0 ? t + stepMs : now();
        mod._vel_frame(t, 0);
        const frame = performance.now() - a;
        flushCanvas();
        out.push({ total: performance.now() - a, draw: stats.lastDrawMs, update: frame - stats.lastDrawMs });
      }
    } finally {
      setStopped(was);  // the loop's next animation frame is still pending and carries on
    }
    return out;
  };
}
