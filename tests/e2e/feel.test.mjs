// Game feel in the browser: the big-win celebration (its tier, its count, the skip and the close,
// the spin it holds back), autospin (held SPIN, the stop button, a hidden page), the music (after
// the first frame, its switch kept across a reload) and the settings overlay inside the stage.
import { assert, assertEq, element, tap, waitElement, waitReady } from './lib.mjs';

const SIZES = [
  { tag: '1280x720', context: { viewport: { width: 1280, height: 720 } } },
  { tag: '844x390', context: { viewport: { width: 844, height: 390 }, deviceScaleFactor: 3, hasTouch: true } },
  { tag: '2560x1080', context: { viewport: { width: 2560, height: 1080 } } },
];
// Per spin of Machine Five: oddRandom, oddWinRandom, one free draw per reel.
const EPIC = [0.05, 0.1, 0.5, 0.5, 0.5];   // forced three jackpots: 150 x the bet
const LOSS = [0.5, 0.5, 0.11, 0.22, 0.33];  // free stops 1, 2, 3: nothing

async function openFive(page, url, rules) {
  // The first draw of the run picks the ad profile; house ads take ten minutes to load.
  const q = new URLSearchParams({ sw: '0', seed: '7', adLoadMs: '600000', rules: ['0.3', ...rules].join(',') });
  await page.goto(`${url}?${q}`);
  await waitReady(page, { complete: true });
  await waitElement(page, 'lobby.iconHolder.game2', (e) => e.visible, { timeout: 8000 });
  await tap(page, 'lobby.iconHolder.game2');
  await waitElement(page, 'gameFive.buttonCont.spinBtn', (e) => e.visible && e.input);
}

const balance = (page) => page.evaluate(() => window.velmoraTest.record('myScoresObject').balance);

