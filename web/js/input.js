// Input: the primary pointer in stage units, keys, and the history back gesture, sent to the module.
import { adOverlayTab, adOverlayUp } from './ads.js';
import { call, mod, withString } from './bridge.js';
import { now } from './clock.js';
import { cancelTopDialog, dialogOpen } from './dialogs.js';
import { canvas, cssToStage } from './stage.js';

const BACK_KEY = 'back';  // the runtime's name of the back key

// The primary pointer goes through the runtime's hit testing; other pointers are ignored while it is down.
let activePointer = null;
canvas.addEventListener('pointerdown', (e) => {
  if (activePointer !== null || e.button > 0) return;
  activePointer = e.pointerId;
  try { canvas.setPointerCapture(e.pointerId); } catch (_) { /* not capturable: fine */ }
  e.preventDefault();
  const p = cssToStage(e.clientX, e.clientY);
  call(() => mod._vel_pointer(0, p.x, p.y, now()));
});
canvas.addEventListener('pointermove', (e) => {
  if (activePointer !== null && e.pointerId !== activePointer) return;
  const p = cssToStage(e.clientX, e.clientY);
  call(() => mod._vel_pointer(1, p.x, p.y, now()));
});
function pointerEnd(e) {
  if (e.pointerId !== activePointer) return;
  activePointer = null;
  const p = cssToStage(e.clientX, e.clientY);
  call(() => mod._vel_pointer(e.type === 'pointercancel' ? 3 : 2, p.x, p.y, now()));
}
canvas.addEventListener('pointerup', pointerEnd);
canvas.addEventListener('pointercancel', pointerEnd);
for (const type of ['contextmenu', 'selectstart', 'dragstart', 'gesturestart', 'dblclick'])
  document.addEventListener(type, (e) => e.preventDefault());
document.addEventListener('touchmove', (e) => { if (e.target === canvas) e.preventDefault(); }, { passive: false });
document.addEventListener('wheel', (e) => { if (e.ctrlKey) e.preventDefault(); }, { passive: false });

// Keys go to the game by their KeyboardEvent.key names; the game decides what they do (only Escape,
// Backspace and the back gesture are its back key; on a machine Space and Enter spin and the up and
// down arrows step the bet; every other key does nothing). A held key does not repeat, and keys with
// Ctrl, Alt or Meta are the browser's (reload, zoom, tab switching).
const GAME_KEYS = new Set(['Escape', 'Backspace', ' ', 'Enter', 'ArrowUp', 'ArrowDown']);
window.addEventListener('keydown', (e) => {
  if (e.ctrlKey || e.altKey || e.metaKey) return;
  if (dialogOpen()) {
    // A dialog is up: Escape cancels it rather than acting as back.
    if (e.key === 'Escape') { e.preventDefault(); cancelTopDialog(); }
    return;
  }
  // An ad overlay is up: its focused button takes Enter and Space as any button does, and Tab
  // goes round its buttons (the card and the close button) without leaving it.
  if (adOverlayUp()) {
    if (e.key === 'Tab') { e.preventDefault(); adOverlayTab(e.shiftKey); }
    return;
  }
  if (GAME_KEYS.has(e.key) || e.key === 'Tab') e.preventDefault();
  if (e.repeat) return;
  sendKey(e.key);
});
function sendKey(key) {
  call(() => withString(key, (p) => mod._vel_key(p, now())));
}

// The back gesture: a history entry of our own is pushed on the first touch or key (browsers ignore
// one pushed without a gesture), and every pop puts it back and counts as back.
let historyArmed = false;
function armHistory() {
  if (historyArmed) return;
  historyArmed = true;
  history.pushState({ velmora: true }, '');
  window.addEventListener('popstate', () => {
    history.pushState({ velmora: true }, '');
    if (dialogOpen()) { cancelTopDialog(); return; }
    if (adOverlayUp()) return;
    sendKey(BACK_KEY);
  });
}
for (const type of ['pointerdown', 'pointerup', 'touchend', 'keydown'])
  window.addEventListener(type, armHistory, { capture: true });
