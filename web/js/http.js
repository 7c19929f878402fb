// HTTP: form POST with fetch, and addresses opened in a new tab; only http and https addresses are used.
import { call, debugLine, mod, withString } from './bridge.js';
import { now } from './clock.js';
import { keptRandomHex } from './store.js';

const scorePath = '/post/korvex/score/';

// The device's key for its score posts: 32 random hex digits, made once and kept beside the
// game's record, sent with every post to this origin's board so no other device can rewrite the
// record (the server keeps a hash of it from the first post on).
export function deviceKey() {
  return keptRandomHex('velmora/deviceKey');
}

// The absolute address of url when it is http or https, else null.
export function safeUrl(url) {
  try {
    const u = new URL(url, location.href);
    return u.protocol === 'http:' || u.protocol === 'https:' ? u.href : null;
  } catch (_) {
    return null;
  }
}

// Posts the fields (a JSON object) as a form; the module hears the status and body as request id.
export function postForm(id, url, fieldsJson) {
  const target = safeUrl(url);
  const done = (status, body) => call(() => withString(body, (p) => mod._vel_http_done(id, status, p, now())));
  if (!target) { setTimeout(() => done(0, ''), 0); return; }
  let body;
  try { body = new URLSearchParams(JSON.parse(fieldsJson)); } catch (_) { body = new URLSearchParams(); }
  // Only to the page's own origin: a header of our own would need a preflight elsewhere, and the key
  // is the board's business alone.
  const u = new URL(target);
  const headers = u.origin === location.origin && u.pathname === scorePath ? { 'X-Device-Key': deviceKey() } : {};
  fetch(target, { method: 'POST', body, headers })
    .then((r) => r.text().then((t) => done(r.status, t)))
    .catch(() => done(0, ''));
}

export function openBrowser(url) {
  const target = safeUrl(url);
  if (!target) { debugLine('refused to open ' + url); return; }
  window.open(target, '_blank', 'noopener,noreferrer');
}
