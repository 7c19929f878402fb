// Every lobby tile opens its own machine in the browser, each with its own look, and plays a spin;
// the bonus wheel turns and pays through its prize pop-up. The record starts at level 27, so every
// machine is unlocked. With seed 43 the first spin on Machine Ten lands the wheel symbol on reel 3
// (velmora-script --seed 43 shows the same spin headless).
import { assert, assertEq, element, tap, waitElement, waitReady } from './lib.mjs';

const MACHINES = [
  // [lobby tile, screen, name on its plate]
  [2, 'gameFive'], [3, 'gameOne'], [1, 'gameTwo'], [10, 'gameTen'], [8, 'gameSeven'],
  [7, 'gameNine'], [4, 'gameSix'], [5, 'gameThree'], [6, 'gameFour'], [9, 'gameEight'],
];

async function openLobby(page, url, seed = '7') {
  await page.addInitScript(() => {
    if (!sessionStorage.getItem('velmoraCatalogue')) {
      localStorage.setItem('velmora/record/myScoresObject',
        JSON.stringify({ balance: 500000, levelNumber: 27, diamond: 0, totalOpen: 1, soundStatus: 'on' }));
      sessionStorage.setItem('velmoraCatalogue', '1');
    }
  });
  await page.goto(`${url}?seed=${seed}&sw=0`);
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
      await openLobby(page, url, '43');
      await tap(page, 'lobby.iconHolder.game10');
      await waitElement(page, 'gameTen', (e) => e.visible, { timeout: 3000 });
      await tap(page, 'gameTen.buttonCont.spinBtn');
      await waitElement(page, 'gameTen.wheelLight', (e) => e.visible, { timeout: 8000 });
      await page.waitForTimeout(2500);
      await shot('catalogue-wheel-turning');
      const pop = await waitElement(page, 'gameTen.spinWheelPopUp', (e) => e.visible, { timeout: 8000 });
      assert(pop, 'the prize pop-up');
      const bonus = await waitElement(page, 'gameTen.spinWheelPopUp.wheelBonus', (e) => e.text !== '0' && !e.tweening, { timeout: 3000 });
      await page.waitForTimeout(1200);
      await shot('catalogue-wheel-prize');
      const prize = Number((await element(page, 'gameTen.spinWheelPopUp.wheelBonus')).text.replace(/,/g, ''));
      assert(prize > 0 && prize % 3 === 0, `a prize of a multiple of the bet (${bonus.text} -> ${prize})`);
      const before = (await record(page)).balance;
      await tap(page, 'gameTen.spinWheelPopUp.collectBtn');
      await waitElement(page, 'gameTen.buttonCont.spinBtn', (e) => e.input, { timeout: 3000 });
      assertEq((await record(page)).balance, before + prize, 'the prize is credited');
      assertEq(await element(page, 'gameTen.spinWheelPopUp'), null, 'the pop-up is gone');
    },
  },
];
