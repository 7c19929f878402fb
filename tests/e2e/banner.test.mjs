// The banner has a band of its own: at the four window shapes below, every control of every
// machine of the catalogue lies outside the banner's rectangle, and a real press on each one's lower
// edge lands on it. The record starts at level 27, or at the catalogue's highest unlock level if
// that is higher, so every machine is unlocked.
import { assert, assertEq, catalogue, gameAddress, tap, waitElement, waitReady } from './lib.mjs';

// [lobby tile, screen] of every machine, in unlock order.
const MACHINES = [...catalogue()].sort((a, b) => a.unlockLevel - b.unlockLevel).map((m) => [m.lobbyTile, m.screen]);
const LEVEL = Math.max(27, ...catalogue().map((m) => m.unlockLevel));
const SHAPES = [
  { width: 1280, height: 720, dpr: 1 },
  { width: 844, height: 390, dpr: 3 },
  { width: 1024, height: 768, dpr: 2 },
  { width: 2560, height: 1080, dpr: 1 },
];

async function openLobby(page, url) {
  await page.addInitScript((levelNumber) => {
    if (!sessionStorage.getItem('velmoraBanner')) {
      localStorage.setItem('velmora/record/myScoresObject',
        JSON.stringify({ balance: 500000, levelNumber, diamond: 0, totalOpen: 1, soundStatus: 'on', ratedStatus: 'rated' }));
      sessionStorage.setItem('velmoraBanner', '1');
    }
  }, LEVEL);
  await page.goto(gameAddress(url));
  await waitReady(page, { complete: true });
  await waitElement(page, 'lobby', (e) => e.visible, { timeout: 8000 });
}

const hook = (page, fn, arg) => page.evaluate(fn, arg);

// The page at another window shape, once the stage has been fitted to it.
async function resizeTo(page, width, height) {
  await page.setViewportSize({ width, height });
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
}

// Checks the open machine at the window's current shape; returns how many controls it pressed.
async function checkMachine(page, screen, { width, height }, lobbyStage, log, shot) {
  const band = await hook(page, () => window.velmoraTest.bannerRect());
  assert(band, `${screen} ${width}x${height}: the banner has its band`);
  // Its place (opening a machine asks for the pending interstitial, and with none loaded the banner
  // stays hidden until something shows it again; its band stays).
  const box = await hook(page, () => {
    const s = document.querySelector('.vel-banner').style;
    return { x: parseFloat(s.left), y: parseFloat(s.top), width: parseFloat(s.width), height: parseFloat(s.height) };
  });
  const at = `${screen} ${width}x${height}`;
  assert(Math.abs(box.x) < 1 && Math.abs(box.width - width) < 1 && Math.abs(box.y + box.height - height) < 1,
    `${at}: banner is a full-width strip at the bottom: ${JSON.stringify(box)}`);
  assert(Math.abs(box.y - band.top) < 1, `${at}: banner in its band (${box.y} vs ${band.top})`);
  // The stage keeps its proportions and lies wholly above the band.
  const a = await hook(page, () => window.velmoraTest.stageToClient(0, 0));
  const b = await hook(page, () => window.velmoraTest.stageToClient(1708, 960));
  assert(Math.abs((b.x - a.x) / (b.y - a.y) - 1708 / 960) < 0.01, `${at}: stage proportions ${JSON.stringify([a, b])}`);
  assert(b.y <= band.top + 0.5, `${at}: stage bottom ${b.y} above the band at ${band.top}`);
  if (screen === 'gameFive') {
    log(`${width}x${height}: band ${band.height} px; stage ${Math.round(b.x - a.x)}x${Math.round(b.y - a.y)} at ${Math.round(a.x)},${Math.round(a.y)}`);
    // Where the letterbox below the centred stage holds the band, the stage stays as in the lobby.
    if (lobbyStage && height - lobbyStage.y >= band.height) assert(Math.abs(b.y - lobbyStage.y) < 1, 'stage kept in the letterbox case');
    await shot(`banner-${width}x${height}`);
  }
  const controls = await hook(page, (p) => window.velmoraTest.controls(p), screen);
  assert(controls.length >= 6, `${at}: its controls are listed (${controls.length})`);
  let pressed = 0;
  for (const c of controls) {
    const onStage = c.clientRight > a.x && c.clientLeft < b.x && c.clientBottom > a.y && c.clientTop < b.y;
    if (!onStage) continue;
    assert(c.clientBottom <= band.top + 0.5, `${at}: ${c.path} (bottom ${c.clientBottom}) under the banner at ${band.top}`);
    // A real press just inside the lower edge, released away from every control (no click).
    const x = (Math.max(c.clientLeft, a.x) + Math.min(c.clientRight, b.x)) / 2, y = Math.min(c.clientBottom, b.y) - 2;
    await page.mouse.move(x, y);
    await page.mouse.down();
    const hit = await hook(page, () => window.velmoraTest.lastPress());
    await page.mouse.move(1, 1);
    await page.mouse.up();
    assert(hit === c.path || hit.startsWith(c.path + '.'), `${at}: a press at the lower edge of ${c.path} reached ${hit || 'nothing'}`);
    pressed++;
  }
  return pressed;
}

// The shapes of a higher pixel ratio at their own ratio on one machine; every machine at every shape
// in one visit each (the window resized under the open machine, at a pixel ratio of 1).
export const tests = [
  ...SHAPES.filter((s) => s.dpr !== 1).map((shape) => ({
    name: `${shape.width}x${shape.height} (${shape.dpr}x): Machine Five's controls are clear of the banner and a press on each lower edge reaches it`,
    context: { viewport: { width: shape.width, height: shape.height }, deviceScaleFactor: shape.dpr },
    async run({ page, url, log, shot }) {
      await openLobby(page, url);
      const lobbyStage = await hook(page, () => window.velmoraTest.stageToClient(1708, 960));
      await tap(page, 'lobby.iconHolder.game2');
      await waitElement(page, 'gameFive.buttonCont.spinBtn', (e) => e.input, { timeout: 4000 });
      log(`${await checkMachine(page, 'gameFive', shape, lobbyStage, log, shot)} controls pressed`);
    },
  })),
  // Half the machines a test, so the two halves run side by side.
  ...[MACHINES.slice(0, Math.ceil(MACHINES.length / 2)), MACHINES.slice(Math.ceil(MACHINES.length / 2))].map((machines) => ({
    name: `every control of ${machines.map(([, s]) => s).join(', ')} is clear of the banner at four window shapes, and a press on each lower edge reaches it`,
    context: { viewport: { width: 1280, height: 720 } },
    timeoutMs: 240000,
    async run({ page, url, log, shot }) {
      await openLobby(page, url);
      assertEq(await hook(page, () => window.velmoraTest.bannerRect()), null, 'no banner band in the lobby');
      let pressed = 0;
      for (const [tile, screen] of machines) {
        await tap(page, `lobby.iconHolder.game${tile}`);
        await waitElement(page, `${screen}.lobbyBtn`, (e) => e.visible && e.input, { timeout: 4000 });
        await waitElement(page, `${screen}.buttonCont.spinBtn`, (e) => e.input, { timeout: 4000 });
        for (const shape of SHAPES) {
          await resizeTo(page, shape.width, shape.height);
          pressed += await checkMachine(page, screen, shape, null, log, screen === 'gameFive' ? shot : async () => {});
        }
        await resizeTo(page, 1280, 720);
        await tap(page, `${screen}.lobbyBtn`);
        await waitElement(page, 'lobby', (e) => e.visible, { timeout: 8000 });
      }
      log(`${pressed} controls pressed at their lower edge`);
    },
  })),
];
