// The house-ad network: our own banner, interstitial and rewarded video, with our own promotions.
import { call, mod } from './bridge.js';
import { now } from './clock.js';
import { settings } from './settings.js';
import { STAGE_W, STAGE_H, cssHeight, onLayout, overlays, placeOnStage, removeFromStage } from './stage.js';
import { keptRandomHex } from './store.js';

const ads = { initialized: false, interReady: false, videoReady: false, interLoading: 0, videoLoading: 0, overlay: null, returnFocus: null };
const banner = { el: null, visible: true };
// Each promotion is one of our own machines, shown with its lobby tile.
const PROMOS = [
  { title: 'Ruby Classic', line: 'Cherries, bars and red sevens. Opens at level 3!', machine: 'one' },
  { title: 'Neon Nights', line: 'Land the 100X multiplier under the city lights.', machine: 'two' },
  { title: 'Emerald Nudge', line: 'A nudge on reel three can turn a near miss into a win.', machine: 'three' },
];
let promoIndex = 0;
function nextPromo() { return PROMOS[promoIndex++ % PROMOS.length]; }
function validUnitId(unitId) { return typeof unitId === 'string' && unitId.trim() !== ''; }

// The events the module hears (vel_ad_event).
const AD_INTER_DISMISSED = 0, AD_VIDEO_STARTED = 1, AD_VIDEO_REWARDED = 2, AD_VIDEO_CLOSED = 3;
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
  const promo = nextPromo();
  const el = document.createElement('div');
  el.className = 'vel-ad';
  el.dataset.kind = kind;
  el.setAttribute('role', 'dialog');
  el.setAttribute('aria-modal', 'true');
  el.setAttribute('aria-label', kind === 'video' ? 'Rewarded video' : 'Advertisement');
  el.innerHTML = '<div class="card"><span class="tag">AD</span><img class="tile" alt="">'
    + '<div class="text"><h1></h1><p></p><div class="countdown" aria-live="polite"></div>'
    + '<div class="bar"><i></i></div></div></div><button class="close"></button>';
  el.querySelector('h1').textContent = promo.title;
  el.querySelector('p').textContent = promo.line;
  el.querySelector('.tile').src = `assets/images/machines/${promo.machine}/tile.svg`;
  el.querySelector('.bar').hidden = kind !== 'video';
  overlays.appendChild(el);
  ads.overlay = el;
  ads.returnFocus = document.activeElement;
  return el;
}
// Focus goes back where it was before the ad (a dialog's button, say), if that is still on the page.
function closeOverlay() {
  if (ads.overlay) ads.overlay.remove();
  ads.overlay = null;
  const back = ads.returnFocus;
  ads.returnFocus = null;
  if (back && back !== document.body && back.isConnected && typeof back.focus === 'function') back.focus({ preventScroll: true });
}

export function showInterstitial() {
  if (!ads.interReady || ads.overlay) return;
  ads.interReady = false;
  const el = adOverlay('interstitial');
  const close = el.querySelector('.close');
  close.textContent = '✕';
  close.setAttribute('aria-label', 'Close');
  close.addEventListener('click', () => { closeOverlay(); adEvent(AD_INTER_DISMISSED); });
  close.focus({ preventScroll: true });
}

export function showRewardedVideo() {
  if (!ads.videoReady || ads.overlay) return;
  ads.videoReady = false;
  const el = adOverlay('video');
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

// The banner strip along the stage's bottom edge, its text scaled with the stage.
function fitBannerText() {
  if (banner.el) banner.el.style.fontSize = Math.max(10, cssHeight(28)) + 'px';
}
onLayout(fitBannerText);

export function showBanner() {
  if (!ads.initialized) return false;
  if (!banner.el) {
    const promo = nextPromo();
    const el = document.createElement('div');
    el.className = 'vel-banner';
    el.innerHTML = '<span></span><span class="cta">PLAY</span>';
    el.firstChild.textContent = `${promo.title} · ${promo.line}`;
    overlays.appendChild(el);
    banner.el = el;
    placeOnStage(el, { x: 0, y: STAGE_H - settings.bannerHeight, width: STAGE_W, height: settings.bannerHeight });
    fitBannerText();
  }
  banner.el.style.display = banner.visible ? '' : 'none';
  return true;
}
export function destroyBanner() {
  if (!banner.el) return;
  removeFromStage(banner.el);
  banner.el.remove();
  banner.el = null;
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
  };
}
