// The runtime's clock: the page's, but a gap of more than a second moves it on by one frame only.
// A hidden tab gets no frames and a laptop sleeps: the game then resumes where it was instead of
// firing every missed timer at once, and the frame that follows tells the module to set the device's
// date again.
const MAX_GAP_MS = 1000;
// The clock reads 0 until it is started, and at its first reading after the start: what the module
// sets up before its first frame (the splash's animations) starts at 0, and that frame shows it at
// its start whatever the set-up took, the same frame the page drew ahead of the module (js/main.js).
let lastReal = 0, clock = 0, started = false, firstReading = false;
let skipped = false;  // a gap was skipped since the last frame

// Starts the clock at 0; returns the page's time of the start.
export function startClock() {
  started = firstReading = true;
  return performance.now();
}

export function now() {
  if (!started) return 0;
  const real = performance.now();
  if (firstReading) {
    firstReading = false;
    lastReal = real;
    return clock;
  }
  let dt = real - lastReal;
  lastReal = real;
  if (dt > MAX_GAP_MS) { dt = 1000 / 60; skipped = true; }
  if (dt > 0) clock += dt;
  return clock;
}

export function gapSkipped() { return skipped; }
export function clearGap() { skipped = false; }
