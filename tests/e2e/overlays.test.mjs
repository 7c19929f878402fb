// The machine overlays in the browser, on a phone-sized touch screen (844 x 390 at 3x) with each
// screenshot also taken at 1280 x 720: a win gambled on double or nothing (the card turns, the
// prize counts), a pay chart flung by touch that comes to rest, and 25 spins that open the boxes.
import { assert, assertEq, element, gameAddress, tap, waitElement, waitReady } from './lib.mjs';

const PHONE = { viewport: { width: 844, height: 390 }, deviceScaleFactor: 3, hasTouch: true, isMobile: true };

// Machine Five (range 9): free draws of stops 2, 2, 2 (three 1bar, 6 x bet) and a loss (2, 3, 0.5).
const WIN = [0.5, 0.5, 0.2222223, 0.2222223, 0.2222223];
const LOSS = [0.5, 0.5, 0.2222223, 0.3333334, 0.0555556];

// A player at level 27 (every machine open, far from the next level: no level-up message counts in).
async function seedRecord(page) {
  await page.addInitScript(() => {
    if (!sessionStorage.getItem('seeded')) {
      localStorage.setItem('velmora/record/myScoresObject',
        JSON.stringify({ balance: 50000, levelNumber: 27, diamond: 0, totalOpen: 1, soundStatus: 'on', ratedStatus: 'rated' }));
      sessionStorage.setItem('seeded', '1');
    }
  });
}

async function open(page, url, rules, tile = 'game2', screen = 'gameFive') {
  await seedRecord(page);
  // The first draw of the run picks the ad profile.
  await page.goto(gameAddress(url, { rules: ['0.3', ...rules].join(',') }));
  await waitReady(page, { complete: true });
  await waitElement(page, 'lobby', (e) => e.visible, { timeout: 8000 });
  await page.waitForTimeout(300);
  await tap(page, `lobby.iconHolder.${tile}`, { touch: true });
  await waitElement(page, screen, (e) => e.visible);
}

// A screenshot at the phone's size, one at 1280 x 720 and one upright (390 x 844).
async function shots(page, shot, name) {
  await page.waitForTimeout(150);
  await shot(`${name}-844x390`);
  for (const [width, height] of [[1280, 720], [390, 844]]) {
    await page.setViewportSize({ width, height });
    await page.waitForTimeout(250);
    await shot(`${name}-${width}x${height}`);
  }
  await page.setViewportSize(PHONE.viewport);
  await page.waitForTimeout(250);
}

async function spin(page) {
  await tap(page, 'gameFive.buttonCont.spinBtn', { touch: true });
  await waitElement(page, 'gameFive.buttonCont.spinBtn', (e) => !e.input, { timeout: 2000 });
  await waitElement(page, 'gameFive.buttonCont.spinBtn', (e) => e.input, { timeout: 8000 });
}

// A finger drag on the canvas in stage units, one move per step every `ms`.
async function drag(page, cdp, x, y0, y1, steps, ms) {
  const at = (y) => page.evaluate(([sx, sy]) => window.velmoraTest.stageToClient(sx, sy), [x, y]);
  let p = await at(y0);
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ x: p.x, y: p.y }] });
  for (let i = 1; i <= steps; i++) {
    await page.waitForTimeout(ms);
    p = await at(y0 + ((y1 - y0) * i) / steps);
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchMove', touchPoints: [{ x: p.x, y: p.y }] });
  }
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
}

