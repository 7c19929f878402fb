// The house-ad network: a banner strip along the bottom of the stage, an interstitial and a
// rewarded video as full-screen overlays, readiness that follows load requests.
import { assert, assertEq, element, near, openPage, statusIs, tap } from './lib.mjs';

const ads = (page) => page.evaluate(() => window.velmoraTest.ads());

export const tests = [
  {
    name: 'the banner is a strip along the bottom of the stage',
    context: { viewport: { width: 1000, height: 600 } },
    async run({ page, url }) {
      await openPage(page, url);
      assertEq((await ads(page)).banner, 'visible', 'banner shown');
      const box = await (await page.$('.vel-banner')).boundingBox();
      // The stage keeps its proportions: 1000 x 562 here, centred; the strip is its bottom 90 units.
      const bottom = await page.evaluate(() => window.velmoraTest.stageToClient(0, 960).y);
      const k = 1000 / 1708;
      assert(near(box.x, 0, 1) && near(box.width, 1000, 1), `full width: ${JSON.stringify(box)}`);
      assert(near(box.y + box.height, bottom, 1) && near(bottom, 300 + 480 * k, 1) && near(box.height, 90 * k, 1),
        `at the bottom of the stage: ${JSON.stringify(box)}`);
    },
  },
  {
    name: 'a rewarded video rewards only once its countdown has run out',
    async run({ page, url, shot }) {
      await openPage(page, url, { adVideoSeconds: '1.5', adLoadMs: '200' });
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
      await openPage(page, url, { adLoadMs: '200' });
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
    name: 'the overlays\' focused close button works from the keyboard (Enter, Space)',
    async run({ page, url }) {
      await openPage(page, url, { adVideoSeconds: '0.5', adLoadMs: '200' });
      await page.waitForFunction(() => window.velmoraTest.ads().interstitialReady);
      await tap(page, 'testScreen.buttons.interBtn');
      await page.waitForSelector('.vel-ad[data-kind="interstitial"]');
      await page.keyboard.press('Tab');
      assert(await page.evaluate(() => document.activeElement === document.querySelector('.vel-ad .close')),
        'Tab keeps the focus on the close button');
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
      await openPage(page, url, { adLoadMs: '200' });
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
];
