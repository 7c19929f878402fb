// The browser tests' read-only hook, window.velmoraTest: the game's state and the page around it.
// Element state by path, the stored record, and what the page shows around the canvas.
import { adsState } from './ads.js';
import { audioState } from './audio.js';
import { logLines, mod, withString } from './bridge.js';
import { openDialogs } from './dialogs.js';
import { notificationState } from './notifications.js';
import { stats } from './draw.js';
import { portraitState } from './portrait.js';
import { cssToStage, stageToCss } from './stage.js';
import { tabState } from './tabs.js';
import { webViewState } from './webview.js';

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
