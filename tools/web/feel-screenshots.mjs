// Screenshots of the game's feel and its once rough edges, for a person to look at (not a test, not
// in CI): the settings panel with its close button, a machine at rest (its rest line and the level
// bar's figures), the no-video toast, autospin, each big-win tier, the wheel turning in the middle
// and its prize pop-up, the level-up message, the streak boxes opened and the next spin's
// multiplier, the hourly plate and its coins, the gift dialog and its coins, the exit dialog and
// the closing screen, and the leaderboard's offline page. Each at 1280x720, 844x390 (3x), 390x844
// (3x, the phone turned upright from 844x390) and 2560x1080, written to build/screens/.
//   node tools/web/feel-screenshots.mjs [scene-regex]   (after scripts/build; uses the test build)
import fs from 'node:fs';
import path from 'node:path';
import { driveClock, element, gameAddress, launchBrowser, repoRoot, runClockUntil, startServer, tap, waitElement, waitReady } from '../../tests/e2e/lib.mjs';

const outDir = path.join(repoRoot, 'build/screens');
fs.mkdirSync(outDir, { recursive: true });
const only = process.argv[2] ? new RegExp(process.argv[2]) : null;

const SIZES = [
  { tag: '1280x720', context: { viewport: { width: 1280, height: 720 } } },
  { tag: '844x390', upright: true, context: { viewport: { width: 844, height: 390 }, deviceScaleFactor: 3, hasTouch: true, isMobile: true } },
  { tag: '2560x1080', context: { viewport: { width: 2560, height: 1080 } } },
];

// Machine Five (free-draw range 9): oddRandom, oddWinRandom (no forced draw), free draws s / 9.
const stops = (...s) => [0.5, 0.5, ...s.map((v) => Math.min(0.99, v / 9 + 1e-7))];
const LOSS = stops(1, 2, 3);
const losses = (n) => Array(n).fill(LOSS).flat();

async function open(page, url, { rules = [], record = {}, sw = '0', machine = true, drive = true } = {}) {
  await page.addInitScript((r) => {
    if (!sessionStorage.getItem('velmoraShots')) {
      localStorage.setItem('velmora/record/myScoresObject', JSON.stringify(r));
      sessionStorage.setItem('velmoraShots', '1');
    }
  }, { balance: 5000, levelNumber: 1, diamond: 0, totalOpen: 1, soundStatus: 'on', ratedStatus: 'rated', ...record });
  await page.goto(gameAddress(url, { sw, rules: ['0.3', ...rules].join(',') }));
  await waitReady(page, { complete: true });
  await waitElement(page, 'lobby.iconHolder.game2', (e) => e.visible, { timeout: 10000 });
  if (machine) {
    await tap(page, 'lobby.iconHolder.game2');
    await waitElement(page, 'gameFive.buttonCont.spinBtn', (e) => e.visible && e.input, { timeout: 10000 });
  }
  if (drive) await driveClock(page);
}

const spinBack = () => window.velmoraTest.element('gameFive.buttonCont.spinBtn').input;

