// The "turn your phone" screen: while the window is taller than wide, a card in the game's style
// lies over the dimmed game and takes the taps meant for it. Its first tap asks for full screen and
// a landscape lock where the browser allows them; once the window is wider than tall it goes away
// and play carries on where it was.
import { debugLine } from './bridge.js';
import { overlays } from './stage.js';

let el = null;
let asked = false;

export function isPortrait() { return window.innerHeight > window.innerWidth; }

function build() {
  el = document.createElement('div');
  el.className = 'vel-portrait';
  el.innerHTML = `
    <div class="card">
      <svg class="phone" viewBox="0 0 120 120" aria-hidden="true">
        <path class="arrow" d="M26 30a44 44 0 0 1 64-6" />
        <path class="arrow-head" d="M84 12l8 13-15 2z" />
        <g class="body"><rect x="38" y="26" width="44" height="76" rx="8" /><circle cx="60" cy="93" r="3.5" /></g>
      </svg>
      <h1>Turn your phone</h1>
      <p>Velmora plays in landscape</p>
    </div>`;
  // The first tap: full screen and the landscape lock, each only where the browser grants it.
  el.addEventListener('pointerdown', (e) => {
    e.preventDefault();
    if (asked) return;
    asked = true;
    const root = document.documentElement;
    const full = root.requestFullscreen ? root.requestFullscreen({ navigationUI: 'hide' }) : Promise.reject(new Error('no full screen'));
    full.catch((err) => debugLine('full screen refused: ' + err.message))
      .then(() => (screen.orientation && screen.orientation.lock ? screen.orientation.lock('landscape') : Promise.reject(new Error('no lock'))))
      .catch((err) => debugLine('landscape lock refused: ' + err.message));
  });
  overlays.appendChild(el);
}

function update() {
  const want = isPortrait();
  if (want && !el) build();
  if (el) el.classList.toggle('hidden', !want);
}
window.addEventListener('resize', update);
window.addEventListener('orientationchange', update);
update();

// What the test hook reports.
export function portraitState() {
  return { shown: !!el && !el.classList.contains('hidden'), asked };
}
