// Notifications: the browser's, while the page is open and permission is granted.
import { call, debugLine, mod } from './bridge.js';
import { now } from './clock.js';

const scheduled = new Map();  // id -> { handle: timer handle }
const MAX_TIMEOUT = 0x7fffffff;

export function notificationsSupported() {
  return typeof Notification !== 'undefined' && Notification.permission === 'granted';
}

export function registerNotifications() {
  if (typeof Notification === 'undefined' || Notification.permission !== 'default') return;
  try { Notification.requestPermission().catch(() => {}); } catch (_) { /* old callback form: ignore */ }
}

// Shows notification id at firstAtMs (the device's date), then every intervalMs when that is above 0.
export function scheduleNotification(id, firstAtMs, intervalMs, title, message) {
  cancelNotification(id);
  if (!notificationsSupported()) return;
  const entry = { handle: 0 };
  scheduled.set(id, entry);
  const arm = (at) => {
    const wait = at - Date.now();
    entry.handle = setTimeout(() => {
      if (Date.now() < at) { arm(at); return; }  // the wait was longer than a timeout allows
      fireNotification(id, title, message);
      if (intervalMs > 0) arm(at + intervalMs * Math.max(1, Math.ceil((Date.now() - at + 1) / intervalMs)));
      else scheduled.delete(id);
    }, Math.max(0, Math.min(wait, MAX_TIMEOUT)));
  };
  arm(firstAtMs);
}

function fireNotification(id, title, message) {
  try {
    const n = new Notification(title, { body: message, tag: 'velmora-' + id, icon: 'icons/icon.svg' });
    n.onclick = () => {
      window.focus();
      n.close();
      call(() => mod._vel_notification(id, 1, now()));
    };
  } catch (e) {
    debugLine('notification failed: ' + e);
  }
  call(() => mod._vel_notification(id, 0, now()));
}

export function cancelNotification(id) {
  const e = scheduled.get(id);
  if (e) clearTimeout(e.handle);
  scheduled.delete(id);
}

export function cancelAllNotifications() { for (const id of [...scheduled.keys()]) cancelNotification(id); }
