// The game as shipped (build/web, what scripts/run serves) reads no test switch from its address:
// the same address that makes the test build land a three-jackpot spin leaves the shipped game's
// spin to chance, fixes no seed, changes no ad timing, opens no test or benchmark screen, and the
// page has no test hook.
import fs from 'node:fs';
import path from 'node:path';
import { assert, assertEq, gameAddress, shippedWebDir, tap, waitElement, waitReady } from './lib.mjs';
import { startStaticServer } from './static-server.mjs';

// The ad profile's draw, then Machine Five's forced three-jackpot spin (150 x the bet), and one
// entry that the test build logs as ignored. The test build's side keeps its ads from loading.
const QUERY = { rules: '0.3,0.05,0.1,0.5,0.5,0.5,x', adLoadMs: '0', adVideoSeconds: '0', bannerHeight: '500' };
const START = 5000, BET = 3, JACKPOT = START - BET + 150 * BET;

const storedBalance = (page) => page.evaluate(() => {
  const r = JSON.parse(localStorage.getItem('velmora/record/myScoresObject') || 'null');
  return r ? r.balance : null;
});

async function until(fn, what, ms) {
  const end = Date.now() + ms;
  for (;;) {
    const v = await fn();
    if (v) return v;
    if (Date.now() > end) throw new Error(`${what} never came`);
    await new Promise((r) => setTimeout(r, 50));
  }
}

export const tests = [
  {
    name: 'the shipped build ignores ?rules=, ?seed=, the ad timings and the test screens',
    timeoutMs: 60000,
    async run({ page, context, url, log }) {
      const dir = shippedWebDir();
      assert(fs.existsSync(path.join(dir, 'index.html')), `no shipped web build at ${dir} (run scripts/build)`);

      // The test build: the queued draws land the jackpot. Its taps' places serve the shipped page
      // too (the same layout in the same window); the shipped spin is Space.
      await page.goto(gameAddress(url, { ...QUERY, adLoadMs: '600000' }));
      await waitReady(page, { complete: true });
      await waitElement(page, 'lobby', (e) => e.visible, { timeout: 8000 });
      const tile = await tap(page, 'lobby.iconHolder.game2');
      await waitElement(page, 'gameFive.buttonCont.spinBtn', (e) => e.visible && e.input);
      await tap(page, 'gameFive.buttonCont.spinBtn');
      await waitElement(page, 'gameFive.winText', (e) => e.text === '450', { timeout: 10000 });
      await until(async () => (await storedBalance(page)) === JACKPOT, 'the jackpot in the test build', 5000);
      assert((await page.evaluate(() => window.velmoraTest.log())).some((l) => l.startsWith('?rules: ignored')),
        'the test build reads ?rules=');

      // The shipped build, same address.
      const server = await startStaticServer({ host: '127.0.0.1', port: 0, webDir: dir });
      const shipped = await context.newPage();
      const consoleLines = [];
      shipped.on('console', (m) => consoleLines.push(m.text()));
      try {
        const shippedUrl = `http://127.0.0.1:${server.address().port}/`;
        await shipped.goto(gameAddress(shippedUrl, { ...QUERY, screen: 'test', bench: '20' }));
        await until(() => shipped.evaluate(() => window.VelmoraHost && window.VelmoraHost.stats.firstCompleteFrameAt > 0),
          'the shipped page\'s first complete frame', 15000);
        assertEq(await shipped.evaluate(() => typeof window.velmoraTest), 'undefined', 'no test hook');
        assertEq(await shipped.evaluate(() => typeof window.VelmoraHost.measureFrames), 'undefined', 'no benchmark frames');
        // The game starts (not the test or benchmark screen): its record is written at the splash.
        await until(async () => (await storedBalance(shipped)) === START, 'the game\'s record', 5000);
        // Past the 4-second splash: the lobby's tile opens Machine Five, and the spin takes its bet.
        await shipped.waitForTimeout(5000);
        await shipped.mouse.click(tile.clientX, tile.clientY);
        // Space spins, again until the machine's controls are live (a spin locks them: one bet).
        await until(async () => {
          await shipped.keyboard.press(' ');
          await shipped.waitForTimeout(300);
          return (await storedBalance(shipped)) === START - BET;
        }, 'the shipped spin\'s bet', 8000);
        // Reels, a possible fast spin and a count are over well within eight seconds.
        await shipped.waitForTimeout(8000);
        const balance = await storedBalance(shipped);
        log(`shipped build's spin left ${balance} (the queued draws would leave ${JACKPOT})`);
        assert(balance !== JACKPOT, 'the queued three-jackpot outcome was not applied');
        assertEq((balance - (START - BET)) % BET, 0, 'a pay in whole bets');
        assertEq(consoleLines.filter((l) => l.includes('?rules')).length, 0, 'the shipped build never reads ?rules=');
        // The banner keeps the network's own height, whatever ?bannerHeight= says.
        const banner = await shipped.evaluate(() => {
          const b = document.querySelector('.vel-banner');
          return b ? b.getBoundingClientRect().height : null;
        });
        assert(banner !== null && banner < 200, `the banner keeps its own height (${banner} px)`);
      } finally {
        await shipped.close();
        await new Promise((r) => server.close(r));
      }
    },
  },
];
