// Nothing a player has won is lost to a reload or a second tab: a spin reloaded while its reels
// turn, a bonus wheel reloaded while it turns, and a double or nothing reloaded after a right pick
// each end with the balance, level and diamonds an uninterrupted play gives, and the lobby says once
// what was paid. Two tabs of one browser play one record: the second waits with "Play here". The
// review page's "Back to the game" returns to the game's tab.
// Draws are queued with ?rules= (the first one picks the ad profile; per spin oddRandom,
// oddWinRandom, then each reel's draws, then the wheel's segment; the gamble's card at the pick).
import { assert, assertEq, element, gameAddress, tap, waitElement, waitReady } from './lib.mjs';

const RECORD_KEY = 'velmora/record/myScoresObject';

// A stored record before the game's first start on this origin (written from the review page,
// which runs no game).
async function storeRecord(page, url, record) {
  await page.goto(url + 'review.html');
  await page.evaluate(([k, v]) => { localStorage.clear(); localStorage.setItem(k, v); }, [RECORD_KEY, JSON.stringify(record)]);
}

async function openGame(page, url, query = {}) {
  await page.goto(gameAddress(url, query));
  await waitReady(page, { complete: true });
  await waitElement(page, 'lobby', (e) => e.visible, { timeout: 8000 });
}

const record = (page) => page.evaluate(() => window.velmoraTest.record());

async function startSpin(page, screen) {
  await tap(page, `${screen}.buttonCont.spinBtn`);
  await waitElement(page, `${screen}.buttonCont.spinBtn`, (e) => !e.input, { timeout: 2000 });
}

async function setBet(page, screen, presses, shown) {
  for (let i = 0; i < presses; i++) await tap(page, `${screen}.buttonCont.betOneBtn`);
  assertEq((await element(page, `${screen}.betText`)).text, shown, 'bet');
}

// After the reload: the record an uninterrupted play leaves, and the lobby's one notice.
async function expectAfterReload(page, url, want, notice) {
  await openGame(page, url);
  const r = await record(page);
  assertEq([r.balance, r.levelNumber, r.diamond], [want.balance, want.level, want.diamond], 'balance, level, diamonds after the reload');
  assertEq(['pendingSpin', 'pendingWheel', 'pendingGamble'].filter((k) => k in r), [], 'nothing left owed');
  assertEq((await element(page, 'playPaidNotice.title')).text, notice, 'the notice');
  assertEq((await element(page, 'lobby.totalCredits')).text, want.balance.toLocaleString('en-US'), 'lobby credits');
}

