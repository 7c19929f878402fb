// The persistent store: localStorage, one key per record; this run's memory when the browser refuses it.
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
const memoryStore = new Map();  // when localStorage is refused (private modes): this run only

// The value under key, or null.
export function storeGet(key) {
  if (!storage) return memoryStore.has(key) ? memoryStore.get(key) : null;
  try { return storage.getItem(key); } catch (_) { return null; }
}
// False when the browser refused to keep it (full, or blocked).
export function storeSet(key, value) {
  if (!storage) { memoryStore.set(key, value); return true; }
  try { storage.setItem(key, value); return true; } catch (_) { return false; }
}
