// The web view: one sandboxed iframe over a stage rectangle, following the stage's scaling.
import { safeUrl } from './http.js';
import { overlays, placeOnStage, removeFromStage } from './stage.js';

let webview = null;

export function showWebView(url, x, y, w, h) {
  const target = safeUrl(url);
  if (!webview) {
    webview = document.createElement('iframe');
    webview.className = 'vel-webview';
    webview.setAttribute('sandbox', 'allow-scripts allow-forms allow-popups allow-popups-to-escape-sandbox');
    webview.setAttribute('referrerpolicy', 'no-referrer');
    overlays.appendChild(webview);
  }
  placeOnStage(webview, { x, y, width: w, height: h });
  webview.removeAttribute('srcdoc');
  webview.src = target || 'about:blank';
  // Offline, the board cannot load: our own page says so instead of the browser's error page. The
  // service worker keeps it with the build's files; the sandboxed frame is never the worker's, so
  // the page reads it and hands it over as the frame's document.
  if (!navigator.onLine) {
    const shown = webview;
    fetch('leaderboard-offline.html')
      .then((r) => (r.ok ? r.text() : Promise.reject(new Error(`HTTP ${r.status}`))))
      .then((html) => { if (webview === shown && !navigator.onLine) shown.srcdoc = html; })
      .catch(() => { /* not cached: the frame shows what the browser shows */ });
  }
}

export function disposeWebView() {
  if (!webview) return;
  removeFromStage(webview);
  webview.remove();
  webview = null;
}

// What the test hook reports: the address and stage rectangle, or null when none is shown.
export function webViewState() {
  return webview ? { src: webview.src, rect: { ...webview.velStageRect } } : null;
}
