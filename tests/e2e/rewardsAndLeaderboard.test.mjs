// The game's ads and prompts in the browser: a rewarded video watched to its end doubles the next
// win, the leaderboard posts the score to velmora-server and shows the player's rank; the toast, the
// gift dialog and the rate prompt. Screenshots at a laptop size and at a phone held sideways.
import { assert, assertEq, closeCelebration, element, tap, waitElement, waitReady } from './lib.mjs';

const SIZES = [
  { tag: '1280x720', context: { viewport: { width: 1280, height: 720 } } },
  { tag: '844x390', context: { viewport: { width: 844, height: 390 }, deviceScaleFactor: 3 } },
];

async function openGame(page, url, query) {
  const q = new URLSearchParams({ sw: '0', seed: '7', ...query });
  await page.goto(`${url}?${q}`);
  await waitReady(page, { complete: true });
  await waitElement(page, 'lobby.iconHolder.game2', (e) => e.visible, { timeout: 8000 });
  await tap(page, 'lobby.iconHolder.game2');
  await waitElement(page, 'gameFive.buttonCont.spinBtn', (e) => e.visible);
}

const record = (page) => page.evaluate(() => window.velmoraTest.record('myScoresObject'));

export const tests = SIZES.flatMap(({ tag, context }) => [
  {
    name: `a watched video doubles the win and the leaderboard ranks the player (${tag})`,
    context,
    async run({ page, url, shot }) {
      // The first draw picks the ad profile; then a forced three-bar win of 8 x the bet of 3.
      await openGame(page, url, { adVideoSeconds: '1', adLoadMs: '300', rules: '0.3,0.5,0.1,0.5,0.5,0.5' });
      // The interstitial requested in the lobby shows as the machine opens.
      const inter = await page.waitForSelector('.vel-ad[data-kind="interstitial"]', { timeout: 3000 }).catch(() => null);
      if (inter) await page.click('.vel-ad .close');
      await page.waitForFunction(() => window.velmoraTest.ads().videoReady);
      await tap(page, 'gameFive.buttonCont.videoBtn');
      await page.waitForSelector('.vel-ad[data-kind="video"]');
      await shot(`ads-video-${tag}`);
      await page.waitForFunction(() => document.querySelector('.vel-ad .countdown').textContent === 'Reward earned!');
      await page.click('.vel-ad .close');
      await waitElement(page, 'gameFive.timerDisp', (e) => e.visible);
      const left = await waitElement(page, 'gameFive.timerDisp.doubleTimeLeftText', (e) => / Sec$/.test(e.text));
      assert(Number.parseInt(left.text, 10) >= 55, `countdown: ${left.text}`);
      assertEq((await element(page, 'gameFive.buttonCont.videoBtn')).visible, false, 'video button hidden');
      await shot(`ads-countdown-${tag}`);

      await tap(page, 'gameFive.buttonCont.spinBtn');
      await waitElement(page, 'gameFive.buttonCont.spinBtn', (e) => e.input, { timeout: 6000 });
      assertEq((await element(page, 'gameFive.winText')).text, '48', 'the win of 24 counted twice');
      assertEq((await record(page)).balance, 5045, 'balance after the doubled win');
      assert(await closeCelebration(page, 'gameFive'), 'the doubled win (16 x the bet) is celebrated');

      // The leaderboard: the post reaches the server before the page, which ranks the player.
      await tap(page, 'gameFive.buttonCont.leaderBoardBtn');
      await page.waitForFunction(() => window.velmoraTest.webView());
      const view = await page.evaluate(() => window.velmoraTest.webView());
      const deviceId = await page.evaluate(() => localStorage.getItem('velmora/deviceId'));
      assert(view.src.endsWith(`/get/korvex/webviewleaderboard/alltime/5045/${deviceId}`), `page address: ${view.src}`);
      assertEq(JSON.stringify(view.rect), JSON.stringify({ x: 370, y: 114, width: 970, height: 670 }), 'stage rectangle');
      const frame = await (await page.waitForSelector('iframe.vel-webview')).contentFrame();
      const mine = await frame.waitForSelector('tr.me', { timeout: 5000 });
      const row = await mine.textContent();
      assert(/5,045/.test(row), `the player's own row: ${row}`);
      assert(!(await frame.$('.unranked')), 'the player is ranked');
      // The post carried the device's key, kept beside the record: a post for this id without it is refused.
      assert(/^[0-9a-f]{32}$/.test(await page.evaluate(() => localStorage.getItem('velmora/deviceKey'))), 'device key kept');
      const stranger = await page.evaluate(async (id) => (await fetch('/post/korvex/score/', {
        method: 'POST',
        body: new URLSearchParams({ status: 'postScore', deviceID: id, score: '1', userData: '{"levelNumber": 1}' }),
      })).status, deviceId);
      assertEq(stranger, 403, 'a post for this id without its key');
      await page.waitForTimeout(300);
      await shot(`ads-leaderboard-${tag}`);
      await tap(page, 'closeButtonBtn');
      await page.waitForFunction(() => !window.velmoraTest.webView());
      assertEq(await element(page, 'loading'), null, 'backdrop gone');
    },
  },
  {
    name: `no video shows the toast; a spent balance brings the gift; the rate prompt in a later run (${tag})`,
    context,
    async run({ page, url, shot }) {
      // A second run with 6 credits: a losing spin at bet 3 leaves 3.
      await page.goto(`${url}?sw=0&screen=test`);
      await page.evaluate(() => localStorage.setItem('velmora/record/myScoresObject',
        JSON.stringify({ balance: 6, totalOpen: 1, levelNumber: 1, diamond: 0 })));
      await openGame(page, url, { adLoadMs: '600000', rules: '0.3,0.5,0.5,0,0.05,0.1' });
      await tap(page, 'gameFive.buttonCont.videoBtn');
      await waitElement(page, 'noVideoToast', (e) => e.visible);
      await shot(`ads-toast-${tag}`);
      await page.waitForFunction(() => !window.velmoraTest.element('noVideoToast'), null, { timeout: 4000 });

      await tap(page, 'gameFive.buttonCont.spinBtn');
      const button = await page.waitForSelector('.vel-dialog button', { timeout: 6000 });
      assertEq(await page.textContent('.vel-dialog h2'), 'No Credits', 'gift title');
      assertEq(await button.textContent(), 'Thank You', 'gift button');
      assertEq(await page.evaluate(() => document.activeElement.textContent), 'Thank You', 'the button has the focus');
      await shot(`ads-gift-${tag}`);
      await page.keyboard.press('Enter');
      await page.waitForFunction(() => window.velmoraTest.record('myScoresObject').balance === 10003, null, { timeout: 4000 });

      await waitElement(page, 'ratePage', (e) => e.visible);
      await shot(`ads-rate-${tag}`);
      await tap(page, 'ratePage.laterBtn');
      await page.waitForFunction(() => !window.velmoraTest.element('ratePage'));
      assert(!('ratedStatus' in (await record(page))), 'later writes nothing');
    },
  },
]);
