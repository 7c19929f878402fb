// A machine added to the catalogue plays in the browser like the others: the test build carries the
// synthetic machine of machines/synthetic/ (Machine Ten's rules with its own pays, J = 5, Ten's
// pictures, level 30). Its tile stands on the lobby's second page; it opens, a spin pays its own
// two-jackpot line (6 x 5 x 5 x bet 3 = 450), and its pay chart opens.
import { assert, assertEq, closeCelebration, element, gameAddress, tap, waitElement, waitReady } from './lib.mjs';

// The first draw picks the ad profile; then oddRandom and oddWinRandom 50 (a free spin); free draws
// (range 5, stop = floor(10 r + 0.5) / 2): 0 and 0 rest on the jackpot, 0.2 on stop 1, the 1bar.
const TWO_JACKPOTS_AND_A_BAR = [0.3, 0.5, 0.5, 0, 0, 0.2];

export const tests = [
  {
    name: 'the added machine: second lobby page, its screen, a spin on its own pays, its pay chart',
    async run({ page, url, shot }) {
      await page.addInitScript(() => {
        if (sessionStorage.getItem('velmoraAdded')) return;
        localStorage.setItem('velmora/record/myScoresObject',
          JSON.stringify({ balance: 5000, levelNumber: 30, diamond: 0, totalOpen: 1, soundStatus: 'on', ratedStatus: 'rated' }));
        sessionStorage.setItem('velmoraAdded', '1');
      });
      await page.goto(gameAddress(url, { rules: TWO_JACKPOTS_AND_A_BAR.join(',') }));
      await waitReady(page, { complete: true });
      await waitElement(page, 'lobby', (e) => e.visible, { timeout: 8000 });
      assertEq((await element(page, 'lobby.pagePrev')).visible, false, 'no page before the first');
      assertEq((await element(page, 'lobby.iconHolder.game11')).visible, false, 'the eleventh tile waits on page 2');
      await tap(page, 'lobby.pageNext');
      await waitElement(page, 'lobby.iconHolder.game11', (e) => e.visible);
      assertEq((await element(page, 'lobby.iconHolder.lockedOrUnlocked11')).frame, 2, 'open at level 30');
      assertEq((await element(page, 'lobby.iconHolder.game2')).visible, false, 'the first page is turned away');
      assertEq((await element(page, 'lobby.pageNext')).visible, false, 'no page after the last');
      await page.waitForTimeout(300);
      await shot('added-machine-lobby-page-2');

      await tap(page, 'lobby.iconHolder.game11');
      await waitElement(page, 'gameEleven', (e) => e.visible, { timeout: 5000 });
      await page.waitForTimeout(300);
      await tap(page, 'gameEleven.buttonCont.spinBtn');
      await waitElement(page, 'gameEleven.winText', (e) => e.text === '450', { timeout: 12000 });
      await waitElement(page, 'gameEleven.buttonCont.spinBtn', (e) => e.input, { timeout: 8000 });
      assertEq((await page.evaluate(() => window.velmoraTest.record())).balance, 5000 - 3 + 450, 'paid once');
      await shot('added-machine-spun');
      assert(await closeCelebration(page, 'gameEleven'), 'the 150 x win is celebrated');

      await tap(page, 'gameEleven.buttonCont.settingBtn');
      const chart = await waitElement(page, 'gameEleven.gameElevenPaychart', (e) => e.visible, { timeout: 3000 });
      assert(chart, 'its pay chart opens');
      await page.waitForTimeout(300);
      await shot('added-machine-paychart');
    },
  },
];
