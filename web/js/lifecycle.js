// The page's lifecycle: visibility, the screen wake lock, and the closing screen.
import { stopAllSounds } from './audio.js';
import { call, mod, setStopped } from './bridge.js';
import { now } from './clock.js';
import { cancelAllNotifications } from './notifications.js';
import { overlays } from './stage.js';
import { disposeWebView } from './webview.js';

const wake = { wanted: false, sentinel: null };

function requestWakeLock() {
  if (!navigator.wakeLock || wake.sentinel) return;
  navigator.wakeLock.request('screen').then((s) => {
    if (!wake.wanted) { s.release().catch(() => {}); return; }
    wake.sentinel = s;
    s.addEventListener('release', () => { if (wake.sentinel === s) wake.sentinel = null; });
  }, () => {});
}

export function keepAwake(on) {
  wake.wanted = !!on;
  if (on) requestWakeLock();
  else if (wake.sentinel) { wake.sentinel.release().catch(() => {}); wake.sentinel = null; }
}

// A hidden page loses its wake lock; it is asked for again when the page shows.
document.addEventListener('visibilitychange', () => {
  const visible = document.visibilityState === 'visible';
  if (visible && wake.wanted) requestWakeLock();
  call(() => mod._vel_visibility(visible ? 1 : 0, now()));
});

// The closing screen: a page cannot close itself. "Play again" loads the game afresh (the player's
// record is kept in the browser's storage).
export function terminate() {
  setStopped(true);
  stopAllSounds();
  keepAwake(false);
  disposeWebView();
  cancelAllNotifications();
  overlays.replaceChildren();
  const el = document.createElement('div');
  el.className = 'vel-closing';
  el.innerHTML = '<div>Thanks for playing Velmora!</div><div class="sub">You can close this tab now.</div>'
    + '<button type="button" class="again">Play again</button>';
  el.querySelector('.again').addEventListener('click', () => window.location.reload());
  document.body.appendChild(el);
  el.querySelector('.again').focus({ preventScroll: true });
  try { window.close(); } catch (_) { /* only script-opened windows can close */ }
}
