// Offline play: caches the files of the build (the list in assets/manifest.json, written by the
// build with a version) and serves them cache-first, so a page always runs one build's files. The
// list itself is fetched network-first: the page registers this worker under the list's version, and
// a new version installs a new worker. The leaderboard and score post always go to the network.
// It also shows the game's notifications (the page asks it at their due time) and brings a tap on
// one back to the game's tab.
'use strict';
const PREFIX = 'velmora-';
// The build this worker serves: the version its address carries (the page registers it so).
const VERSION = new URL(self.location.href).searchParams.get('v') || '';
// Its cache, looked up once (null when it has none: it then reads every version's, as before).
let ownCache = null;
function buildCache() {
  ownCache ??= (async () => (VERSION && (await caches.has(PREFIX + VERSION)) ? caches.open(PREFIX + VERSION) : null))();
  return ownCache;
}

async function manifest() {
  const r = await fetch('assets/manifest.json', { cache: 'no-store' });
  if (!r.ok) throw new Error('manifest: HTTP ' + r.status);
  return r.json();
}

self.addEventListener('install', (event) => {
  event.waitUntil((async () => {
    const m = await manifest();
    const cache = await caches.open(PREFIX + m.version);
    // Every file from the server itself (cache: 'reload' skips the browser's HTTP cache, which may
    // still hold the previous build's file under the same name) and of the size the list gives, so
    // the new version's cache holds no file of another build. A mismatch fails the install; the
    // running version stays and the next load tries again.
    const entries = [{ url: './' }, { url: 'assets/manifest.json' }, ...m.files];
    await Promise.all(entries.map(async (f) => {
      const r = await fetch(f.url, { cache: 'reload' });
      if (!r.ok) throw new Error(f.url + ': HTTP ' + r.status);
      const body = await r.clone().arrayBuffer();
      if (typeof f.size === 'number' && body.byteLength !== f.size) throw new Error(f.url + ': not of this build');
      await cache.put(f.url, r);
    }));
    await self.skipWaiting();
  })());
});

self.addEventListener('activate', (event) => {
  event.waitUntil((async () => {
    const m = await manifest().catch(() => null);
    if (m) {
      for (const key of await caches.keys())
        if (key.startsWith(PREFIX) && key !== PREFIX + m.version) await caches.delete(key);
    }
    await self.clients.claim();
  })());
});

self.addEventListener('fetch', (event) => {
  const req = event.request;
  const url = new URL(req.url);
  if (req.method !== 'GET' || url.origin !== self.location.origin) return;
  if (url.pathname.includes('/get/') || url.pathname.includes('/post/')) return;
  if (url.pathname.endsWith('/assets/manifest.json')) {
    event.respondWith(fetch(req, { cache: 'no-store' }).catch(() => caches.match(req)));
    return;
  }
  event.respondWith((async () => {
    // Only this worker's own build: a newer build's cache, filled while this page runs, is not read
    // from (nor waited on), so a page never mixes two builds' files.
    const options = { ignoreSearch: url.pathname.endsWith('/') || url.pathname.endsWith('.html') };
    const own = await buildCache();
    const hit = await (own ? own.match(req, options) : caches.match(req, options));
    if (hit) return hit;
    try {
      return await fetch(req);
    } catch (e) {
      const index = req.mode === 'navigate' ? await caches.match('./') : null;
      if (index) return index;
      throw e;
    }
  })());
});

// A tap on a delivered notification: focus the game's tab and tell it which notification it was;
// with no tab left, open the game.
self.addEventListener('notificationclick', (event) => {
  const id = event.notification.data && event.notification.data.velmoraId;
  event.notification.close();
  event.waitUntil((async () => {
    const tabs = await self.clients.matchAll({ type: 'window', includeUncontrolled: true });
    const tab = tabs.find((c) => c.focused) || tabs[0];
    if (!tab) { await self.clients.openWindow('./'); return; }
    if (Number.isInteger(id)) tab.postMessage({ type: 'velmora-notification-click', id });
    try { await tab.focus(); } catch (_) { /* focusing may be refused; the message is delivered */ }
  })());
});
