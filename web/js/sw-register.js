// Offline play: registers the service worker (sw.js) under the build's version, unless ?sw=0.
// The worker caches the build's files (the list the build writes). Its address carries the version,
// so a new build installs a new worker (which caches the new files and drops the old ones) while the
// running page keeps its own version.
import { debugLine } from './bridge.js';
import { settings } from './settings.js';

export function registerServiceWorker(buildVersion) {
  if (!settings.serviceWorker || !('serviceWorker' in navigator) || !window.isSecureContext || !buildVersion) return;
  navigator.serviceWorker.register('sw.js?v=' + encodeURIComponent(buildVersion)).catch((e) => debugLine('service worker: ' + e));
}
