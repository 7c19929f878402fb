// What a player notices in the browser: the lobby's tiles shine, a locked tile says when it opens,
// and a level-up on a machine bursts and names the machine the level unlocks.
import { assert, assertEq, element, gameAddress, tap, waitElement, waitReady } from './lib.mjs';

async function openLobby(page, url, record) {
  await page.addInitScript((r) => {
    if (!sessionStorage.getItem('velmoraPolish')) {
      localStorage.setItem('velmora/record/myScoresObject', JSON.stringify(r));
      sessionStorage.setItem('velmoraPolish', '1');
    }
  }, record);
  await page.goto(gameAddress(url));
  await waitReady(page, { complete: true });
  await waitElement(page, 'lobby', (e) => e.visible, { timeout: 8000 });
}

export const tests = [
  {
    name: 'the lobby tiles shine, a locked tile gives its level, a level-up bursts and names its machine',
    context: { viewport: { width: 844, height: 390 }, deviceScaleFactor: 3, isMobile: true, hasTouch: true },
    async run({ page, url, shot }) {
      // Level 2 with the diamonds of its requirement: the machine opens on a level-up to 3 (Ruby Classic).
      await openLobby(page, url, { balance: 5000, levelNumber: 2, diamond: 100, totalOpen: 1, soundStatus: 'on' });
      const sheen = 'lobby.iconHolder.tileGlazes.glaze2.glazeInside';
      const x0 = (await element(page, sheen)).x;
      await page.waitForTimeout(400);
      assert((await element(page, sheen)).x > x0, 'the sheen sweeps over the tiles');
      await tap(page, 'lobby.iconHolder.game1', { touch: true });  // Machine Two: level 6
      await waitElement(page, 'lobby.lockHint', (e) => e.visible);
      assertEq((await element(page, 'lobby.lockHint.lockHintText')).text, 'Unlocks at level 6', 'the hint');
      await shot('polish-locked-tile');
      await tap(page, 'lobby.iconHolder.game2', { touch: true });
      await waitElement(page, 'gameFive.levelUpMsg', (e) => e.visible, { timeout: 3000 });
      assertEq((await element(page, 'gameFive.levelNumberDisplay')).text, '3', 'the record\'s level at once');
      const line = await element(page, 'gameFive.levelUpMsg.unlockText');
      assert(line.visible && line.text === 'Unlocks Ruby Classic!', `unlock line: ${JSON.stringify(line)}`);
      await waitElement(page, 'gameFive.levelUpMsg.iconburst', (e) => e.children > 100);
      await page.waitForTimeout(250);
      await shot('polish-level-up');
    },
  },
];
