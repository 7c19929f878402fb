// The page's settings: the house-ad timings, and whether to use the service worker (?sw=0: none).
// Only the test build (VELMORA_TEST_BUILD, set by the bundler) lets the page's address change the ad
// timings; the shipped page always uses the defaults.
/* global VELMORA_TEST_BUILD */
const query = new URLSearchParams(location.search);

function numberSetting(name, fallback) {
  if (!VELMORA_TEST_BUILD) return fallback;
  const v = Number(query.get(name));
  return query.has(name) && Number.isFinite(v) && v >= 0 ? v : fallback;
}

export const settings = {
  adLoadMs: numberSetting('adLoadMs', 400),          // time a load request takes to make an ad ready
  adVideoSeconds: numberSetting('adVideoSeconds', 15), // rewarded-video countdown
  bannerHeight: numberSetting('bannerHeight', 0),    // CSS pixels; 0: the network's smart size
  serviceWorker: query.get('sw') !== '0',
};
