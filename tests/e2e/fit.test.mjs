// The stage keeps its proportions in every window: scaled uniformly to the largest size that fits,
// centred, the margins carrying the screen's edges, input following the same mapping; a window taller
// than wide shows the "turn your phone" screen until it is turned. Screenshots at each size.
import { assert, assertEq, element, gameAddress, near, tap, waitElement, waitReady } from './lib.mjs';

const SIZES = [[1280, 720, 1], [844, 390, 3], [2560, 1080, 1], [390, 844, 3]];
const BIG = 999999999999999;

async function openLobby(page, url) {
  await page.addInitScript((balance) => {
    if (!sessionStorage.getItem('velmoraFit')) {
      localStorage.setItem('velmora/record/myScoresObject',
        JSON.stringify({ balance, levelNumber: 27, diamond: 0, totalOpen: 1, soundStatus: 'on', ratedStatus: 'rated' }));
      sessionStorage.setItem('velmoraFit', '1');
    }
  }, BIG);
  await page.goto(gameAddress(url));
  await waitReady(page, { complete: true });
  await waitElement(page, 'lobby', (e) => e.visible, { timeout: 8000 });
}

// The stage's rectangle in client pixels, from the test hook's mapping.
const stageRect = (page) => page.evaluate(() => {
  const a = window.velmoraTest.stageToClient(0, 0), b = window.velmoraTest.stageToClient(1708, 960);
  return { left: a.x, top: a.y, width: b.x - a.x, height: b.y - a.y };
});
// Canvas pixels at client coordinates, read from one frame.
const clientPixels = (page, points) => page.evaluate((pts) => {
  const c = document.getElementById('stage');
  const k = c.width / c.getBoundingClientRect().width, g = c.getContext('2d');
  return pts.map(([cx, cy]) => [...g.getImageData(Math.floor(cx * k), Math.floor(cy * k), 1, 1).data]);
}, points);
const close = (p, q) => p.slice(0, 3).every((v, i) => Math.abs(v - q[i]) <= 6);

// The drawn shape of an element: its stage box through the mapping, in client pixels.
async function clientBox(page, p) {
  const e = await element(page, p);
  const [a, b] = await page.evaluate(([l, t, r, bt]) =>
    [window.velmoraTest.stageToClient(l, t), window.velmoraTest.stageToClient(r, bt)], [e.left, e.top, e.right, e.bottom]);
  return { e, w: b.x - a.x, h: b.y - a.y };
}

async function checkMachine(page, shot, tag) {
  await tap(page, 'lobby.iconHolder.game2', { touch: true });
  await waitElement(page, 'gameFive', (e) => e.visible, { timeout: 3000 });
  assertEq((await element(page, 'gameFive.creditText')).text, '999,999,999,999,999', 'the whole balance in the credit box');
  const spin = await clientBox(page, 'gameFive.buttonCont.spinBtn');
  assert(near(spin.w / spin.h, spin.e.width / spin.e.height, 0.01), `the spin button keeps its shape (${spin.w} x ${spin.h})`);
  await page.waitForTimeout(300);
  await shot(`fit-machine-${tag}`);
  // A tap at the button's centre hits it: the spin starts and locks the controls.
  await tap(page, 'gameFive.buttonCont.spinBtn', { touch: true });
  await waitElement(page, 'gameFive.buttonCont.spinBtn', (e) => !e.input, { timeout: 2000 });
  await shot(`fit-machine-${tag}-locked`);  // the play controls in grey while the reels turn
  const r = await page.evaluate(() => window.velmoraTest.record());
  assertEq(r.balance, BIG - 3, 'the bet is taken');
}

export const tests = SIZES.map(([w, h, dpr]) => ({
  name: `at ${w}x${h}@${dpr} the stage keeps its proportions and taps hit their buttons`,
  context: { viewport: { width: w, height: h }, deviceScaleFactor: dpr, isMobile: dpr > 1, hasTouch: true },
  async run({ page, url, shot }) {
    const tag = `${w}x${h}`;
    await openLobby(page, url);
    const size = await page.evaluate(() => [document.getElementById('stage').width, document.getElementById('stage').height]);
    assertEq(size, [w * dpr, h * dpr], 'the backing store is the window at the pixel ratio');
    const s = await stageRect(page);
    const k = Math.min(w / 1708, h / 960);
    assert(near(s.width, 1708 * k, 1) && near(s.height, 960 * k, 1), `largest uniform fit (${JSON.stringify(s)})`);
    assert(near(s.left, (w - s.width) / 2, 1) && near(s.top, (h - s.height) / 2, 1), 'centred');
    // The margins carry the stage's edge: the pixel at the window's edge is the stage's edge pixel,
    // on most of seven lines across it (a rising glow passing the edge is not carried on).
    const lines = [0.1, 0.25, 0.4, 0.5, 0.6, 0.75, 0.9];
    await page.waitForTimeout(500);  // the lobby settled in
    if (s.left > 2 || s.top > 2) {
      const pairs = lines.map((f) => (s.left > 2
        ? [[0.5, s.top + s.height * f], [s.left + 0.5, s.top + s.height * f]]
        : [[s.left + s.width * f, 0.5], [s.left + s.width * f, s.top + 0.5]]));
      const px = await clientPixels(page, pairs.flat());
      const same = lines.filter((_, i) => close(px[2 * i], px[2 * i + 1])).length;
      assert(same >= 5, `the margins extend the stage's edge (${same} of ${lines.length} lines: ${JSON.stringify(px)})`);
    }
    const portrait = h > w;
    assertEq((await page.evaluate(() => window.velmoraTest.portrait())).shown, portrait, 'turn-your-phone screen');
    await page.waitForTimeout(300);
    await shot(`fit-lobby-${tag}`);
    if (portrait) {
      // The card takes the tap (and asks for full screen); the lobby stays, then play goes on once turned.
      await tap(page, 'lobby.iconHolder.game2', { touch: true });
      await page.waitForTimeout(200);
      assertEq((await page.evaluate(() => window.velmoraTest.portrait())).asked, true, 'the first tap asked for landscape');
      assertEq(await element(page, 'gameFive'), null, 'no machine opened under the card');
      await page.setViewportSize({ width: h, height: w });
      await page.waitForFunction(() => !window.velmoraTest.portrait().shown);
    }
    await checkMachine(page, shot, portrait ? `${tag}-turned` : tag);
  },
}));
