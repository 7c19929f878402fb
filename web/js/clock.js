// The runtime's clock: the page's, but a gap of more than a second moves it on by one frame only.
// A hidden tab gets no frames and a laptop sleeps: the game then resumes where it was instead of
// firing every missed timer at once, and the frame that follows tells the module to set the device's
// date again.
const MAX_GAP_MS = 1000;
let lastReal = 0, clock = 0;
let skipped = false;  // a gap was skipped since the last frame

// Starts the clock at 0 now; returns the page's time of the start.
export function startClock() {
  lastReal = performance.now();
  return lastReal;
}

export function now() {
  const real = performance.now();
  let dt = real - lastReal;
  lastReal = real;
  if (dt > MAX_GAP_MS) { dt = 1000 / 60; skipped = true; }
  if (dt > 0) clock += dt;
  return clock;
}

export function gapSkipped() { return skipped; }
export function clearGap() { skipped = false; }
