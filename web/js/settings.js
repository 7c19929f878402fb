// The page's settings from its address: the house-ad timings, and whether to use the service worker.
const query = new URLSearchParams(location.search);

function numberSetting(name, fallback) {
  const v = Number(query.get(name));
  return query.has(name) && Number.isFinite(v) && v >= 0 ? v : fallback;
}

// A query parameter overrides each one.
export const settings = {
  adLoadMs: numberSetting('adLoadMs', 400),          // time a load request takes to make an ad ready
  adVideoSeconds: numberSetting('adVideoSeconds', 15), // rewarded-video countdown
  bannerHeight: numberSetting('bannerHeight', 90),   // design units
  serviceWorker: query.get('sw') !== '0',
};
