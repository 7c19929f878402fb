// The page's entry: wires the modules to the Emscripten module and runs the frames. It adds the glue
// (velmora.js), which reads window.Module, once the splash's first frame is drawn (below).
// The C++ side calls window.VelmoraHost.* (platform/web/Host.cpp); events go back through the module's
// exported vel_* functions. Loading this module installs the input, sound and lifecycle listeners,
// and in the test build (VELMORA_TEST_BUILD, set by the bundler) the test hook (window.velmoraTest).
import { instantiateModule } from './wasm.js';  // first: the module's compile starts at once
import {
  deviceId, destroyBanner, initialize as adsInitialize, loadInterstitial, loadRewardedVideo, setBannerVisible, showBanner,
  setPromotion, showInterstitial, showRewardedVideo, videoReady,
} from './ads.js';
import { loadAssetList } from './assets.js';
import { playSound, prepareAudio, setSoundUrls, setVolume, stopAllSounds, stopSound } from './audio.js';
import { attach, call, debugLine, fatal, mod, setStopped, stopped } from './bridge.js';
import { clearGap, gapSkipped, now, startClock } from './clock.js';
import { showDialog } from './dialogs.js';
import {
  GAME_FONT, defineImage, defineText, drawFrame, dropText, measureText, openFamily, prepareAhead, prepareFrame, stats,
  warmPicture,
} from './draw.js';
import { FIRST_PICTURES } from './first-pictures.js';
import { SPLASH_FRAME } from './splash-frame.js';
import { openBrowser, postForm } from './http.js';
import './input.js';
import './portrait.js';
import { keepAwake, terminate } from './lifecycle.js';
import {
  cancelAllNotifications, cancelNotification, notificationsSupported, registerNotifications, scheduleNotification,
} from './notifications.js';
import { decodeAhead, prefetchPictures } from './pictures.js';
import { canvas, resize, view } from './stage.js';
import { storeGet, storeSet } from './store.js';
import { claimTab } from './tabs.js';
import { registerServiceWorker } from './sw-register.js';
import { installTestHook } from './testhook.js';
import { disposeWebView, showWebView } from './webview.js';

// The first screen's pictures (the game's splash): fetched, decoded and rasterised at the stage's
// scale now, while the module downloads and compiles, so its first frame has them all at once.
// The benchmark and test screens draw others.
const gameScreen = !/[?&](bench|screen)=/.test(location.search);
const firstPicturesReady = gameScreen
  ? Promise.all(FIRST_PICTURES.map((url) => warmPicture(url, () => { resize(); return view.kx; })))
  : null;

// The asset list (the build's version, the sounds' files); the module starts once it is in.
let buildVersion = '';
let pictureUrls = [];
const assetsReady = loadAssetList().then(({ version, sounds, pictures }) => {
  buildVersion = version;
  setSoundUrls(sounds);
  pictureUrls = pictures;
});

// Both weights of the game's font; a font that cannot load leaves the browser's sans-serif.
const fontsReady = document.fonts
  ? Promise.all(['16px', 'bold 16px'].map((f) => document.fonts.load(`${f} "${GAME_FONT}"`)))
    .then((faces) => { if (faces.some((list) => list.length === 0)) debugLine('game font missing: browser sans-serif'); })
    .catch((e) => debugLine('game font failed to load: ' + e.message))
  : Promise.resolve();

// The splash's first frame, drawn by the page as soon as its pictures and fonts are in, while the
// module still downloads, compiles and builds the splash: js/splash-frame.js holds that frame's
// commands as the module draws them (tools/web/record-splash-frame.mjs records it, and a browser test
// checks that the module's own first frame is the same, pixel for pixel, so it replaces this one
// unseen). Drawn again if the window changes before the module starts; never once it has started.
let moduleStarted = false, splashDefined = false;
function drawSplashFrame() {
  if (moduleStarted || !SPLASH_FRAME.count) return;
  if (!splashDefined) {
    for (const [id, url] of SPLASH_FRAME.images) defineImage(id, url);
    for (const [id, t] of SPLASH_FRAME.texts) defineText(id, { ...t });
    splashDefined = true;
  }
  const buf = Float64Array.from(SPLASH_FRAME.commands), n = SPLASH_FRAME.count;
  const frames = stats.frames, held = stats.held, first = !stats.firstCompleteFrameAt;
  drawFrame(buf, n);
  if (stats.held === held && (view.x0 > 0 || view.y0 > 0)) {
    // The margins carry the stage's edges reduced once its pictures have stayed put for a frame
    // (js/stage.js), as they have by the module's first frame: this second pass draws that, and the
    // first complete frame is this one.
    if (first) stats.firstCompleteFrameAt = 0;
    drawFrame(buf, n);
  }
  stats.frames = frames;  // stats.frames counts the module's frames
  // A redraw after a resize waits for rasters at the new size (js/draw.js holds the frame).
  if (stats.held !== held) requestAnimationFrame(drawSplashFrame);
}
// The module's glue (velmora.js) runs once that frame is drawn: evaluating it, instantiating the
// module and building the splash are some 50 ms of the main thread, which would otherwise come
// before it. Its file and the module's are fetched and compiled meanwhile (index.html, js/wasm.js).
// A splash picture that hangs holds the game up for a second at most.
const GLUE_LATEST_MS = 1000;
let glueAdded = false;
function loadGlue() {
  if (glueAdded) return;
  glueAdded = true;
  const s = document.createElement('script');
  s.src = 'velmora.js';
  document.body.appendChild(s);
}
if (firstPicturesReady) {
  Promise.all([firstPicturesReady, fontsReady]).then(() => {
    drawSplashFrame();
    window.addEventListener('resize', drawSplashFrame);
  }).finally(loadGlue);
  setTimeout(loadGlue, GLUE_LATEST_MS);
} else {
  loadGlue();
}

