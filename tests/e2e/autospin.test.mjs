// Autospin in the browser on a driven clock: each way a run starts (SPIN held with the mouse or a
// finger, the key), a short press that stays one spin, each thing that ends a run, and a balance
// that cannot cover the bet. Spins are counted by the bets the page saves, watched at every frame.
import { assert, assertEq, driveClock, element, gameAddress, runClockUntil, tap, waitElement, waitReady } from './lib.mjs';

const PHONE = { viewport: { width: 844, height: 390 }, deviceScaleFactor: 3, hasTouch: true, isMobile: true };

// Machine Five (free-draw range 9): a spin's randoms are oddRandom, oddWinRandom (0.5: no forced
// draw) and one free draw per reel, s / 9 landing on stop s.
const stops = (...s) => [0.5, 0.5, ...s.map((v) => Math.min(0.99, v / 9 + 1e-7))];
const LOSS = stops(1, 2, 3);  // red7, 1bar, high3: nothing
const losses = (n) => Array(n).fill(LOSS).flat();

// A player far from the next level (no level-up counts in) unless a case asks otherwise.
async function openFive(page, url, { rules, record = {}, context }) {
  await page.addInitScript((r) => {
    if (!sessionStorage.getItem('velmoraAutoSpin')) {
      localStorage.setItem('velmora/record/myScoresObject', JSON.stringify(r));
      sessionStorage.setItem('velmoraAutoSpin', '1');
    }
  }, { balance: 5000, levelNumber: 27, diamond: 0, totalOpen: 1, soundStatus: 'on', ratedStatus: 'rated', ...record });
  // The first draw of the run picks the ad profile.
  await page.goto(gameAddress(url, { rules: ['0.3', ...rules].join(',') }));
  await waitReady(page, { complete: true });
  await waitElement(page, 'lobby.iconHolder.game2', (e) => e.visible, { timeout: 8000 });
  await tap(page, 'lobby.iconHolder.game2', { touch: !!context?.hasTouch });
  await waitElement(page, 'gameFive.buttonCont.spinBtn', (e) => e.visible && e.input);
  await driveClock(page);
  // Every saved drop of the balance is a bet taken: a spin.
  await page.evaluate(() => {
    let last = window.velmoraTest.record('myScoresObject').balance;
    window.velBets = [];
    const watch = () => {
      const r = window.velmoraTest.record('myScoresObject');
      if (r && r.balance < last) window.velBets.push(last - r.balance);
      if (r) last = r.balance;
      requestAnimationFrame(watch);
    };
    requestAnimationFrame(watch);
  });
}

const bets = (page) => page.evaluate(() => window.velBets.slice());
const running = async (page) => !!(await element(page, 'gameFive.buttonCont.spinStopBtn'))?.visible;
const spinBack = (e) => e.visible && e.input;
const balance = (page) => page.evaluate(() => window.velmoraTest.record('myScoresObject').balance);

// SPIN pressed at its centre for ms of the driven clock, by mouse or by a finger (CDP touch events:
// Playwright's touchscreen only taps).
async function holdSpin(page, ms, touch) {
  const spin = await element(page, 'gameFive.buttonCont.spinBtn');
  if (touch) {
    const cdp = await page.context().newCDPSession(page);
    const point = [{ x: spin.clientX, y: spin.clientY }];
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: point });
    await page.clock.runFor(ms);
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
    await cdp.detach();
  } else {
    await page.mouse.move(spin.clientX, spin.clientY);
    await page.mouse.down();
    await page.clock.runFor(ms);
    await page.mouse.up();
  }
}

const STARTS = [
  { how: 'SPIN held 0.6 s with the mouse', start: (page) => holdSpin(page, 650, false) },
  { how: 'SPIN held 0.6 s with a finger', context: PHONE, start: (page) => holdSpin(page, 650, true) },
  { how: 'the autospin key', start: (page) => page.keyboard.press('s') },
];

// What ends a run: each case brings its cause on the first spin of a run (or acts during it) and
// expects no spin after `spins`.
const STOPS = [
  {
    what: 'a tap on the stop button', rules: losses(4),
    async during(page) {
      await page.clock.runFor(300);
      await tap(page, 'gameFive.buttonCont.spinStopBtn');
    },
  },
  {
    what: 'the bonus wheel', rules: [...stops(2, 4, 8), 0.5, ...losses(3)],  // reel 3 on the wheel stop, then its segment
    shows: 'gameFive.wheel', when: (e) => e.tweening,
  },
  { what: 'a level-up message', rules: losses(4), record: { levelNumber: 1, diamond: 49 }, shows: 'gameFive.levelUpMsg' },
  { what: 'the streak boxes', rules: losses(28), spins: 25, shows: 'gameFive.miniGame' },
  { what: 'the gift', rules: losses(4), record: { balance: 6 }, dialog: 'No Credits' },  // 3 left: the gift
  { what: 'a HUGE win', rules: [...stops(3, 3, 3), ...losses(3)], shows: 'gameFive.bigWinCelebration' },  // 30 x
  { what: 'a MEGA win', rules: [...stops(3, 3, 0), ...losses(3)], shows: 'gameFive.bigWinCelebration' },  // 90 x
  {
    what: 'the pay chart opened', rules: losses(4), shows: 'gameFive.gameFivePaychart',
    during: (page) => tap(page, 'gameFive.buttonCont.settingBtn'),
  },
  {
    what: 'the settings opened', rules: losses(4), shows: 'settings',
    during: (page) => tap(page, 'gameFive.settingBtn'),
  },
  {
    what: 'the machine left', rules: losses(4), after: 'lobby',
    async during(page) {
      // The lobby button takes input again in the rest between two spins.
      await runClockUntil(page, () => window.velmoraTest.element('gameFive.lobbyBtn').input);
      await tap(page, 'gameFive.lobbyBtn');
    },
  },
  {
    what: 'the page hidden', rules: losses(4),
    async during(page) {
      await page.clock.runFor(300);
      await page.evaluate(() => {
        Object.defineProperty(document, 'visibilityState', { value: 'hidden', configurable: true });
        document.dispatchEvent(new Event('visibilitychange'));
      });
    },
  },
];