export const tests = [
  {
    name: 'overlays: a win gambled on double or nothing, a pay chart flung by touch',
    context: PHONE,
    async run({ page, context, url, shot }) {
      // The win, then the card's draw: ceil(4 x 0.6) = 3, red.
      await open(page, url, [...WIN, 0.6]);
      await spin(page);
      assertEq((await element(page, 'gameFive.winText')).text, '18', 'three 1bar at bet 3');
      assert((await element(page, 'gameFive.DONbtn')).visible, 'DOUBLE OR NOTHING offered after a win');
      const before = (await page.evaluate(() => window.velmoraTest.record())).balance;

      await tap(page, 'gameFive.DONbtn', { touch: true });
      await waitElement(page, 'gameFive.DONGame', (e) => e.visible);
      assertEq((await element(page, 'gameFive.DONGame.currentWin')).text, '18', 'the stake');
      assertEq((await element(page, 'gameFive.DONGame.possibleWin')).text, '36', 'the prize of a right guess');
      assertEq((await page.evaluate(() => window.velmoraTest.record())).balance, before - 18, 'the stake is taken');
      await shots(page, shot, 'don-before-pick');

      await tap(page, 'gameFive.DONGame.redBtn', { touch: true });
      await waitElement(page, 'gameFive.DONGame.cardSet', (e) => e.frame === 3 && e.scaleX === 1, { timeout: 2000 });
      await shots(page, shot, 'don-after-pick');
      await waitElement(page, 'gameFive.winText', (e) => e.text === '36', { timeout: 6000 });
      assert(!(await element(page, 'gameFive.DONGame')), 'the overlay closed');
      await waitElement(page, 'gameFive.buttonCont.spinBtn', (e) => e.input, { timeout: 3000 });
      assertEq((await page.evaluate(() => window.velmoraTest.record())).balance, before + 18, 'a right guess adds one stake');

      // The pay chart: a fling by touch, then it comes to rest within its limits.
      await tap(page, 'gameFive.buttonCont.settingBtn', { touch: true });
      const holder = 'gameFive.gameFivePaychart.window.iconHolder';
      await waitElement(page, holder, (e) => e.y === 350);
      await shots(page, shot, 'paychart-five');
      const cdp = await context.newCDPSession(page);
      await drag(page, cdp, 800, 780, 420, 6, 16);
      const flung = await element(page, holder);
      assert(flung.y < 350, `the rows follow the finger (y ${flung.y})`);
      let last = flung.y, still = 0;
      for (let i = 0; i < 120 && still < 5; i++) {
        await page.waitForTimeout(100);
        const y = (await element(page, holder)).y;
        still = y === last ? still + 1 : 0;
        last = y;
      }
      assert(still >= 5, 'the throw comes to rest');
      const rows = (await element(page, holder)).height;
      assert(last <= 350 && last >= 350 - (rows - 490), `at rest within the limits (y ${last})`);
      assert(last < flung.y, 'the throw carried the rows on');
      await shots(page, shot, 'paychart-five-scrolled');
      await tap(page, 'gameFive.gameFivePaychart.closeBtn', { touch: true });
      await page.waitForTimeout(100);
      assert(!(await element(page, 'gameFive.gameFivePaychart')), 'closeBtn closes the chart');
    },
  },
  {
    name: "overlays: Machine Nine's pay chart in its own colours",
    context: PHONE,
    async run({ page, url, shot }) {
      await open(page, url, [], 'game7', 'gameNine');
      await tap(page, 'gameNine.buttonCont.settingBtn', { touch: true });
      await waitElement(page, 'gameNine.gameNinePaychart.window.iconHolder', (e) => e.y === 350);
      assertEq((await element(page, 'gameNine.gameNinePaychart.window.iconHolder.line1.label')).text, 'Three Red Sevens', 'first line, in the machine\'s own names');
      assertEq((await element(page, 'gameNine.gameNinePaychart.window.iconHolder.line1.pay')).text, 'x 15', 'its pay');
      await shots(page, shot, 'paychart-nine');
    },
  },
  {
    name: 'overlays: the 25th spin of the run opens the boxes, a box gives the next spin its multiplier',
    timeoutMs: 240000,  // 25 whole spins in real time: about a minute here, more on a slower machine
    context: PHONE,
    async run({ page, url, shot }) {
      const rules = [];
      for (let i = 0; i < 25; i++) rules.push(...LOSS);
      rules.push(0.35);  // the box: 2 x ceil(3.5) = 8
      await open(page, url, rules);
      for (let i = 0; i < 24; i++) await spin(page);
      assert(!(await element(page, 'gameFive.miniGame')), 'no boxes before the 25th count-over');
      await spin(page);
      await waitElement(page, 'gameFive.miniGame', (e) => e.visible);
      await shots(page, shot, 'minigame-boxes');
      await tap(page, 'gameFive.miniGame.box3', { touch: true });
      await waitElement(page, 'gameFive.congratsPageMc.multiVal', (e) => e.text === '8x');
      await shots(page, shot, 'minigame-congrats');
      await tap(page, 'gameFive.congratsPageMc.thankYou', { touch: true });
      await waitElement(page, 'gameFive.singleMulVal', (e) => e.text === 'x8');
      assert(!(await element(page, 'gameFive.congratsPageMc')), 'thank you closes the page');
    },
  },
];
