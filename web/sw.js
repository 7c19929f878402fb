// Offline play: caches the files of the build (the list in assets/manifest.json, written by the
// build with a version) and serves them cache-first. The page registers this worker under the
// version the server ships now, so a new version installs a new worker and a cache of its own.
// The leaderboard and score post always go to the network. It also shows the game's notifications
// (the page asks it at their due time) and brings a tap on one back to the game's tab.
//
// A page runs one build's files from its load to its end. A load runs the newest build whose cache
// is complete (the last one installed), whichever worker is active then, and the page is recorded
// under that build; every later request of the page is answered from that build's cache, by this
// worker or by the next. So the next load after a deploy runs the new code while the old worker is
// still active: a new worker waits, as the browser has it, until no page of the old one is left,
// and so never takes over a page that is open. (Taking over at once would not make loads reach the
// new build sooner: a browser lets a new worker in only once the old one is idle, which a running
// page can keep it from for a long while.)
'use strict';
const PREFIX = 'velmora-';
// What the workers share, beside the builds' caches (its name does not start with PREFIX, so it is
// never taken for a build's cache): the newest complete build, the builds being installed, and
// which build each open page runs.
const STATE = 'velmora.state';
// The build this worker serves: the version its address carries (the page registers it so).
const VERSION = new URL(self.location.href).searchParams.get('v') || '';
// How long a network request may take to answer before it counts as failed, so that every
// request this worker answers settles even on a network that hangs.
const NETWORK_WAIT_MS = 15000;

function withTimeout(promise, ms, what) {
  let timer;
  const late = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(what + ': no answer in ' + ms / 1000 + ' s')), ms);
  });
  return Promise.race([promise, late]).finally(() => clearTimeout(timer));
}

function network(req, options) {
  return withTimeout(fetch(req, options), NETWORK_WAIT_MS, typeof req === 'string' ? req : req.url);
}

function stateKey(name) {
  return new URL('__velmora/' + name, self.registration.scope).href;
}
async function readState(name) {
  const hit = await (await caches.open(STATE)).match(stateKey(name));
  return hit ? hit.text() : undefined;
}
async function writeState(name, value) {
  await (await caches.open(STATE)).put(stateKey(name), new Response(value));
}
async function dropState(name) {
  await (await caches.open(STATE)).delete(stateKey(name));
}

// The build a new page gets: the last one installed, while its cache is there; else this worker's.
async function newestBuild() {
  const newest = await readState('newest');
  if (newest && newest !== VERSION && (await caches.has(PREFIX + newest))) return newest;
  return VERSION;
}

// The pages' builds, as this worker has seen them, in front of the STATE cache.
const pageBuilds = new Map();
async function recordPage(clientId, version) {
  pageBuilds.set(clientId, version);
  await writeState('page/' + encodeURIComponent(clientId), version);
}
// The build a page runs; a page that no worker has loaded (the first visit, from the network)
// runs the newest.
async function buildOf(clientId) {
  if (!clientId) return newestBuild();
  let version = pageBuilds.get(clientId);
  if (version === undefined) {
    version = (await readState('page/' + encodeURIComponent(clientId))) ?? (await newestBuild());
    pageBuilds.set(clientId, version);
  }
  return version;
}

// The builds' caches, opened once each (null: no such cache).
const opened = new Map();
function buildCache(version) {
  let cache = opened.get(version);
  if (!cache) {
    cache = (async () => (version && (await caches.has(PREFIX + version)) ? caches.open(PREFIX + version) : null))();
    opened.set(version, cache);
    cache.then((c) => { if (!c) opened.delete(version); });  // looked for again next time
  }
  return cache;
}
// The file from the cache of `version`, or undefined (no such cache, or not in it).
async function fromBuild(version, req, options) {
  const cache = await buildCache(version);
  return cache ? cache.match(req, options) : undefined;
}

// Over a worker of the kind before this one (it kept no STATE and served its own build to every
// page), this worker takes over at once, as those did (takeOver), and records the open pages as of
// that worker's build, so they keep their files.
let takeOver = false;
async function adoptEarlierPages() {
  const active = self.registration.active;
  if (!active || (await readState('newest')) !== undefined) return;
  takeOver = true;
  const version = new URL(active.scriptURL).searchParams.get('v') || '';
  if (!(await caches.has(PREFIX + version))) return;
  for (const page of await self.clients.matchAll({ type: 'window', includeUncontrolled: true }))
    await recordPage(page.id, version);
}