export const tests = [
  {
    name: 'a reload 1.2 s into a spin that pays 150 x 250 pays it at the next start',
    async run({ page, url, shot }) {
      await storeRecord(page, url, { balance: 500000, levelNumber: 10, diamond: 0 });
      // Forced (oddWinRandom 10) in Machine Five's three-jackpot band (oddRandom 5).
      await openGame(page, url, { rules: '0.3,0.05,0.1,0.5,0.5,0.5' });
      await tap(page, 'lobby.iconHolder.game2');
      await waitElement(page, 'gameFive', (e) => e.visible);
      await setBet(page, 'gameFive', 4, '250');
      await startSpin(page, 'gameFive');
      await page.waitForTimeout(1200);
      assertEq((await record(page)).balance, 499750, 'only the bet is credited so far');
      await expectAfterReload(page, url, { balance: 537250, level: 10, diamond: 3 }, 'Your last spin paid 37,500');
      await shot('interrupted-spinPaid');
      // Once: the next reload pays nothing more.
      await openGame(page, url);
      assertEq((await record(page)).balance, 537250, 'balance after a second reload');
      assertEq(await element(page, 'playPaidNotice'), null, 'no second notice');
    },
  },
  {
    name: 'a reload while the bonus wheel turns pays its prize at the next start',
    async run({ page, url }) {
      await storeRecord(page, url, { balance: 500000, levelNumber: 10, diamond: 0 });
      // Machine Two, bet 100: the wheel band on reel 3 beside two free cherries (200), segment 8 (40 x).
      await openGame(page, url, { rules: '0.3,0.02,0.1,0,0.575,0,0.575,0,0.5,0.7083' });
      await tap(page, 'lobby.iconHolder.game1');
      await waitElement(page, 'gameTwo', (e) => e.visible);
      await setBet(page, 'gameTwo', 3, '100');
      await startSpin(page, 'gameTwo');
      await waitElement(page, 'gameTwo.wheelLight', (e) => e.visible, { timeout: 6000 });
      assertEq((await record(page)).balance, 500100, 'the spin is paid, the wheel turns');
      await expectAfterReload(page, url, { balance: 504100, level: 10, diamond: 6 }, 'Your bonus wheel paid 4,000');
    },
  },
  {
    name: 'a reload after a right double-or-nothing pick pays the prize at the next start',
    async run({ page, url }) {
      await storeRecord(page, url, { balance: 500000, levelNumber: 10, diamond: 0 });
      // Machine One, bet 50: three 1bar pay 300; red, and card 3 is red.
      await openGame(page, url, { rules: '0.3,0.5,0.5,0.3333334,0.3333334,0.3333334,0.6' });
      await tap(page, 'lobby.iconHolder.game3');
      await waitElement(page, 'gameOne', (e) => e.visible);
      await setBet(page, 'gameOne', 2, '50');
      await startSpin(page, 'gameOne');
      await waitElement(page, 'gameOne.buttonCont.spinBtn', (e) => e.input, { timeout: 6000 });
      await tap(page, 'gameOne.DONbtn');
      await waitElement(page, 'gameOne.DONGame', (e) => e.visible);
      await tap(page, 'gameOne.DONGame.redBtn');
      await waitElement(page, 'gameOne.DONGame.resultText', (e) => e.text === 'YOU WIN 600!');
      assertEq((await record(page)).balance, 500000 - 50 + 300 - 300, 'the stake is taken');
      await expectAfterReload(page, url, { balance: 500550, level: 10, diamond: 4 }, 'Your double or nothing paid 600');
    },
  },
  {
    name: 'two tabs: the second waits with "Play here", takes over mid-spin, and no credit is lost or made twice',
    timeoutMs: 120000,
    async run({ page, context, url, shot }) {
      await storeRecord(page, url, { balance: 500000, levelNumber: 10, diamond: 0 });
      // Tab A: Machine Five at the max bet (50,000): a loss, then three jackpots (150 x).
      await openGame(page, url, { rules: '0.3,0.5,0.5,0.11,0.22,0.33,0.05,0.1,0.5,0.5,0.5' });
      await tap(page, 'lobby.iconHolder.game2');
      await waitElement(page, 'gameFive', (e) => e.visible);
      await tap(page, 'gameFive.buttonCont.betMaxBtn');
      await waitElement(page, 'gameFive.buttonCont.spinBtn', (e) => e.input, { timeout: 8000 });
      assertEq((await record(page)).balance, 450000, 'tab A after the max-bet loss');

      // Tab B does not start the game; it says where the game is.
      const b = await context.newPage();
      await b.goto(gameAddress(url));
      await b.waitForSelector('.vel-other-tab button[data-label="Play here"]', { timeout: 10000 });
      assertEq(await b.textContent('.vel-other-tab p'), 'Velmora is open in another tab.', 'the notice');
      assertEq(await b.evaluate(() => window.velmoraTest.tabs().playing), false, 'tab B does not play');
      await shot('tabs-secondTab');

      // A spins the jackpot; 1.2 s in, B takes the game over. (A tab behind another draws no frames:
      // each is brought to the front while it plays.)
      await page.bringToFront();
      await startSpin(page, 'gameFive');
      await page.waitForTimeout(1200);
      await b.bringToFront();
      await b.click('.vel-other-tab button');
      await waitReady(b, { complete: true });
      await waitElement(b, 'lobby', (e) => e.visible, { timeout: 10000 });
      await page.waitForSelector('.vel-other-tab button', { timeout: 5000 });
      // B starts on A's record and completes A's spin: 400,000 + 7,500,000; 9 + 9 diamonds.
      let rb = await record(b);
      assertEq([rb.balance, rb.diamond], [7900000, 18], 'tab B takes over on A\'s record');
      assertEq((await element(b, 'playPaidNotice.title')).text, 'Your last spin paid 7,500,000', 'the notice in B');

      // A writes nothing more, whatever its timers would have done.
      await page.waitForTimeout(3000);
      const stored = () => b.evaluate((k) => JSON.parse(localStorage.getItem(k)), RECORD_KEY);
      assertEq((await stored()).balance, 7900000, 'the stored balance after A stopped');
      // B plays a spin; its save stands.
      await tap(b, 'lobby.iconHolder.game2');
      await waitElement(b, 'gameFive', (e) => e.visible);
      await startSpin(b, 'gameFive');
      await waitElement(b, 'gameFive.buttonCont.spinBtn', (e) => e.input, { timeout: 8000 });
      rb = await record(b);
      assert(rb.balance !== 7900000 || rb.diamond === 19, 'tab B spun');
      assertEq((await stored()).balance, rb.balance, 'B\'s save is the stored one');
      await shot('tabs-firstTabStopped');

      // A takes the game back: it starts afresh on B's record, and B stops.
      await page.bringToFront();
      const reloaded = page.waitForNavigation({ timeout: 10000 });
      await page.click('.vel-other-tab button');
      await reloaded;
      await waitReady(page, { complete: true });
      await waitElement(page, 'lobby', (e) => e.visible, { timeout: 10000 });
      const ra = await record(page);
      assertEq([ra.balance, ra.diamond], [rb.balance, rb.diamond], 'tab A back on B\'s record');
      await b.waitForSelector('.vel-other-tab button', { timeout: 5000 });
    },
  },
  {
    name: 'the review page\'s "Back to the game" closes itself and leaves the tab that opened it',
    async run({ page, context, url }) {
      await storeRecord(page, url, { balance: 5000, levelNumber: 1, diamond: 0 });
      await openGame(page, url);
      const [review] = await Promise.all([
        context.waitForEvent('page'),
        page.evaluate(() => { window.open('review.html', '_blank', 'noopener,noreferrer'); }),
      ]);
      await review.waitForLoadState();
      const closed = review.waitForEvent('close', { timeout: 5000 });
      await review.click('#back');
      await closed;
      assertEq(context.pages().length, 1, 'only the game\'s tab is left');
      assertEq(await page.evaluate(() => window.velmoraTest.tabs().playing), true, 'it still plays');
      // With no game tab open, the link opens the game where the page is.
      await page.close();
      const lone = await context.newPage();
      await lone.goto(url + 'review.html');
      await lone.click('#back');
      await waitReady(lone, { complete: true });
      assertEq(await lone.evaluate(() => window.velmoraTest.tabs().playing), true, 'the game opened here');
    },
  },
];
