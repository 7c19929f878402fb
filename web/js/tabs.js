// One tab plays. The tab that plays holds the Web Lock "velmora-play"; a second tab of the game does
// not start the module (so it neither reads nor writes the record) and shows, in the game's dialog
// style, that Velmora is open in another tab, with "Play here". "Play here" takes the lock over: the
// playing tab stops (every change was saved when it was made, so nothing is left to save), sends the
// record as it last wrote it, and shows the same notice; then the new tab starts on that record.
// A play cut off by the takeover is paid at the new tab's start, as after a reload.
//
// Beside the lock, the tab that plays writes its id under velmora/owner, and the store writes only
// while that id is its own: a tab that has not heard yet that it lost the game writes nothing.
import { debugLine } from './bridge.js';

const LOCK = 'velmora-play';
const OWNER_KEY = 'velmora/owner';
const KEY_PREFIX = 'velmora/';
const RELEASE_WAIT_MS = 1500;  // how long a takeover waits for the old tab's record

const tabId = (() => {
  const b = new Uint8Array(8);
  crypto.getRandomValues(b);
  return Array.from(b, (x) => x.toString(16).padStart(2, '0')).join('');
})();
const channel = typeof BroadcastChannel === 'function' ? new BroadcastChannel('velmora-tabs') : null;
const state = { playing: false, lost: false, noticeShown: false, takeovers: 0 };

function storage() {
  try { return window.localStorage; } catch (_) { return null; }
}

// Whether this tab may write the store now: it plays, and no other tab has taken the game.
export function mayWrite() {
  if (state.lost) return false;
  if (!state.playing) return true;  // before the lock is settled nothing writes; without locks, as before
  const s = storage();
  try {
    const owner = s && s.getItem(OWNER_KEY);
    if (owner && owner !== tabId) {
      lose();
      return false;
    }
  } catch (_) { /* storage refused: the store keeps its values in memory */ }
  return true;
}

// The game's keys as this tab sees them (its own writes included).
function snapshot() {
  const s = storage();
  const out = {};
  if (!s) return out;
  for (let i = 0; i < s.length; i++) {
    const k = s.key(i);
    if (k && k.startsWith(KEY_PREFIX) && k !== OWNER_KEY) out[k] = s.getItem(k);
  }
  return out;
}

function adopt(records) {
  const s = storage();
  if (!s || !records) return;
  for (const [k, v] of Object.entries(records)) {
    if (typeof k !== 'string' || !k.startsWith(KEY_PREFIX) || typeof v !== 'string') continue;
    try { s.setItem(k, v); } catch (_) { /* full: the old tab's writes reach us by the storage anyway */ }
  }
}

function becomeOwner() {
  state.playing = true;
  const s = storage();
  try { if (s) s.setItem(OWNER_KEY, tabId); } catch (_) { /* refused: the lock alone guards */ }
}

let onLostHandler = null;
function lose() {
  if (state.lost || !state.playing) return;
  state.lost = true;
  state.playing = false;
  if (onLostHandler) onLostHandler();
  if (channel) channel.postMessage({ type: 'released', records: snapshot() });
  showNotice();
}

let noticeEl = null;
let takeOverHandler = null;
function showNotice() {
  if (noticeEl) return;
  state.noticeShown = true;
  const back = document.createElement('div');
  back.className = 'vel-dialog-back vel-other-tab';
  back.setAttribute('role', 'dialog');
  back.setAttribute('aria-modal', 'true');
  back.setAttribute('aria-labelledby', 'vel-other-tab-title');
  const box = document.createElement('div');
  box.className = 'vel-dialog';
  const h = document.createElement('h2');
  h.id = 'vel-other-tab-title';
  h.textContent = 'VELMORA IS OPEN';
  const p = document.createElement('p');
  p.textContent = 'Velmora is open in another tab.';
  const row = document.createElement('div');
  row.className = 'buttons';
  const play = document.createElement('button');
  play.type = 'button';
  play.textContent = 'Play here';
  play.dataset.label = 'Play here';
  play.addEventListener('click', () => {
    play.disabled = true;
    if (takeOverHandler) takeOverHandler();
  });
  row.appendChild(play);
  box.append(h, p, row);
  back.appendChild(box);
  document.body.appendChild(back);  // above the canvas, the overlays and the loading screen
  noticeEl = back;
  play.focus();
}

function hideNotice() {
  if (noticeEl) noticeEl.remove();
  noticeEl = null;
}

// Holds the lock from the moment it is granted until the tab goes or another tab takes it.
function hold(options, granted) {
  return navigator.locks.request(LOCK, options, (lock) => {
    if (!lock) return false;
    granted();
    return new Promise(() => {});
  }).then((held) => held, (e) => {
    if (e && e.name === 'AbortError') lose();
    else debugLine('tab lock: ' + (e && e.message ? e.message : e));
    return true;
  });
}

// Takes the game from the tab that plays: waits (a little) for its record, then starts here.
function takeOver(start) {
  state.takeovers += 1;
  hold({ steal: true }, () => {
    let done = false;
    const finish = (records) => {
      if (done) return;
      done = true;
      if (channel) channel.removeEventListener('message', onReleased);
      adopt(records);
      state.lost = false;
      becomeOwner();
      hideNotice();
      start();
    };
    const onReleased = (ev) => { if (ev.data && ev.data.type === 'released') finish(ev.data.records); };
    if (channel) {
      channel.addEventListener('message', onReleased);
      channel.postMessage({ type: 'take' });
    }
    setTimeout(() => finish(null), channel ? RELEASE_WAIT_MS : 0);
  });
}

// Resolves when this tab may start the game. onLost runs when another tab takes the game over.
export function claimTab(onLost) {
  onLostHandler = onLost;
  if (channel) {
    channel.addEventListener('message', (ev) => {
      if (!ev.data) return;
      if (ev.data.type === 'take' && state.playing) lose();
      // The review page's "Back to the game" asks for the tab that plays; it then closes itself.
      if (ev.data.type === 'where' && state.playing) {
        channel.postMessage({ type: 'here' });
        try { window.focus(); } catch (_) { /* the browser decides */ }
      }
    });
  }
  return new Promise((resolve) => {
    let started = false;
    const start = () => {
      if (started) return;  // a tab that took the game back goes on without starting again
      started = true;
      resolve();
    };
    takeOverHandler = () => takeOver(() => {
      if (started) {
        // The module already ran in this tab: its state is older than the record; start afresh.
        location.reload();
        return;
      }
      start();
    });
    if (!navigator.locks || !navigator.locks.request) {
      debugLine('Web Locks are not supported: this tab plays without knowing of other tabs');
      start();
      return;
    }
    hold({ ifAvailable: true }, () => {
      becomeOwner();
      start();
    }).then((held) => {
      if (held === false) showNotice();
    });
  });
}

// For the browser tests' hook.
export function tabState() {
  return { ...state, tabId, notice: !!noticeEl };
}
