// A new player's first session in the browser, as in tests/game/scenario/firstSession.vscript:
// splash, lobby, Machine Five, a three-jackpot win and its count, a level-up with its reward, the
// stored record, and the same record after a reload. The page's ?rules= queues every draw of the
// rules' source that the session makes, in order (draw order: engine/reels/MachineDefinition.h):
// per spin oddRandom, oddWinRandom, then one free draw per reel (Machine Five: range 9,
// stop = floor(18 r + 0.5) / 2; no wheel draw, reel 3 never rests on stop 8).
import { assert, assertEq, closeCelebration, element, gameAddress, statusIs, tap, waitElement, waitReady } from './lib.mjs';

const RULES = [
  // Bet 1000: forced (oddWinRandom 10 < 15) in the three-jackpot band (oddRandom 5); the free
  // draws are replaced by the band's stop 0 on every reel: 150 x 1000.
  0.05, 0.1, 0.5, 0.5, 0.5,
  // Max bet (50000): forced (10) in the three-2bar band (oddRandom 50): 8 x 50000.
  0.5, 0.1, 0.5, 0.5, 0.5,
  // Four max-bet losses: not forced (50); free stops 1, 2, 3 (red7, 1bar, high3) pay nothing.
  0.5, 0.5, 0.11, 0.22, 0.33,
  0.5, 0.5, 0.11, 0.22, 0.33,
  0.5, 0.5, 0.11, 0.22, 0.33,
  0.5, 0.5, 0.11, 0.22, 0.33,
];

// Opens the game with no service worker and a fixed seed for any draw beyond the queued ones.
async function open(page, url, query = {}) {
  await page.goto(gameAddress(url, query));
  await waitReady(page, { complete: true });
}

const record = (page) => page.evaluate(() => window.velmoraTest.record());

// Waits until the machine's play controls take input again (the spin and its count are over).
async function spinOver(page, timeout = 12000) {
  await waitElement(page, 'gameFive.buttonCont.spinBtn', (e) => e.input, { timeout });
}

// Presses a control that starts a spin and waits until the spin has begun.
async function startSpin(page, path) {
  await tap(page, path);
  await waitElement(page, 'gameFive.buttonCont.spinBtn', (e) => !e.input, { timeout: 2000 });
}

