// Notifications: the game's local notifications as browser notifications, shown through the service
// worker (sw.js) while the game's tab is open, in front or in the background. The page keeps the
// timers, so a closed tab delivers nothing. Permission is asked only from a tap (the first schedule,
// which a collect tap makes), never at load. A tap on a delivered notification focuses the game and
// reaches the game as "resumed from a notification".
import { call, debugLine, mod } from './bridge.js';
import { now } from './clock.js';
import { settings } from './settings.js';

const scheduled = new Map();  // id -> { handle: timer handle }
const MAX_TIMEOUT = 0x7fffffff;
const shown = [];             // what was shown, for the browser tests

function apiPresent() {
  return typeof Notification !== 'undefined' && 'serviceWorker' in navigator && window.isSecureContext &&
    settings.serviceWorker;
}

// Unsupported where nothing can ever be shown: no API, no service worker, or permission refused.
export function notificationsSupported() {
  return apiPresent() && Notification.permission !== 'denied';
}

// Called when the game starts: asks nothing (a permission prompt at load is refused by browsers and
// unfriendly); the first schedule asks, from the tap that caused it.
export function registerNotifications() {}

// Shows notification id at firstAtMs (the device's date), then every intervalMs when that is above 0;
// each delivery keeps the rhythm of the first (first + k * interval), however late a timer fired.
export function scheduleNotification(id, firstAtMs, intervalMs, title, message, action, data) {
  cancelNotification(id);
  if (!notificationsSupported()) return;
  const entry = { handle: 0 };
  scheduled.set(id, entry);
  const arm = (at) => {
    const wait = at - Date.now();
    entry.handle = setTimeout(() => {
      if (scheduled.get(id) !== entry) return;
      if (Date.now() < at) { arm(at); return; }  // the wait was longer than a timeout allows
      fireNotification(id, at, title, message, action, data);
      if (intervalMs > 0) arm(at + intervalMs * Math.max(1, Math.ceil((Date.now() - at + 1) / intervalMs)));
      else scheduled.delete(id);
    }, Math.max(0, Math.min(wait, MAX_TIMEOUT)));
  };
  const begin = () => { if (scheduled.get(id) === entry) arm(firstAtMs); };
  if (Notification.permission === 'granted') { begin(); return; }
  // 'default': this runs inside the tap that scheduled it, so the browser may ask the player.
  try {
    Promise.resolve(Notification.requestPermission()).then((p) => {
      if (p === 'granted') begin();
      else scheduled.delete(id);
    }, () => scheduled.delete(id));
  } catch (e) {
    debugLine('notification permission: ' + e);
    scheduled.delete(id);
  }
}

async function fireNotification(id, due, title, message, action, data) {
  let extra = {};
  try { extra = data ? JSON.parse(data) : {}; } catch (_) { extra = {}; }
  const options = {
    body: message, tag: 'velmora-' + id, icon: 'icons/icon.svg',
    data: { velmoraId: id, extra },
    actions: action ? [{ action: 'play', title: action }] : [],
  };
  try {
    const reg = await navigator.serviceWorker.ready;
    await reg.showNotification(title, options);
    shown.push({ id, title, body: message, action, due, at: Date.now() });
  } catch (e) {
    debugLine('notification failed: ' + e);
  }
  call(() => mod._vel_notification(id, 0, now()));
}

// A tap on a delivered notification: the worker focuses this tab and tells it which one.
if (typeof navigator !== 'undefined' && navigator.serviceWorker) {
  navigator.serviceWorker.addEventListener('message', (e) => {
    const d = e.data;
    if (!d || d.type !== 'velmora-notification-click' || !Number.isInteger(d.id)) return;
    call(() => mod._vel_notification(d.id, 1, now()));
  });
}

// Cancelling stops later deliveries; one already on screen stays (the reminder's own arrival
// cancels it, and must not take it away again).
export function cancelNotification(id) {
  const e = scheduled.get(id);
  if (e) clearTimeout(e.handle);
  scheduled.delete(id);
}

export function cancelAllNotifications() { for (const id of [...scheduled.keys()]) cancelNotification(id); }

export function notificationState() {
  return { scheduled: [...scheduled.keys()], shown: shown.slice(), permission: typeof Notification !== 'undefined' ? Notification.permission : 'none' };
}