export const tests = [
  ...SIZES.map(({ tag, context }) => ({
    name: `a 150 x win is celebrated over the stage; a tap skips, a second closes (${tag})`,
    context,
    async run({ page, url, shot }) {
      await openFive(page, url, [...EPIC, ...LOSS]);
      await tap(page, 'gameFive.buttonCont.spinBtn');
      await waitElement(page, 'gameFive.bigWinCelebration', (e) => e.visible, { timeout: 8000 });
      const c = await element(page, 'gameFive.bigWinCelebration.veil');
      assertEq([c.left, c.top, c.right, c.bottom], [0, 0, 1708, 960], 'over the whole stage');
      assertEq((await element(page, 'gameFive.bigWinCelebration.title')).label, 'Epic', 'the top tier');
      await page.waitForTimeout(1500);
      const counting = await element(page, 'gameFive.bigWinCelebration.amount');
      await shot(`feel-celebration-${tag}`);
      if (tag === '844x390') {
        // Turned upright, the phone shows its "turn your phone" card over the dimmed celebration.
        await page.setViewportSize({ width: 390, height: 844 });
        await page.waitForTimeout(300);
        await shot('feel-celebration-390x844');
        await page.setViewportSize({ width: 844, height: 390 });
        await page.waitForTimeout(300);
      }
      // The rules settled underneath on their own time: the count-over is long past.
      assertEq(await balance(page), 5000 - 3 + 450, 'balance credited and saved as always');
      const shown = Number(counting.text.replace(/,/g, ''));
      assert(shown > 0 && shown < 450, `the amount is still counting (${counting.text})`);
      await page.keyboard.press('Space');
      await page.waitForTimeout(200);
      assertEq(await balance(page), 5000 - 3 + 450, 'the spin key starts no spin under it');
      // A tap on SPIN's place reaches the celebration, not SPIN: it skips the count to its end.
      await tap(page, 'gameFive.buttonCont.spinBtn', { touch: !!context.hasTouch });
      await waitElement(page, 'gameFive.bigWinCelebration.amount', (e) => e.text === '450');
      assertEq(await balance(page), 5000 - 3 + 450, 'nor the tap');
      await tap(page, 'gameFive.bigWinCelebration.veil', { touch: !!context.hasTouch });
      await page.waitForFunction(() => !window.velmoraTest.element('gameFive.bigWinCelebration'));
      await shot(`feel-celebration-closed-${tag}`);
      await tap(page, 'gameFive.buttonCont.spinBtn');
      await page.waitForFunction(() => window.velmoraTest.record('myScoresObject').balance === 5000 + 450 - 6);
    },
  })),
  ...SIZES.slice(0, 2).map(({ tag, context }) => ({
    name: `holding SPIN starts autospin; the stop button and a hidden page end it (${tag})`,
    context,
    async run({ page, url, shot }) {
      await openFive(page, url, Array(8).fill(LOSS).flat());
      const spin = await element(page, 'gameFive.buttonCont.spinBtn');
      await page.mouse.move(spin.clientX, spin.clientY);
      await page.mouse.down();
      await page.waitForTimeout(800);
      await page.mouse.up();
      await waitElement(page, 'gameFive.buttonCont.spinStopBtn', (e) => e.visible);
      assertEq((await element(page, 'gameFive.buttonCont.spinBtn')).visible, false, 'SPIN gives way to the stop button');
      await shot(`feel-autospin-${tag}`);
      // Spins follow one another without a tap.
      await page.waitForFunction(() => window.velmoraTest.record('myScoresObject').balance <= 5000 - 9, null, { timeout: 15000 });
      await tap(page, 'gameFive.buttonCont.spinStopBtn');
      await waitElement(page, 'gameFive.buttonCont.spinBtn', (e) => e.visible && e.input, { timeout: 8000 });
      const stopped = await balance(page);
      await page.waitForTimeout(3000);
      assertEq(await balance(page), stopped, 'no spin after the stop button');

      // The autospin key starts a run again; hiding the page ends it.
      await page.keyboard.press('s');
      await waitElement(page, 'gameFive.buttonCont.spinStopBtn', (e) => e.visible);
      await page.evaluate(() => {
        Object.defineProperty(document, 'visibilityState', { value: 'hidden', configurable: true });
        document.dispatchEvent(new Event('visibilitychange'));
      });
      await waitElement(page, 'gameFive.buttonCont.spinBtn', (e) => e.visible && e.input, { timeout: 8000 });
      const hidden = await balance(page);
      await page.waitForTimeout(3000);
      assertEq(await balance(page), hidden, 'no spin while the page is hidden');
      assertEq(await balance(page), stopped - 3, 'only the spin the key started');
    },
  })),
  ...SIZES.map(({ tag, context }) => ({
    name: `the music starts after the first frame; its switch in settings is kept; the panel fits the stage (${tag})`,
    context,
    async run({ page, url, shot }) {
      // The page fetches some 300 pictures: room for every entry of resource timing.
      await page.addInitScript(() => performance.setResourceTimingBufferSize(5000));
      await openFive(page, url, []);
      await page.waitForFunction(() => performance.getEntriesByType('resource').some((e) => /machineMusic\.ogg/.test(e.name)), null, { timeout: 10000 });
      const timing = await page.evaluate(() => ({
        fetchedAt: performance.getEntriesByType('resource').filter((e) => /Music\.ogg/.test(e.name)).map((e) => e.startTime),
        firstFrameAt: window.velmoraTest.stats().firstFrameAt,
      }));
      assert(timing.fetchedAt.length > 0 && timing.fetchedAt.every((t) => t > timing.firstFrameAt),
        `music fetched at ${timing.fetchedAt} ms, after the first frame at ${timing.firstFrameAt} ms`);
      await tap(page, 'gameFive.settingBtn');
      await waitElement(page, 'settings.musicOnOff', (e) => e.visible);
      for (const p of ['settings.menuBg', 'settings.closeBtn', 'settings.leaderBoard', 'settings.musicOnOff']) {
        const e = await element(page, p);
        assert(e.top >= 0 && e.bottom <= 960 && e.left >= 0 && e.right <= 1708, `${p} inside the stage: ${JSON.stringify([e.left, e.top, e.right, e.bottom])}`);
      }
      await shot(`feel-settings-machine-${tag}`);
      await tap(page, 'settings.musicOnOff');
      await waitElement(page, 'settings.musicOnOff', (e) => e.frame === 2);
      const stored = await page.evaluate(() => window.velmoraTest.record('velmoraSettings'));
      assertEq(stored.music, 'off', 'the music switch is stored');
      await tap(page, 'settings.closeBtn');
      await page.waitForFunction(() => !window.velmoraTest.element('settings'));
      // After a reload the lobby stays quiet, and its settings show the music off.
      await page.reload();
      await waitReady(page, { complete: true });
      await waitElement(page, 'lobby.settingsBtn', (e) => e.visible, { timeout: 8000 });
      await page.waitForTimeout(500);
      const music = await page.evaluate(() => performance.getEntriesByType('resource').filter((e) => /Music\.ogg/.test(e.name)).length);
      assertEq(music, 0, 'no music fetched while it is off');
      await tap(page, 'lobby.settingsBtn');
      const sw = await waitElement(page, 'settings.musicOnOff', (e) => e.visible);
      assertEq(sw.frame, 2, 'the switch shows the music off');
      const menu = await element(page, 'settings.menuBg');
      assert(menu.top === 432 && menu.bottom <= 960, `the lobby's menu at y 432 ends inside the stage (${menu.bottom})`);
      await shot(`feel-settings-lobby-${tag}`);
    },
  })),
  ...SIZES.map(({ tag, context }) => ({
    name: `the exit dialog starts on NO, so Enter stays; after YES, "Play again" starts the game anew (${tag})`,
    context,
    async run({ page, url, shot }) {
      const q = new URLSearchParams({ sw: '0', seed: '7', adLoadMs: '600000' });
      await page.goto(`${url}?${q}`);
      await waitReady(page, { complete: true });
      await waitElement(page, 'lobby', (e) => e.visible, { timeout: 8000 });
      const focused = () => page.evaluate(() => document.activeElement && document.activeElement.dataset.label);
      await page.keyboard.press('Escape');
      await page.waitForSelector('.vel-dialog button[data-label="NO"]');
      assertEq(await focused(), 'NO', 'the focus starts on NO');
      await shot(`feel-exit-dialog-${tag}`);
      await page.keyboard.press('Enter');
      await page.waitForFunction(() => window.velmoraTest.dialogs().length === 0);
      assertEq(await page.locator('.vel-closing').count(), 0, 'Enter on NO keeps the game');
      assert(await element(page, 'lobby'), 'the lobby stays');
      await page.keyboard.press('Escape');
      await page.waitForSelector('.vel-dialog button[data-label="YES"]');
      await page.click('.vel-dialog button[data-label="YES"]');
      await page.waitForSelector('.vel-closing .again');
      await shot(`feel-closing-${tag}`);
      await page.click('.vel-closing .again');
      await waitReady(page, { complete: true });
      await waitElement(page, 'lobby', (e) => e.visible, { timeout: 8000 });
      assertEq(await page.locator('.vel-closing').count(), 0, 'the game again');
    },
  })),
  ...SIZES.slice(0, 2).map(({ tag, context }) => ({
    name: `offline, the leaderboard shows our own page from the service worker's cache (${tag})`,
    context,
    async run({ page, context, url, shot }) {
      const q = new URLSearchParams({ seed: '7', adLoadMs: '600000' });  // with the service worker
      await page.goto(`${url}?${q}`);
      await waitReady(page, { complete: true });
      await page.evaluate(() => navigator.serviceWorker.ready);
      await page.reload();
      await waitReady(page, { complete: true });
      await waitElement(page, 'lobby', (e) => e.visible, { timeout: 8000 });
      await context.setOffline(true);
      await tap(page, 'lobby.settingsBtn');
      await waitElement(page, 'settings.leaderBoard', (e) => e.visible);
      await tap(page, 'settings.leaderBoard');
      const frame = await (await page.waitForSelector('iframe.vel-webview', { timeout: 10000 })).contentFrame();
      const h1 = await frame.waitForSelector('h1', { state: 'attached', timeout: 10000 });
      assertEq(await h1.textContent(), 'The leaderboard is offline', 'our own offline page');
      await page.waitForTimeout(300);
      await shot(`feel-leaderboard-offline-${tag}`);
      await context.setOffline(false);
    },
  })),
];
