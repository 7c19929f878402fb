// Each machine's pay chart ends in the machine's return to player, hit frequency and wheel chance
// from the exact sheet: every chart scrolled to its end by touch on a phone (844 x 390 at 3x), its
// last row read and inside the window, and shot there and at 1280 x 720.
import { assert, assertEq, element, gameAddress, tap, waitElement, waitReady } from './lib.mjs';

const PHONE = { viewport: { width: 844, height: 390 }, deviceScaleFactor: 3, hasTouch: true, isMobile: true };

// Lobby tile and screen of every machine, and its sheet's figures as the row shows them.
const CHARTS = [
  { tile: 'game3', screen: 'gameOne', rates: 'a win every 2.7 spins · bonus wheel 1 in 24', ret: '316.00' },
  { tile: 'game1', screen: 'gameTwo', rates: 'a win every 2.5 spins · bonus wheel 1 in 123', ret: '311.93' },
  { tile: 'game5', screen: 'gameThree' },
  { tile: 'game6', screen: 'gameFour' },
  { tile: 'game2', screen: 'gameFive', rates: 'a win every 5.6 spins · bonus wheel 1 in 19', ret: '518.37' },
  { tile: 'game4', screen: 'gameSix' },
  { tile: 'game8', screen: 'gameSeven' },
  { tile: 'game9', screen: 'gameEight' },
  { tile: 'game7', screen: 'gameNine' },
  { tile: 'game10', screen: 'gameTen', rates: 'a win every 2.4 spins · bonus wheel 1 in 20', ret: '419.55' },
];

async function seedRecord(page) {
  await page.addInitScript(() => {
    localStorage.setItem('velmora/record/myScoresObject',
      JSON.stringify({ balance: 50000, levelNumber: 27, diamond: 0, totalOpen: 1, soundStatus: 'on', ratedStatus: 'rated' }));
  });
}

// One finger drag from the window's foot to the stage's top: the rows follow the finger (moves
// reach the chart anywhere on the stage while the drag lasts).
async function dragUp(page, cdp) {
  const ys = [830, 700, 560, 420, 280, 140, 2];
  const points = await page.evaluate((list) => list.map((sy) => window.velmoraTest.stageToClient(800, sy)), ys);
  const touch = (type, p) => cdp.send('Input.dispatchTouchEvent', { type, touchPoints: p ? [{ x: p.x, y: p.y }] : [] });
  await touch('touchStart', points[0]);
  for (const p of points.slice(1)) {
    await page.waitForTimeout(16);
    await touch('touchMove', p);
  }
  await touch('touchEnd');
}

function chartTest(charts) {
  return {
    name: `pay charts: the return row of ${charts.map((c) => c.screen).join(', ')}`,
    timeoutMs: 180000,
    context: PHONE,
    async run({ page, context, url, shot }) {
      await seedRecord(page);
      const cdp = await context.newCDPSession(page);
      for (const c of charts) {
        await page.setViewportSize(PHONE.viewport);
        await page.goto(gameAddress(url, { rules: '0.3' }));
        await waitReady(page, { complete: true });
        await waitElement(page, 'lobby', (e) => e.visible, { timeout: 8000 });
        await page.waitForTimeout(300);
        await tap(page, `lobby.iconHolder.${c.tile}`, { touch: true });
        await waitElement(page, c.screen, (e) => e.visible);
        await tap(page, `${c.screen}.buttonCont.settingBtn`, { touch: true });
        const chart = `${c.screen}.${c.screen}Paychart`;
        const holder = `${chart}.window.iconHolder`;
        await waitElement(page, holder, (e) => e.y === 350);
        const row = await element(page, `${holder}.returnRow`);
        assert(row, `${c.screen}: the chart has its return row`);
        const ret = (await element(page, `${holder}.returnRow.return`)).text;
        const rates = (await element(page, `${holder}.returnRow.rates`)).text;
        assert(/^Return to player \d+\.\d\d %$/.test(ret), `${c.screen}: ${ret}`);
        assert(/^a win every \d+\.\d spins · bonus wheel 1 in [\d,]+$/.test(rates), `${c.screen}: ${rates}`);
        if (c.ret) assertEq(ret, `Return to player ${c.ret} %`, `${c.screen}: the sheet's return`);
        if (c.rates) assertEq(rates, c.rates, `${c.screen}: the sheet's rates`);
        // Drag until the rows reach their end; past it they rubber-band and the throw brings them
        // back to rest at the end, where the last row sits inside the window.
        const height = (await element(page, holder)).height;
        const bottom = 350 - Math.max(0, height - 490);
        for (let i = 0; i < 40 && (await element(page, holder)).y > bottom; i++) await dragUp(page, cdp);
        await waitElement(page, holder, (e) => e.y === bottom, { timeout: 12000 });
        const top = bottom + row.y;
        assert(top >= 350 && top + 160 <= 840, `${c.screen}: the return row lies inside the window (top ${top})`);
        await page.waitForTimeout(150);
        await shot(`paychart-return-${c.screen}-844x390`);
        await page.setViewportSize({ width: 1280, height: 720 });
        await page.waitForTimeout(250);
        await shot(`paychart-return-${c.screen}-1280x720`);
      }
    },
  };
}

export const tests = [chartTest(CHARTS.slice(0, 3)), chartTest(CHARTS.slice(3, 6)), chartTest(CHARTS.slice(6, 8)),
  chartTest(CHARTS.slice(8))];
