// The house-ad network: a banner strip in its own band along the window's bottom, an interstitial and a
// rewarded video as full-screen overlays, readiness that follows load requests.
import { assert, assertEq, element, gameAddress, near, openPage, statusIs, tap, testCatalogue, waitElement, waitReady } from './lib.mjs';

const ads = (page) => page.evaluate(() => window.velmoraTest.ads());

// The game with an interstitial loaded in the lobby (200 ms), then Machine Five's tile tapped.
async function openFiveWithAdLoaded(page, url, query = {}) {
  await page.goto(gameAddress(url, { adLoadMs: '200', ...query }));
  await waitReady(page, { complete: true });
  await waitElement(page, 'lobby', (e) => e.visible, { timeout: 8000 });
  await page.waitForFunction(() => window.velmoraTest.ads().interstitialReady);
  await tap(page, 'lobby.iconHolder.game2');
}

export const tests = [
  {
    name: 'the banner is a full-width strip in a band of its own: the stage fits above it, and back without it',
    context: { viewport: { width: 1000, height: 600 } },
    async run({ page, url }) {
      await openPage(page, url);
      assertEq((await ads(page)).banner, 'visible', 'banner shown');
      const box = await (await page.$('.vel-banner')).boundingBox();
      const corner = () => page.evaluate(() => [window.velmoraTest.stageToClient(0, 0), window.velmoraTest.stageToClient(1708, 960)]);
      // A window 600 px high takes the 50 px smart banner. The centred stage (1000 x 562) would
      // leave 19 px below it, too little: the stage fits the 550 px above the band, proportions kept.
      assert(near(box.x, 0, 1) && near(box.width, 1000, 1) && near(box.y, 550, 1) && near(box.height, 50, 1),
        `full width along the bottom: ${JSON.stringify(box)}`);
      const [a, b] = await corner();
      assert(near(b.y - a.y, 550, 1) && near(b.x - a.x, 550 * 1708 / 960, 1.5) && near(a.y, 0, 1), `stage above the band: ${JSON.stringify([a, b])}`);
      // Input follows: a tap at the stage's centre maps to the stage's centre.
      const mid = await page.evaluate(([x, y]) => window.velmoraTest.clientToStage(x, y), [(a.x + b.x) / 2, (a.y + b.y) / 2]);
      assert(near(mid.x, 854, 1) && near(mid.y, 480, 1), `input mapping: ${JSON.stringify(mid)}`);
      // Without the banner the stage takes the whole window again.
      await page.evaluate(() => window.VelmoraHost.ads.destroyBanner());
      const [c, d] = await corner();
      assert(near(d.x - c.x, 1000, 1) && near(c.y, 19, 1), `stage without the band: ${JSON.stringify([c, d])}`);
      assertEq(await page.evaluate(() => window.velmoraTest.bannerRect()), null, 'no band');
    },
  },
  {
    name: 'a rewarded video rewards only once its countdown has run out',
    async run({ page, url, shot }) {
      await openPage(page, url, { adVideoSeconds: '1.5', adLoadMs: '200', adCaps: 'off' });
      await page.waitForFunction(() => window.velmoraTest.ads().videoReady);
      await tap(page, 'testScreen.buttons.videoBtn');
      await statusIs(page, 'video started');
      assertEq((await ads(page)).overlay, 'video', 'video overlay up');
      await shot('rewarded-video');
      await statusIs(page, 'video rewarded', { timeout: 4000 });
      await page.click('.vel-ad .close');
      await statusIs(page, 'video closed');
      assertEq((await ads(page)).overlay, null, 'overlay gone');

      // Nothing was requested since: not ready; the tap requests one, a later tap plays it.
      await tap(page, 'testScreen.buttons.videoBtn');
      await statusIs(page, 'video not ready');
      await page.waitForFunction(() => window.velmoraTest.ads().videoReady);
      await tap(page, 'testScreen.buttons.videoBtn');
      await statusIs(page, 'video started');
      await page.click('.vel-ad .close');  // early: before the countdown ends
      await statusIs(page, 'video closed');
      await page.waitForTimeout(2000);
      assertEq((await element(page, 'testScreen.status')).text, 'video closed', 'no reward after an early close');
    },
  },
  {
    name: 'an interstitial shows when loaded, reports its dismissal, and nothing when not loaded',
    async run({ page, url, shot }) {
      await openPage(page, url, { adLoadMs: '200', adCaps: 'off' });
      await page.waitForFunction(() => window.velmoraTest.ads().interstitialReady);
      await tap(page, 'testScreen.buttons.interBtn');
      await page.waitForSelector('.vel-ad[data-kind="interstitial"]');
      await shot('interstitial');
      // The overlay takes the input: the canvas below gets no click.
      const save = await element(page, 'testScreen.buttons.saveBtn');
      await page.mouse.click(save.clientX, save.clientY);
      await page.click('.vel-ad .close');
      await statusIs(page, 'interstitial dismissed');
      assertEq((await element(page, 'testScreen.balanceText')).text, '5000', 'no click through the overlay');
      await tap(page, 'testScreen.buttons.interBtn');
      await page.waitForTimeout(200);
      assertEq((await ads(page)).overlay, null, 'nothing shown when none is loaded');
    },
  },
  {
    name: 'the overlays\' buttons work from the keyboard: Tab goes round them, Enter and Space press them',
    async run({ page, url }) {
      await openPage(page, url, { adVideoSeconds: '0.5', adLoadMs: '200', adCaps: 'off' });
      await page.waitForFunction(() => window.velmoraTest.ads().interstitialReady);
      await tap(page, 'testScreen.buttons.interBtn');
      await page.waitForSelector('.vel-ad[data-kind="interstitial"]');
      const focused = () => page.evaluate(() => document.activeElement && document.activeElement.className);
      assertEq(await focused(), 'close', 'the close button has the focus');
      await page.keyboard.press('Tab');
      assertEq(await focused(), 'card', 'Tab reaches the card');
      await page.keyboard.press('Shift+Tab');
      assertEq(await focused(), 'close', 'and goes back round to the close button');
      await page.keyboard.press('Enter');
      await statusIs(page, 'interstitial dismissed', { timeout: 2000 });
      assertEq((await ads(page)).overlay, null, 'Enter closed the interstitial');

      await page.waitForFunction(() => window.velmoraTest.ads().videoReady);
      await tap(page, 'testScreen.buttons.videoBtn');
      await statusIs(page, 'video rewarded', { timeout: 4000 });
      await page.keyboard.press('Space');
      await statusIs(page, 'video closed', { timeout: 2000 });
      assertEq((await ads(page)).overlay, null, 'Space closed the video');
    },
  },
  {
    name: 'an ad over a dialog gives the focus back to the dialog\'s button once it closes',
    async run({ page, url }) {
      await openPage(page, url, { adLoadMs: '200', adCaps: 'off' });
      await page.waitForFunction(() => window.velmoraTest.ads().interstitialReady);
      await page.evaluate(() => window.VelmoraHost.showDialog(77, 'EXIT?', 'Leave the game?', ['YES', 'NO']));
      await page.keyboard.press('Tab');  // from YES to NO
      const focused = () => page.evaluate(() => document.activeElement && (document.activeElement.dataset.label || document.activeElement.className));
      assertEq(await focused(), 'NO', 'Tab moved to the second button');
      await page.evaluate(() => window.VelmoraHost.ads.showInterstitial());
      assertEq(await focused(), 'close', 'the ad takes the focus');
      await page.keyboard.press('Enter');
      await page.waitForFunction(() => !window.velmoraTest.ads().overlay);
      assertEq(await focused(), 'NO', 'back on the dialog\'s button');
      await page.keyboard.press('Enter');
      assertEq(await page.evaluate(() => window.velmoraTest.dialogs().length), 0, 'Enter there answered the dialog');
    },
  },
  {
    name: 'a new player\'s first session has no interstitial: opening a machine shows none although one is loaded',
    async run({ page, url }) {
      await openFiveWithAdLoaded(page, url);
      await waitElement(page, 'gameFive', (e) => e.visible);
      await page.waitForTimeout(500);
      assertEq((await ads(page)).overlay, null, 'no interstitial over the first machine');
      assertEq((await ads(page)).interstitialReady, true, 'the loaded one waits for a later session');
    },
  },
  {
    name: 'house ads lead somewhere: the interstitial\'s card and the banner\'s PLAY open the promoted machine',
    timeoutMs: 60000,
    async run({ page, url, shot }) {
      await page.addInitScript(() => {
        if (!sessionStorage.getItem('velmoraAds')) {
          localStorage.setItem('velmora/record/myScoresObject',
            JSON.stringify({ balance: 500000, levelNumber: 99, diamond: 0, totalOpen: 1, soundStatus: 'on', ratedStatus: 'rated' }));
          sessionStorage.setItem('velmoraAds', '1');
        }
      });
      await openFiveWithAdLoaded(page, url, { adCaps: 'off' });
      await page.waitForSelector('.vel-ad[data-kind="interstitial"]');
      // An open machine, not the one on screen, with fresh copy; a close button of at least 44 px.
      const promo = (await ads(page)).promotion;
      assert(promo.unlocked && promo.machine !== 5 && !/Opens at level/.test(promo.line), `promotion: ${JSON.stringify(promo)}`);
      const close = await (await page.$('.vel-ad .close')).boundingBox();
      assert(close.width >= 44 && close.height >= 44, `close button ${close.width} x ${close.height}`);
      await shot('house-ad-interstitial');
      await page.click('.vel-ad .card');
      assertEq((await ads(page)).overlay, null, 'the card closes the ad');
      // The promoted machine's screen, as the catalogue has it (the test build's catalogue also holds
      // a synthetic machine, which velmora-par-added lists).
      const screens = Object.fromEntries(testCatalogue().map((m) => [m.number, m.screen]));
      // Through the lobby (four seconds of splash), as leaving a machine always goes.
      await waitElement(page, screens[promo.machine], (e) => e.visible, { timeout: 8000 });
      await page.waitForSelector('.vel-ad[data-kind="interstitial"]', { timeout: 3000 }).then(() => page.click('.vel-ad .close')).catch(() => {});
      await page.evaluate(() => window.VelmoraHost.ads.setBannerVisible(true));
      const next = (await ads(page)).promotion;
      assert(next.unlocked && next.machine !== promo.machine, `the banner promotes another open machine: ${JSON.stringify(next)}`);
      await waitElement(page, `${screens[promo.machine]}.buttonCont.spinBtn`, (e) => e.input);
      await page.click('.vel-banner .cta');
      await waitElement(page, screens[next.machine] || 'gameFive', (e) => e.visible, { timeout: 8000 });
    },
  },
  {
    name: 'a house ad for a locked machine says when it unlocks and opens nothing',
    async run({ page, url, shot }) {
      await openFiveWithAdLoaded(page, url, { adCaps: 'off' });
      await page.waitForSelector('.vel-ad[data-kind="interstitial"]');
      const promo = (await ads(page)).promotion;
      assertEq([promo.machine, promo.unlocked, promo.unlockLevel], [1, false, 3], 'a new player is shown Machine One, at level 3');
      await page.click('.vel-ad .card');
      const note = await page.waitForSelector('.vel-ad .vel-ad-note');
      assertEq(await note.textContent(), `${promo.title} unlocks at level 3`, 'the card says when it unlocks');
      assertEq((await ads(page)).overlay, 'interstitial', 'and the ad stays');
      await shot('house-ad-locked');
      await page.click('.vel-ad .close');
      assertEq((await ads(page)).banner, 'visible', 'the dismissal shows the banner again');
      await page.click('.vel-banner .cta');
      const bannerNote = await page.waitForSelector('.vel-ad-note');
      assert((await bannerNote.textContent()).endsWith('unlocks at level 3'), 'PLAY says it too');
      await page.waitForTimeout(1000);
      assert(await element(page, 'gameFive'), 'still on Machine Five');
    },
  },
];
