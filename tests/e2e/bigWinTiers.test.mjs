// The big-win tiers in the browser on a driven clock: a win of each tier's size gets that tier's
// title over the whole stage and counts up for the tier's time while the balance settles beneath;
// a tap skips the count to its end and a second closes it; left alone, it closes by itself.
import { assert, assertEq, driveClock, element, gameAddress, runClockUntil, tap, waitElement, waitReady } from './lib.mjs';

// Machine Five (free-draw range 9, bet 3): oddRandom, oddWinRandom (no forced draw), free draws s / 9.
const stops = (...s) => [0.5, 0.5, ...s.map((v) => Math.min(0.99, v / 9 + 1e-7))];

// clang-format off
const TIERS = [
  { title: 'Big',  stops: [9, 9, 9], pay: 30,  countMs: 2000 },  // three bells, 10 x
  { title: 'Huge', stops: [3, 3, 3], pay: 90,  countMs: 3000 },  // three crowns, 30 x
  { title: 'Mega', stops: [3, 3, 0], pay: 270, countMs: 4500 },  // a jackpot and two crowns, 90 x
  { title: 'Epic', stops: [3, 0, 7], pay: 540, countMs: 6000 },  // crown, jackpot, silver star, 180 x
];
// clang-format on
const CELEBRATION = 'gameFive.bigWinCelebration';
const HOLD_MS = 2000;  // how long a finished celebration stays up

const up = () => !!window.velmoraTest.element('gameFive.bigWinCelebration');
const shown = async (page) => Number((await element(page, `${CELEBRATION}.amount`)).text.replace(/,/g, ''));
const balance = (page) => page.evaluate(() => window.velmoraTest.record('myScoresObject').balance);

async function spin(page) {
  await runClockUntil(page, () => window.velmoraTest.element('gameFive.buttonCont.spinBtn').input);
  await tap(page, 'gameFive.buttonCont.spinBtn');
  await runClockUntil(page, up, null, { maxMs: 12000 });
}

async function openFive(page, url, rules) {
  await page.goto(gameAddress(url, { rules: ['0.3', ...rules].join(',') }));
  await waitReady(page, { complete: true });
  await waitElement(page, 'lobby.iconHolder.game2', (e) => e.visible, { timeout: 8000 });
  await tap(page, 'lobby.iconHolder.game2');
  await waitElement(page, 'gameFive.buttonCont.spinBtn', (e) => e.visible && e.input);
  await driveClock(page);
}

export const tests = [
  ...TIERS.map((t) => ({
    name: `a ${t.pay / 3} x win is ${/^[AEIOU]/.test(t.title) ? 'an' : 'a'} ${t.title} win: its title, its ${t.countMs / 1000} s count, a tap skips, a second closes, or it closes by itself`,
    async run({ page, url, shot }) {
      // The same win twice: once skipped and closed by taps, once left to its end.
      await openFive(page, url, [...stops(...t.stops), ...stops(...t.stops)]);

      await spin(page);
      assertEq((await element(page, `${CELEBRATION}.title`)).label, t.title, 'the tier for the win');
      const veil = await element(page, `${CELEBRATION}.veil`);
      assertEq([veil.left, veil.top, veil.right, veil.bottom], [0, 0, 1708, 960], 'over the whole stage');
      await page.clock.runFor(t.countMs / 2);
      const half = await shown(page);
      assert(half > 0 && half < t.pay, `half way, the amount is counting (${half} of ${t.pay})`);
      await shot(`bigwin-${t.title}-counting`);
      assertEq(await balance(page), 5000 - 3 + t.pay, 'the balance settled beneath as always');
      await tap(page, `${CELEBRATION}.veil`);
      await page.clock.runFor(50);
      assertEq(await shown(page), t.pay, 'a tap skips to the end');
      assert(await page.evaluate(up), 'and leaves it up');
      await tap(page, `${CELEBRATION}.veil`);
      await page.clock.runFor(50);
      assert(!(await page.evaluate(up)), 'a second tap closes it');

      // Left alone: counting until the tier's time, then the whole amount, then it closes.
      await spin(page);
      await page.clock.runFor(t.countMs - 300);
      assert((await shown(page)) < t.pay, `still counting just before ${t.countMs} ms`);
      await page.clock.runFor(600);
      assertEq(await shown(page), t.pay, 'the whole amount at the end of the count');
      assert(await page.evaluate(up), 'held up after the count');
      await page.clock.runFor(HOLD_MS);
      assert(!(await page.evaluate(up)), 'closed by itself');
      assertEq(await balance(page), 5000 - 6 + 2 * t.pay, 'both wins paid once');
    },
  })),
  {
    // The banner hides under the celebration and its band carries on the stage's bottom edge: the
    // coins falling past that edge must not be drawn out down the band as pillars.
    name: 'the coin shower leaves no pillars in the banner\'s band below the stage',
    async run({ page, url, shot }) {
      await openFive(page, url, stops(3, 0, 7));
      await tap(page, 'gameFive.buttonCont.spinBtn');
      await runClockUntil(page, up, null, { maxMs: 12000 });
      const band = await page.evaluate(() => window.velmoraTest.bannerRect());
      assert(band && band.height > 10, `a band below the stage (${JSON.stringify(band)})`);
      const gold = [];
      for (let i = 0; i < 12; i++) {
        await page.clock.runFor(250);
        gold.push(...await page.evaluate((b) => {
          const c = document.getElementById('stage'), k = c.width / c.getBoundingClientRect().width;
          const y = Math.floor((b.top + b.height / 2) * k);
          const d = c.getContext('2d').getImageData(0, y, c.width, 1).data;
          const out = [];
          for (let x = 0; x < c.width; x++) {
            const [r, g, bl] = [d[4 * x], d[4 * x + 1], d[4 * x + 2]];
            if (r > 150 && g > 100 && bl < 110) out.push(Math.round(x / k));
          }
          return out;
        }, band));
      }
      await shot('bigwin-band');
      assertEq(gold.slice(0, 10), [], 'no coin-gold in the band (client x of the first few)');
    },
  },
  {
    name: 'a 6 x win, below the first tier, gets no celebration',
    async run({ page, url }) {
      await openFive(page, url, stops(2, 2, 2));  // three 1bar
      await tap(page, 'gameFive.buttonCont.spinBtn');
      await runClockUntil(page, () => window.velmoraTest.element('gameFive.buttonCont.spinBtn').input, null, { maxMs: 8000 });
      await page.clock.runFor(1000);
      assertEq(await balance(page), 5000 - 3 + 18, 'paid');
      assertEq(await element(page, CELEBRATION), null, 'no celebration');
    },
  },
];
