// Every lobby tile opens its own machine in the browser, each with its own look, and plays a spin;
// the bonus wheel turns and pays through its prize pop-up. The machines come from the catalogue, and
// the record starts at level 27, or at the catalogue's highest unlock level if that is higher, so
// every machine is unlocked. The wheel test queues its draws with ?rules= (draw order:
// engine/reels/MachineDefinition.h), as tests/game/scenario/wheelWon.vscript does on Machine Two.
import { assert, assertEq, catalogue, element, gameAddress, tap, waitElement, waitReady } from './lib.mjs';

// [lobby tile, screen] of every machine in the catalogue.
const MACHINES = catalogue().map((m) => [m.lobbyTile, m.screen]);
const LEVEL = Math.max(27, ...catalogue().map((m) => m.unlockLevel));

// Machine Ten at bet 3: oddRandom 2 (the wheel band, reel 3 only), oddWinRandom 10 (forced); the
// free draws of reels 1 and 2 (range 5, stop = floor(10 r + 0.5) / 2) are 0.4: stop 2, cherry;
// reel 3's free draw (0.5) is replaced by stop 5, the wheel. Two cherries pay 2 x 3, then the
// wheel's draw 0.7083 rests on segment 8: 240 degrees, 40 x 3.
const WHEEL_RULES = [0.02, 0.1, 0.4, 0.4, 0.5, 0.7083];

async function openLobby(page, url, query = {}) {
  await page.addInitScript((levelNumber) => {
    if (!sessionStorage.getItem('velmoraCatalogue')) {
      localStorage.setItem('velmora/record/myScoresObject',
        JSON.stringify({ balance: 500000, levelNumber, diamond: 0, totalOpen: 1, soundStatus: 'on', ratedStatus: 'rated' }));
      sessionStorage.setItem('velmoraCatalogue', '1');
    }
  }, LEVEL);
  await page.goto(gameAddress(url, query));
  await waitReady(page, { complete: true });
  await waitElement(page, 'lobby', (e) => e.visible, { timeout: 8000 });
}

const record = (page) => page.evaluate(() => window.velmoraTest.record());

export const tests = [
  ...MACHINES.map(([tile, screen]) => ({
    name: `lobby tile game${tile} opens ${screen} and spins`,
    async run({ page, url, shot }) {
      await openLobby(page, url);
      assertEq((await element(page, `lobby.iconHolder.lockedOrUnlocked${tile}`)).frame, 2, 'tile unlocked');
      await tap(page, `lobby.iconHolder.game${tile}`);
      const s = await waitElement(page, screen, (e) => e.visible, { timeout: 3000 });
      assertEq(s.name, screen, 'the machine of the tile');
      assertEq((await element(page, `${screen}.creditText`)).text, '500,000', 'balance shown');
      await page.waitForTimeout(300);
      await shot(`catalogue-${screen}`);
      await tap(page, `${screen}.buttonCont.spinBtn`);
      await waitElement(page, `${screen}.buttonCont.spinBtn`, (e) => !e.input, { timeout: 2000 });
      const r = await record(page);
      assertEq(r.balance, 500000 - 3, 'the bet is taken');
      // The spin and its count end within 6 s (fast spin and nudges included), or the wheel starts.
      await waitElement(page, `${screen}.buttonCont.spinBtn`, (e) => e.input, { timeout: 8000 })
        .catch(async () => assert((await element(page, `${screen}.wheelLight`)).visible, 'controls back or the wheel'));
      await shot(`catalogue-${screen}-spun`);
    },
  })),
  {
    name: 'the bonus wheel turns, shows its prize and pays it on collect',
    async run({ page, url, shot }) {
      // The first draw of the run picks the ad profile.
      await openLobby(page, url, { rules: ['0.3', ...WHEEL_RULES].join(',') });
      await tap(page, 'lobby.iconHolder.game10');
      await waitElement(page, 'gameTen', (e) => e.visible, { timeout: 3000 });
      await tap(page, 'gameTen.buttonCont.spinBtn');
      await waitElement(page, 'gameTen.winText', (e) => e.text === '6', { timeout: 8000 });
      assertEq((await record(page)).balance, 500000 - 3 + 6, 'the cherry pair is paid before the wheel');
      await waitElement(page, 'gameTen.wheelLight', (e) => e.visible, { timeout: 8000 });
      assertEq((await element(page, 'gameTen.buttonCont.spinBtn')).input, false, 'controls locked while the wheel turns');
      await page.waitForTimeout(2500);
      await shot('catalogue-wheel-turning');
      const pop = await waitElement(page, 'gameTen.spinWheelPopUp', (e) => e.visible, { timeout: 8000 });
      assert(pop, 'the prize pop-up');
      assertEq((await element(page, 'gameTen.wheel')).rotation, 5 * 360 + 240, 'the wheel rests on segment 8');
      await waitElement(page, 'gameTen.spinWheelPopUp.wheelBonus', (e) => e.text === '120' && !e.tweening, { timeout: 3000 });
      await page.waitForTimeout(1200);
      await shot('catalogue-wheel-prize');
      const before = (await record(page)).balance;
      await tap(page, 'gameTen.spinWheelPopUp.collectBtn');
      await waitElement(page, 'gameTen.buttonCont.spinBtn', (e) => e.input, { timeout: 3000 });
      assertEq((await record(page)).balance, before + 120, 'the prize is credited');
      assertEq((await record(page)).balance, 500000 - 3 + 6 + 120, 'the balance after the wheel');
      assertEq(await element(page, 'gameTen.spinWheelPopUp'), null, 'the pop-up is gone');
    },
  },
];
