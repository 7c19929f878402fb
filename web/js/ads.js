// The house-ad network: our own banner, interstitial and rewarded video, with our own promotions.
import { call, mod } from './bridge.js';
import { now } from './clock.js';
import { settings } from './settings.js';
import { bannerRect, onLayout, overlays, setBannerBand } from './stage.js';
import { keptRandomHex } from './store.js';

const ads = { initialized: false, interReady: false, videoReady: false, interLoading: 0, videoLoading: 0, overlay: null, returnFocus: null };
const banner = { el: null, visible: true };
// The promotion: one of the game's own machines, set by the game for the player (setPromotion) so
// that its copy is never stale. Before the game sets one (the runtime's test screen), a plain line.
const FALLBACK = { machine: 0, title: 'Velmora', line: 'Ten machines, a new one every three levels.', picture: 'images/machines/five/tile.svg', unlocked: false, unlockLevel: 0 };
let promo = FALLBACK;
export function setPromotion(p) {
  promo = p && p.machine > 0 ? p : FALLBACK;
  fillBanner();
}
// A tap on the call to action: an open machine is reported to the game, which opens it once its
// controls are live; a locked one says when it unlocks, in the lobby's words.
function actOn(p, noteHost) {
  if (p.machine > 0 && p.unlocked) {
    call(() => mod._vel_ad_promotion(p.machine, now()));
    return true;
  }
  if (p.machine > 0) showNote(noteHost, `${p.title} unlocks at level ${p.unlockLevel}`);
  return false;
}
// The note lies just above the banner's band, or under the interstitial's card.
function showNote(host, text) {
  const onBanner = host === banner.el;
  const parent = onBanner ? overlays : host;
  let note = parent.querySelector(':scope > .vel-ad-note');
  if (!note) {
    note = document.createElement('div');
    note.className = 'vel-ad-note';
    note.setAttribute('role', 'status');
    parent.appendChild(note);
  }
  if (onBanner) {
    const r = bannerRect();
    Object.assign(note.style, { position: 'fixed', bottom: `${(r ? r.height : 0) + 8}px` });
  }
  note.textContent = text;
  clearTimeout(note.velTimer);
  note.velTimer = setTimeout(() => note.remove(), 2200);
}
function validUnitId(unitId) { return typeof unitId === 'string' && unitId.trim() !== ''; }

// The events the module hears (vel_ad_event).
const AD_INTER_DISMISSED = 0, AD_VIDEO_STARTED = 1, AD_VIDEO_REWARDED = 2, AD_VIDEO_CLOSED = 3;
// A promotion's tap goes through vel_ad_promotion with the machine's number.
function adEvent(which) { call(() => mod._vel_ad_event(which, now())); }

export function initialize(bannerUnitId) { ads.initialized = validUnitId(bannerUnitId); }

// Loading takes settings.adLoadMs; the ad is then ready until it is shown.
export function loadInterstitial(unitId) {
  if (!ads.initialized || !validUnitId(unitId) || ads.interReady || ads.interLoading) return;
  ads.interLoading = setTimeout(() => { ads.interLoading = 0; ads.interReady = true; }, settings.adLoadMs);
}
export function loadRewardedVideo(unitId) {
  if (!ads.initialized || !validUnitId(unitId) || ads.videoReady || ads.videoLoading) return;
  ads.videoLoading = setTimeout(() => { ads.videoLoading = 0; ads.videoReady = true; }, settings.adLoadMs);
}
export function videoReady() { return ads.videoReady; }
// An interstitial or video covers the page: input goes to it, not to the game.
export function adOverlayUp() { return !!ads.overlay; }

function adOverlay(kind) {
  const p = promo;
  const el = document.createElement('div');
  el.className = 'vel-ad';
  el.dataset.kind = kind;
  el.setAttribute('role', 'dialog');
  el.setAttribute('aria-modal', 'true');
  el.setAttribute('aria-label', kind === 'video' ? 'Rewarded video' : 'Advertisement');
  // The interstitial's card is a button (it leads to the machine); the video's is not.
  const card = kind === 'video' ? 'div' : 'button';
  el.innerHTML = `<${card} class="card"><span class="tag">AD</span><img class="tile" alt="">`
    + '<span class="text"><span class="title"></span><span class="line"></span><span class="countdown" aria-live="polite"></span>'
    + `<span class="bar"><i></i></span></span></${card}><button class="close"></button>`;
  el.querySelector('.title').textContent = p.title;
  el.querySelector('.line').textContent = p.line;
  el.querySelector('.tile').src = `assets/${p.picture}`;
  el.querySelector('.bar').hidden = kind !== 'video';
  overlays.appendChild(el);
  ads.overlay = el;
  ads.returnFocus = document.activeElement;
  return { el, p };
}
// Tab and Shift+Tab go round the overlay's buttons (input.js hands them here while it is up).
export function adOverlayTab(back) {
  if (!ads.overlay) return;
  const buttons = [...ads.overlay.querySelectorAll('button')];
  if (!buttons.length) return;
  const i = buttons.indexOf(document.activeElement);
  const next = i < 0 ? 0 : (i + (back ? buttons.length - 1 : 1)) % buttons.length;
  buttons[next].focus({ preventScroll: true });
}
// Focus goes back where it was before the ad (a dialog's button, say), if that is still on the page.
function closeOverlay() {
  if (ads.overlay) ads.overlay.remove();
  ads.overlay = null;
  const back = ads.returnFocus;
  ads.returnFocus = null;
  if (back && back !== document.body && back.isConnected && typeof back.focus === 'function') back.focus({ preventScroll: true });
}

