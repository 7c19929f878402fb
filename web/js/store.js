// The persistent store: localStorage, one key per record; this run's memory when the browser refuses it.
import { mayWrite } from './tabs.js';

const storage = (() => {
  try {
    const s = window.localStorage;
    const k = '__velmora_probe__';
    s.setItem(k, '1');
    s.removeItem(k);
    return s;
  } catch (_) {
    return null;
  }
})();
// When localStorage is refused (private modes) or a write fails (full storage, quota), the value
// is kept for this run only and storeSet returns false: the game then knows progress is not kept.
const memoryStore = new Map();

// The value under key, or null.
export function storeGet(key) {
  if (memoryStore.has(key)) return memoryStore.get(key);
  if (!storage) return null;
  try { return storage.getItem(key); } catch (_) { return null; }
}
// False when the browser refused to keep it (full, or blocked).
export function storeSet(key, value) {
  if (!mayWrite()) return false;  // another tab plays now: this one writes nothing more
  try {
    if (storage) {
      storage.setItem(key, value);
      memoryStore.delete(key);
      return true;
    }
  } catch (_) { /* refused: kept in memory below */ }
  memoryStore.set(key, value);
  return false;
}

// The value kept under key when it is 32 hex digits; else 32 new random hex digits, kept there.
export function keptRandomHex(key) {
  let value = storeGet(key);
  if (!value || !/^[0-9a-f]{32}$/.test(value)) {
    const bytes = new Uint8Array(16);
    crypto.getRandomValues(bytes);
    value = Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('');
    storeSet(key, value);
  }
  return value;
}