// Drops the caches no page needs: every build's but the newest, those being installed, and those of
// the open pages; and the records of pages that are gone.
async function tidy() {
  const keep = new Set([PREFIX + (await newestBuild())]);
  const pages = await self.clients.matchAll({ type: 'window', includeUncontrolled: true });
  const open = new Set(pages.map((c) => c.id));
  for (const id of open) keep.add(PREFIX + (await buildOf(id)));
  const state = await caches.open(STATE);
  for (const req of await state.keys()) {
    const [kind, name] = new URL(req.url).pathname.split('/').slice(-2);
    if (kind === 'installing') keep.add(PREFIX + decodeURIComponent(name));
    if (kind !== 'page' || open.has(decodeURIComponent(name))) continue;
    pageBuilds.delete(decodeURIComponent(name));
    await state.delete(req);
  }
  for (const key of await caches.keys()) {
    if (!key.startsWith(PREFIX) || keep.has(key)) continue;
    opened.delete(key.slice(PREFIX.length));
    await caches.delete(key);
  }
}

async function manifest() {
  const r = await network('assets/manifest.json', { cache: 'no-store' });
  if (!r.ok) throw new Error('manifest: HTTP ' + r.status);
  return r.json();
}

self.addEventListener('install', (event) => {
  event.waitUntil((async () => {
    const m = await manifest();
    // The list must be of the build this worker was registered for: a deploy between the page's
    // look at the list and this install fails it, and the next load registers the newer build.
    if (m.version !== VERSION) throw new Error(`manifest: version ${m.version}, not ${VERSION}`);
    // Tidying leaves the cache alone while it is filled; a failed install drops it.
    const installing = 'installing/' + encodeURIComponent(VERSION);
    await writeState(installing, '');
    try {
      const cache = await caches.open(PREFIX + VERSION);
      // Every file from the server itself (cache: 'reload' skips the browser's HTTP cache, which may
      // still hold the previous build's file under the same name) and of the size the list gives,
      // so the new version's cache holds no file of another build. A mismatch fails the install;
      // the running version stays and the next load tries again.
      const entries = [{ url: './' }, { url: 'assets/manifest.json' }, ...m.files];
      await Promise.all(entries.map(async (f) => {
        const r = await network(f.url, { cache: 'reload' });
        if (!r.ok) throw new Error(f.url + ': HTTP ' + r.status);
        const body = await r.clone().arrayBuffer();
        if (typeof f.size === 'number' && body.byteLength !== f.size) throw new Error(f.url + ': not of this build');
        await cache.put(f.url, r);
      }));
      await adoptEarlierPages();
      await writeState('newest', VERSION);
    } catch (e) {
      await caches.delete(PREFIX + VERSION);
      throw e;
    } finally {
      await dropState(installing);
    }
    // This worker waits until no page is left of the worker before (the browser's own order), while
    // it serves every new page the new build. A worker before that kept no state of its own serves
    // its own build to every page, so this one takes over at once instead.
    if (takeOver) await self.skipWaiting();
  })());
});

self.addEventListener('activate', (event) => {
  event.waitUntil((async () => {
    await self.clients.claim();
    await tidy();
  })());
});

// A page that has started asks for the caches to be tidied: the page it replaced is gone by then.
self.addEventListener('message', (event) => {
  if (event.data && event.data.type === 'velmora-tidy') event.waitUntil(tidy());
});

// A navigation: the newest complete build's page, recorded as the build of the page it makes.
async function navigate(event) {
  const req = event.request;
  const version = await newestBuild();
  const hit = await fromBuild(version, req, { ignoreSearch: true });
  if (hit) {
    if (event.resultingClientId) await recordPage(event.resultingClientId, version);
    return hit;
  }
  try {
    return await network(req);
  } catch (e) {
    const index = await fromBuild(version, './');
    if (index) return index;
    throw e;
  }
}

// Any other file of the site: from the cache of the page's build, else from the network.
async function file(event) {
  const req = event.request;
  const url = new URL(req.url);
  const options = { ignoreSearch: url.pathname.endsWith('/') || url.pathname.endsWith('.html') };
  const hit = await fromBuild(await buildOf(event.clientId), req, options);
  return hit || network(req);
}

self.addEventListener('fetch', (event) => {
  const req = event.request;
  const url = new URL(req.url);
  if (req.method !== 'GET' || url.origin !== self.location.origin) return;
  if (url.pathname.includes('/get/') || url.pathname.includes('/post/')) return;
  // A request that asks past every cache goes to the network as it is: the page's look at the build
  // the server ships now (js/sw-register.js).
  if (req.cache === 'no-store') return;
  event.respondWith(req.mode === 'navigate' ? navigate(event) : file(event));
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