// Shows the loaded interstitial; false when none is loaded (nothing shows).
export function showInterstitial() {
  if (!ads.interReady || ads.overlay) return false;
  ads.interReady = false;
  const { el, p } = adOverlay('interstitial');
  const close = el.querySelector('.close');
  close.textContent = '✕';
  close.setAttribute('aria-label', 'Close');
  const dismiss = () => { closeOverlay(); adEvent(AD_INTER_DISMISSED); };
  close.addEventListener('click', dismiss);
  const card = el.querySelector('.card');
  card.setAttribute('aria-label', p.machine > 0 ? (p.unlocked ? `Play ${p.title}` : `${p.title}: unlocks at level ${p.unlockLevel}`) : p.title);
  // The card leads to its machine: the ad closes first (the banner comes back, the next one is
  // requested), then the game opens the machine. A locked one says when it unlocks, and stays.
  card.addEventListener('click', () => {
    if (p.machine > 0 && p.unlocked) {
      dismiss();
      actOn(p, el);
    } else {
      actOn(p, card);
    }
  });
  close.focus({ preventScroll: true });
  return true;
}

export function showRewardedVideo() {
  if (!ads.videoReady || ads.overlay) return;
  ads.videoReady = false;
  const { el } = adOverlay('video');
  const close = el.querySelector('.close');
  const countdown = el.querySelector('.countdown');
  const total = settings.adVideoSeconds * 1000;
  const fill = el.querySelector('.bar i');
  let remaining = total;
  let last = performance.now();
  let rewarded = false;
  const show = () => {
    countdown.textContent = rewarded ? 'Reward earned!' : `Reward in ${Math.ceil(remaining / 1000)} s`;
    close.textContent = rewarded ? 'Close ✓' : '✕';
    fill.style.width = `${total > 0 ? Math.min(100, 100 * (1 - Math.max(0, remaining) / total)) : 100}%`;
  };
  // The countdown runs only while the page is visible: a hidden page earns no reward.
  const tick = () => {
    const t = performance.now();
    if (document.visibilityState === 'visible') remaining -= t - last;
    last = t;
    if (!rewarded && remaining <= 0) {
      rewarded = true;
      clearInterval(timer);
      adEvent(AD_VIDEO_REWARDED);
    }
    show();
  };
  const timer = setInterval(tick, 100);
  close.setAttribute('aria-label', 'Close');
  close.addEventListener('click', () => {
    clearInterval(timer);
    closeOverlay();
    adEvent(AD_VIDEO_CLOSED);
  });
  show();
  close.focus({ preventScroll: true });
  adEvent(AD_VIDEO_STARTED);
  if (remaining <= 0) tick();
}

// The banner: a full-width strip along the window's bottom edge, in a band of its own that the
// stage never covers (js/stage.js fits the stage above it, or lets it lie in a tall enough letterbox
// margin). Its height is the network's smart size for the window's height: 32 CSS pixels up to 400,
// 50 up to 720, 90 above.
export function smartBannerHeight(cssWidth, cssHeight) {
  if (settings.bannerHeight > 0) return settings.bannerHeight;
  return cssHeight <= 400 ? 32 : cssHeight <= 720 ? 50 : 90;
}
function placeBanner() {
  const r = bannerRect();
  if (!banner.el || !r) return;
  Object.assign(banner.el.style, { left: r.left + 'px', top: r.top + 'px', width: r.width + 'px', height: r.height + 'px' });
  banner.el.style.fontSize = Math.max(10, Math.round(r.height * 0.36)) + 'px';
}
onLayout(placeBanner);

function fillBanner() {
  if (!banner.el) return;
  const p = promo;
  banner.el.querySelector('.copy').textContent = `${p.title} · ${p.line}`;
  const cta = banner.el.querySelector('.cta');
  cta.hidden = !(p.machine > 0);
  cta.setAttribute('aria-label', p.unlocked ? `Play ${p.title}` : `${p.title}: unlocks at level ${p.unlockLevel}`);
}
export function showBanner() {
  if (!ads.initialized) return false;
  if (!banner.el) {
    const el = document.createElement('div');
    el.className = 'vel-banner';
    el.innerHTML = '<span class="copy"></span><button class="cta">PLAY</button>';
    // PLAY (and the strip around it) leads to the promoted machine.
    el.addEventListener('click', () => actOn(promo, el));
    overlays.appendChild(el);
    banner.el = el;
    fillBanner();
    setBannerBand(smartBannerHeight);
  }
  banner.el.style.display = banner.visible ? '' : 'none';
  return true;
}
export function destroyBanner() {
  if (!banner.el) return;
  banner.el.remove();
  banner.el = null;
  setBannerBand(null);
}
export function setBannerVisible(v) {
  banner.visible = !!v;
  if (banner.el) banner.el.style.display = banner.visible ? '' : 'none';
}

// The device id the network is asked with: 32 hex digits, made once and kept in localStorage.
export function deviceId() {
  return keptRandomHex('velmora/deviceId');
}

// What the test hook reports.
export function adsState() {
  return {
    initialized: ads.initialized, interstitialReady: ads.interReady, videoReady: ads.videoReady,
    overlay: ads.overlay ? ads.overlay.dataset.kind : null,
    banner: banner.el ? (banner.visible ? 'visible' : 'hidden') : null,
    promotion: { ...promo },
  };
}