const SCENES = {
  async lobby(page, url, shot) {
    await open(page, url, { machine: false });
    await page.clock.runFor(800);
    await shot('lobby-hourly-plate');
    await tap(page, 'lobby.hourlyBonusMc.collectBtn');
    await page.clock.runFor(700);
    await shot('lobby-hourly-coins');
    await page.clock.runFor(3000);
    await tap(page, 'lobby.settingsBtn');
    await page.clock.runFor(600);
    await shot('settings-lobby');
  },
  async machine(page, url, shot) {
    await open(page, url, { record: { diamond: 31 } });
    await page.clock.runFor(800);
    await shot('machine-rest-level-figures');
    await tap(page, 'gameFive.settingBtn');
    await page.clock.runFor(600);
    await shot('settings-machine');
    await tap(page, 'settings.closeBtn');
    await page.clock.runFor(400);
    await tap(page, 'gameFive.buttonCont.videoBtn');
    await page.clock.runFor(400);
    await shot('toast');
  },
  async autospin(page, url, shot) {
    await open(page, url, { rules: losses(6) });
    await page.keyboard.press('s');
    await page.clock.runFor(900);
    await shot('autospin');
  },
  async tiers(page, url, shot) {
    const tiers = [['Big', [9, 9, 9], 2000], ['Huge', [3, 3, 3], 3000], ['Mega', [3, 3, 0], 4500], ['Epic', [3, 0, 7], 6000]];
    await open(page, url, { rules: tiers.flatMap(([, s]) => stops(...s)) });
    for (const [title, , ms] of tiers) {
      await runClockUntil(page, spinBack, null, { maxMs: 15000 });
      await tap(page, 'gameFive.buttonCont.spinBtn');
      await runClockUntil(page, () => !!window.velmoraTest.element('gameFive.bigWinCelebration'), null, { maxMs: 12000 });
      await page.clock.runFor(ms / 2);
      await shot(`bigwin-${title}`);
      await tap(page, 'gameFive.bigWinCelebration.veil');
      await page.clock.runFor(100);
      await tap(page, 'gameFive.bigWinCelebration.veil');
    }
  },
  async wheel(page, url, shot) {
    await open(page, url, { rules: [...stops(2, 4, 8), 0.5] });
    await tap(page, 'gameFive.buttonCont.spinBtn');
    await runClockUntil(page, () => window.velmoraTest.element('gameFive.wheel').tweening, null, { maxMs: 10000 });
    await page.clock.runFor(2000);
    await shot('wheel-turning');
    await page.clock.runFor(6000);
    await shot('wheel-prize-popup');
  },
  async levelUp(page, url, shot) {
    await open(page, url, { rules: losses(2), record: { diamond: 49 } });
    await tap(page, 'gameFive.buttonCont.spinBtn');
    await runClockUntil(page, () => !!window.velmoraTest.element('gameFive.levelUpMsg'), null, { maxMs: 10000 });
    await page.clock.runFor(1200);
    await shot('level-up');
  },
  async boxes(page, url, shot) {
    await open(page, url, { rules: losses(27), record: { levelNumber: 27 } });
    await page.keyboard.press('s');
    await runClockUntil(page, () => !!window.velmoraTest.element('gameFive.miniGame'), null, { maxMs: 90000, stepMs: 500 });
    await page.clock.runFor(1000);
    await shot('boxes');
    await tap(page, 'gameFive.miniGame.box3');
    await page.clock.runFor(1200);
    await shot('boxes-opened');
    await tap(page, 'gameFive.congratsPageMc.thankYou');
    await page.clock.runFor(500);
    await shot('boxes-next-spin');
  },
  async gift(page, url, shot) {
    await open(page, url, { rules: losses(2), record: { balance: 6 } });
    await tap(page, 'gameFive.buttonCont.spinBtn');
    await runClockUntil(page, () => !!document.querySelector('.vel-dialog'), null, { maxMs: 10000 });
    await page.clock.runFor(800);
    await shot('gift-dialog');
    await page.keyboard.press('Enter');
    await page.clock.runFor(600);
    await shot('gift-coins');
  },
  async exit(page, url, shot) {
    await open(page, url, { machine: false });
    await page.keyboard.press('Escape');
    await page.clock.runFor(500);
    await shot('exit-dialog');
    await page.click('.vel-dialog button[data-label="YES"]');
    await page.clock.runFor(800);
    await shot('closing');
  },
  async leaderboardOffline(page, url, shot, context) {
    await open(page, url, { sw: '1', machine: false, drive: false });
    await page.evaluate(() => navigator.serviceWorker.ready);
    await page.reload();
    await waitReady(page, { complete: true });
    await waitElement(page, 'lobby', (e) => e.visible, { timeout: 10000 });
    await context.setOffline(true);
    await tap(page, 'lobby.settingsBtn');
    await waitElement(page, 'settings.leaderBoard', (e) => e.visible);
    await tap(page, 'settings.leaderBoard');
    const frame = await (await page.waitForSelector('iframe.vel-webview', { timeout: 10000 })).contentFrame();
    await frame.waitForSelector('h1', { state: 'attached', timeout: 10000 });
    await page.waitForTimeout(500);
    await shot('leaderboard-offline');
    await context.setOffline(false);
  },
};

const server = await startServer({ scratchDir: outDir });
const browser = await launchBrowser();
const failures = [];
try {
  await Promise.all(SIZES.map(async ({ tag, upright, context: options }) => {
    for (const [name, scene] of Object.entries(SCENES)) {
      if (only && !only.test(name)) continue;
      const context = await browser.newContext(options);
      const page = await context.newPage();
      // A shot at the size, and for the phone one turned upright too.
      const shot = async (what) => {
        // A frame drawn on the driven clock (or, where the clock runs free, a moment).
        const redraw = () => page.clock.runFor(50).catch(() => page.waitForTimeout(300));
        await redraw();
        await page.screenshot({ path: path.join(outDir, `${what}-${tag}.png`) });
        if (upright) {
          const { width, height } = options.viewport;
          await page.setViewportSize({ width: height, height: width });
          await redraw();
          await page.screenshot({ path: path.join(outDir, `${what}-${height}x${width}.png`) });
          await page.setViewportSize({ width, height });
          await redraw();
        }
      };
      try {
        await scene(page, server.url, shot, context);
        console.log(`${tag} ${name}: done`);
      } catch (e) {
        failures.push(`${tag} ${name}: ${e.message.split('\n')[0]}`);
        await page.screenshot({ path: path.join(outDir, `FAILED-${name}-${tag}.png`) }).catch(() => {});
      } finally {
        await context.close();
      }
    }
  }));
} finally {
  await browser.close();
  await server.close();
}
for (const f of failures) console.log(`FAILED ${f}`);
console.log(`screenshots in ${outDir}`);
process.exitCode = failures.length ? 1 : 0;