export const tests = [
  {
    name: 'first session: lobby, Machine Five, a jackpot win, a level-up, kept after a reload',
    async run({ page, url, shot }) {
      // The first draw of the run picks the ad profile.
      await open(page, url, { rules: ['0.3', ...RULES].join(',') });
      // The splash, then the lobby four seconds later.
      assert(await element(page, 'splashScreen'), 'the splash shows at start');
      await page.waitForTimeout(1500);
      await shot('firstSession-splash');
      await waitElement(page, 'lobby', (e) => e.visible, { timeout: 8000 });
      assertEq((await element(page, 'lobby.totalCredits')).text, '5,000', 'lobby credits');
      assertEq((await element(page, 'lobby.levelNumberDisplay')).text, '1', 'lobby level');
      assertEq((await element(page, 'lobby.iconHolder.lockedOrUnlocked2')).frame, 2, 'Machine Five unlocked');
      assertEq((await element(page, 'lobby.iconHolder.lockedOrUnlocked3')).frame, 1, 'Machine One locked');
      const first = await record(page);
      assertEq([first.balance, first.diamond, first.levelNumber, first.totalOpen], [5000, 0, 1, 0], 'record at the first lobby');
      await page.waitForTimeout(300);
      await shot('firstSession-lobby');

      // A locked tile does nothing; Machine Five's tile opens it.
      await tap(page, 'lobby.iconHolder.game3');
      await page.waitForTimeout(200);
      assert(!(await element(page, 'gameOne')), 'a locked tile opens nothing');
      await tap(page, 'lobby.iconHolder.game2');
      await waitElement(page, 'gameFive', (e) => e.visible);
      assert(!(await element(page, 'lobby')), 'the lobby is gone');

      for (let i = 0; i < 6; i++) await tap(page, 'gameFive.buttonCont.betOneBtn');
      assertEq((await element(page, 'gameFive.betText')).text, '1000', 'bet after six steps');

      // The three-jackpot spin: reels turn, reel 3 runs its fast spin, the win counts up.
      await startSpin(page, 'gameFive.buttonCont.spinBtn');
      assertEq((await record(page)).balance, 4000, 'the bet is taken and saved at once');
      await page.waitForTimeout(700);
      await shot('firstSession-spin');
      await waitElement(page, 'gameFive.winText', (e) => e.text === '150,000', { timeout: 10000 });
      await spinOver(page);
      await shot('firstSession-win');
      assert(await closeCelebration(page, 'gameFive'), 'a 150 x win is celebrated');
      let r = await record(page);
      assertEq([r.balance, r.diamond], [154000, 5], 'record after the jackpot');

      // Five max-bet spins (9 diamonds each) reach the 50 diamonds of level 1: a three-2bar win,
      // then four losses.
      const balances = [];
      for (let i = 0; i < 5; i++) {
        await startSpin(page, 'gameFive.buttonCont.betMaxBtn');
        await spinOver(page);
        balances.push((await record(page)).balance);
      }
      assertEq((await element(page, 'gameFive.betText')).text, '50000', 'the max bet below the balance');
      assertEq(balances, [504000, 454000, 404000, 354000, 304000], 'balance after each max-bet spin');
      r = await record(page);
      assertEq([r.levelNumber, r.diamond, r.balance], [2, 0, 304000], 'record at the level-up');
      const msg = await waitElement(page, 'gameFive.levelUpMsg', (e) => e.visible);
      assert(msg, 'the level-up message shows');
      assertEq((await element(page, 'gameFive.levelUpMsg.winCredit')).text, '200', 'the reward shown');
      await page.waitForTimeout(500);
      await shot('firstSession-levelUp');

      // Collecting counts the reward into the balance.
      await tap(page, 'gameFive.levelUpMsg.okBtn');
      await page.waitForFunction(() => window.velmoraTest.record().balance === 304200, null, { timeout: 5000 });
      await spinOver(page);
      r = await record(page);
      assertEq([r.balance, r.diamond, r.levelNumber], [304200, 9, 2], 'record after the reward');

      // A reload is a new run on the same store (its address queues nothing).
      await open(page, url);
      r = await record(page);
      assertEq([r.balance, r.diamond, r.levelNumber, r.totalOpen], [304200, 9, 2, 1], 'record after a reload');
      await waitElement(page, 'lobby', (e) => e.visible, { timeout: 8000 });
      assertEq((await element(page, 'lobby.totalCredits')).text, '304,200', 'lobby credits after the reload');
      assertEq((await element(page, 'lobby.levelNumberDisplay')).text, '2', 'lobby level after the reload');
    },
  },
  {
    name: 'the back key in the lobby asks to exit; NO stays, YES shows the closing screen',
    async run({ page, url, shot }) {
      await open(page, url);
      // During the first splash the key does nothing.
      await page.keyboard.press('Escape');
      await page.waitForTimeout(200);
      assertEq((await page.evaluate(() => window.velmoraTest.dialogs())).length, 0, 'no dialog during the splash');
      await waitElement(page, 'lobby', (e) => e.visible, { timeout: 8000 });
      await page.keyboard.press('Escape');
      await page.waitForSelector('.vel-dialog button[data-label="NO"]');
      assertEq(await page.textContent('.vel-dialog h2'), 'EXIT?', 'dialog title');
      assertEq(await page.textContent('.vel-dialog p'), 'Are you sure you want to exit?', 'dialog message');
      await shot('firstSession-exitDialog');
      await page.click('.vel-dialog button[data-label="NO"]');
      await page.waitForTimeout(200);
      assert(await element(page, 'lobby'), 'NO keeps the lobby');
      assertEq(await page.locator('.vel-closing').count(), 0, 'no closing screen after NO');
      await page.keyboard.press('Backspace');
      await page.click('.vel-dialog button[data-label="YES"]');
      await page.waitForSelector('.vel-closing');
      await shot('firstSession-closed');
      const r = await record(page);
      assertEq([r.balance, r.totalOpen], [5000, 0], 'the record is as it was saved');
    },
  },
  {
    name: '?rules= queues its numbers in [0, 1) in order; any other entry is left out with a log line',
    async run({ page, url }) {
      // The test screen's roll button shows the rules' next draw.
      const list = ['0.25', ' abc', '1', '-0.1', '', '5e-1', 'nan', '0x1', '0.75 ', 'inf'];
      await open(page, url, { screen: 'test', rules: list.join(',') });
      for (const want of ['roll 0.25', 'roll 0.5', 'roll 0.75']) {
        await tap(page, 'testScreen.buttons.rollBtn');
        await statusIs(page, want);
      }
      // The queue is empty: the seeded generator goes on.
      await tap(page, 'testScreen.buttons.rollBtn');
      const next = await waitElement(page, 'testScreen.status', (e) => e.text !== 'roll 0.75');
      const r = Number(next.text.replace('roll ', ''));
      assert(next.text.startsWith('roll ') && r >= 0 && r < 1, `a seeded draw after the queue (${next.text})`);
      const ignored = (await page.evaluate(() => window.velmoraTest.log())).filter((l) => l.startsWith('?rules:'));
      assertEq(ignored.map((l) => l.match(/"(.*)"/)[1]), ['abc', '1', '-0.1', '', 'nan', '0x1', 'inf'], 'entries left out');
    },
  },
];