export const tests = [
  ...STARTS.map(({ how, context, start }) => ({
    name: `${how} starts a run of ordinary spins; the stop button shows in SPIN's place`,
    context,
    async run({ page, url }) {
      await openFive(page, url, { rules: losses(6), context });
      await start(page);
      await page.clock.runFor(100);
      await waitElement(page, 'gameFive.buttonCont.spinStopBtn', (e) => e.visible);
      assertEq((await element(page, 'gameFive.buttonCont.spinBtn')).visible, false, 'SPIN gives way');
      assertEq(await bets(page), [3], 'the first spin at once, at the bet shown');
      await page.clock.runFor(5000);
      assert((await bets(page)).length >= 2, `spins follow without a tap (${await bets(page)})`);
      assert(await running(page), 'the run goes on');
    },
  })),
  {
    name: 'a press shorter than the hold is one spin, not a run',
    async run({ page, url }) {
      await openFive(page, url, { rules: losses(4) });
      await holdSpin(page, 300, false);
      await page.clock.runFor(8000);
      assertEq(await bets(page), [3], 'one spin');
      assertEq(await running(page), false, 'no run');
    },
  },
  ...STOPS.map((c) => ({
    name: `a run stops after its current spin on ${c.what}`,
    context: c.context,
    timeoutMs: c.spins ? 150000 : undefined,
    async run({ page, url, shot }) {
      await openFive(page, url, c);
      await page.keyboard.press('s');
      await waitElement(page, 'gameFive.buttonCont.spinStopBtn', (e) => e.visible);
      if (c.during) await c.during(page);
      const spins = c.spins || 1;
      // The run ends once its cause comes (after 25 spins for the boxes) ...
      await runClockUntil(page, () => !window.velmoraTest.element('gameFive.buttonCont.spinStopBtn')?.visible, null,
        { maxMs: spins * 3000 + 1000, stepMs: spins > 1 ? 500 : 100 });
      if (c.shows) {
        const e = await element(page, c.shows);
        assert(e && (!c.when || c.when(e)), `${c.shows} is up: ${JSON.stringify(e)}`);
      }
      if (c.dialog) assert((await page.locator('.vel-dialog').textContent()).includes(c.dialog), `the "${c.dialog}" dialog`);
      // ... and no spin follows, however long the clock runs on.
      await page.clock.runFor(15000);
      assertEq((await bets(page)).length, spins, `spins of the run ending on ${c.what}`);
      assertEq(await running(page), false, 'the stop button is gone');
      if (c.after) assert(await element(page, c.after), `${c.after} is up`);
      else if (!c.shows && !c.dialog) await waitElement(page, 'gameFive.buttonCont.spinBtn', spinBack);
      await page.clock.runFor(50);  // a frame, so the canvas shows the state
      await shot(`autospin-stop-${c.what.replace(/\W+/g, '-')}`);
    },
  })),
  {
    name: 'a BIG win waits for its celebration, and the run goes on',
    async run({ page, url }) {
      await openFive(page, url, { rules: [...stops(9, 9, 9), ...losses(4)] });  // 10 x
      await page.keyboard.press('s');
      await runClockUntil(page, () => !!window.velmoraTest.element('gameFive.bigWinCelebration'));
      assert(await running(page), 'still running under the celebration');
      await runClockUntil(page, () => !window.velmoraTest.element('gameFive.bigWinCelebration'), null, { maxMs: 8000 });
      assertEq(await bets(page), [3], 'no spin while it was up');
      await runClockUntil(page, () => window.velBets.length >= 2, null, { maxMs: 3000 });
      assert(await running(page), 'the run goes on');
      // A won spin may be doubled by a tap; the run never takes the offer and spins on.
      assertEq(await element(page, 'gameFive.DONGame'), null, 'it never gambles the win');
      assertEq(await balance(page), 5000 - 6 + 30, 'the 30 kept');
    },
  },
  {
    name: 'a run never spins a balance that cannot cover the bet; it stops instead of lowering it',
    async run({ page, url }) {
      await openFive(page, url, { rules: losses(4), record: { balance: 15 } });
      await tap(page, 'gameFive.buttonCont.betOneBtn');  // bet 10
      await waitElement(page, 'gameFive.betText', (e) => e.text === '10');
      await page.keyboard.press('s');
      await page.clock.runFor(15000);
      assertEq(await bets(page), [10], 'one spin of 10');
      assertEq(await balance(page), 5, 'the 5 left are kept');
      assertEq(await running(page), false, 'the run ended');
      assertEq((await page.evaluate(() => window.velmoraTest.dialogs())).length, 0, 'no gift: 5 is more than its 3');
      await waitElement(page, 'gameFive.buttonCont.spinBtn', spinBack);
    },
  },
];