// The frame loop: the module advances its clock to the time of the frame and draws.
let afterFirstComplete = false, audioPrepared = false, framesSinceAhead = 0;
const PREFETCH_PER_FRAME = 16;
const IDLE_FRAME_MS = 8;  // a frame whose own work took less leaves room for work ahead
// On a busy device no frame may take under IDLE_FRAME_MS: the module's work ahead then still gets
// a frame in this many, so its screens are built ahead anyway.
const AHEAD_AT_LEAST_EVERY = 30;
function loop() {
  if (stopped) return;
  requestAnimationFrame(loop);
  call(() => {
    const a = performance.now();
    const t = now();
    mod._vel_frame(t, gapSkipped() ? 1 : 0);
    clearGap();
    // What the first screen does not need waits for its first complete frame: the service worker
    // (which fetches the whole site for offline play) and the other pictures, a few a frame so
    // that starting some 250 fetches does not hold up one frame by a tenth of a second.
    if (stats.firstCompleteFrameAt) {
      if (!afterFirstComplete) registerServiceWorker(buildVersion);
      afterFirstComplete = true;
      if (pictureUrls.length) prefetchPictures(pictureUrls.splice(0, PREFETCH_PER_FRAME));
      // Then, while the splash still shows, the sound's context (js/audio.js); after it a frame
      // with time to spare does one piece of the module's work ahead (the screens a tap may open,
      // built before the tap), or when it has none, decodes the next fetched picture
      // (js/pictures.js; the open machine's first) and rasterises one of the open machine's
      // pictures ahead (js/draw.js).
      else if (!audioPrepared) audioPrepared = prepareAudio() || true;
      else if (performance.now() - a < IDLE_FRAME_MS || ++framesSinceAhead >= AHEAD_AT_LEAST_EVERY) {
        framesSinceAhead = 0;
        if (!mod._vel_idle(now())) {
          decodeAhead(openFamily());
          prepareAhead();
        }
      }
    }
    stats.lastUpdateMs = performance.now() - a - stats.lastDrawMs;
  });
}

// The Emscripten module's settings; the glue (velmora.js) reads this object when it loads.
const moduleSettings = {
  canvas,
  preRun: [() => {
    moduleSettings.addRunDependency('velmora-manifest');
    assetsReady.then(() => moduleSettings.removeRunDependency('velmora-manifest'));
    // The bundled font before the first frame: texts are measured and rasterised once, in it.
    moduleSettings.addRunDependency('velmora-font');
    fontsReady.then(() => moduleSettings.removeRunDependency('velmora-font'));
    // One tab plays (tabs.js): the game starts once this tab has the game; when another tab takes
    // it over, this one stops where it is.
    moduleSettings.addRunDependency('velmora-tab');
    claimTab(() => {
      setStopped(true);
      stopAllSounds();
    }).then(() => moduleSettings.removeRunDependency('velmora-tab'));
  }],
  // The module compiled while it downloaded (js/wasm.js). The glue's own result holder: {}.
  instantiateWasm(imports, receive) {
    instantiateModule(imports, (instance, module) => receive(instance, module),
      (e) => fatal('The game could not start: ' + (e && e.message ? e.message : e)));
    return {};
  },
  print: (t) => console.log(t),
  printErr: (t) => console.warn(t),
  onAbort: (what) => fatal('The game could not start: ' + what),
};
window.Module = moduleSettings;

// What the module calls.
window.VelmoraHost = {
  start(module) {
    moduleStarted = true;
    window.removeEventListener('resize', drawSplashFrame);
    attach(module);
    stats.startedAt = startClock();
    resize();
    // The first frame as soon as the module's start has returned, not at the next animation frame.
    Promise.resolve().then(loop);
  },
  now,
  drawFrame,
  prepareFrame,
  defineImage,
  defineText,
  dropText,
  measureText,
  playSound, stopSound, stopAllSounds, setVolume,
  storeGet, storeSet,
  postForm, openBrowser,
  showWebView, disposeWebView,
  showDialog,
  notificationsSupported, registerNotifications, scheduleNotification, cancelNotification, cancelAllNotifications,
  keepAwake, terminate, fatal, debugLine,
  ads: {
    initialize: adsInitialize, loadInterstitial, showInterstitial, loadRewardedVideo,
    videoReady, showRewardedVideo, showBanner, destroyBanner, setBannerVisible, deviceId, setPromotion,
  },
  stats,
};

/* global VELMORA_TEST_BUILD */
if (VELMORA_TEST_BUILD) installTestHook();
