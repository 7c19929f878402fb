// Offline play: registers the service worker (sw.js) under the version of the build the server
// ships now, unless ?sw=0. The worker caches that build's files (the list the build writes); its
// address carries the version, so a new build installs a new worker, and the next load runs it
// (sw.js), while this page keeps its own build to its end.
import { debugLine } from './bridge.js';
import { settings } from './settings.js';

// The version the server ships now: its list, past every cache (the worker lets such a request go
// to the network as it is); this page's own when the server cannot be reached.
function shippedVersion(own) {
  return fetch('assets/manifest.json', { cache: 'no-store' })
    .then((r) => (r.ok ? r.json() : null))
    .then((m) => (m && typeof m.version === 'string' && m.version ? m.version : own))
    .catch(() => own);
}

export function registerServiceWorker(buildVersion) {
  if (!settings.serviceWorker || !('serviceWorker' in navigator) || !window.isSecureContext || !buildVersion) return;
  shippedVersion(buildVersion)
    .then((version) => navigator.serviceWorker.register('sw.js?v=' + encodeURIComponent(version)))
    .then(() => {
      // The page this one replaced is gone by now: the worker may drop the caches no page needs.
      const worker = navigator.serviceWorker.controller;
      if (worker) worker.postMessage({ type: 'velmora-tidy' });
    })
    .catch((e) => debugLine('service worker: ' + e));
}
