// Drawing and input: the page fills the window at the device's pixel ratio, the stage scaled
// uniformly into it, and real mouse and touch input reaches elements through the runtime's hit testing.
import { assert, assertEq, element, near, openPage, pauseClock, stagePixel, statusIs, tap, waitElement } from './lib.mjs';

const BG = [0x1b, 0x23, 0x33];
const ORANGE = [0xff, 0x88, 0x00];
const sameColor = (px, rgb) => px.slice(0, 3).every((v, i) => Math.abs(v - rgb[i]) <= 3);

export const tests = [
  {
    name: 'the test page fills the window at the pixel ratio, the stage uniformly scaled and centred',
    context: { viewport: { width: 1000, height: 700 }, deviceScaleFactor: 2 },
    async run({ page, url, shot }) {
      await openPage(page, url);
      const size = await page.evaluate(() => {
        const c = document.getElementById('stage');
        const r = c.getBoundingClientRect();
        return { w: c.width, h: c.height, css: [r.left, r.top, r.width, r.height] };
      });
      assertEq(size, { w: 2000, h: 1400, css: [0, 0, 1000, 700] }, 'canvas backing store and box');
      // One scale on both axes (2000 / 1708): the stage is 2000 x 1124 canvas pixels, 138 below the top.
      const rect = await page.evaluate(() => [window.velmoraTest.stageToClient(0, 0), window.velmoraTest.stageToClient(1708, 960)]);
      assert(near(rect[0].x, 0, 1e-6) && near(rect[1].x, 1000, 1e-6), 'the stage spans the width');
      assert(near(rect[0].y, 69, 0.5) && near(rect[1].y - rect[0].y, 960 * 1000 / 1708, 1e-6), 'centred at its own height');
      // The orange box (stage 100..180, 700..780) lands at its stage position; the margins above
      // and below carry the background, never black.
      assert(sameColor(await stagePixel(page, 140, 740), ORANGE), 'orange box at its stage position');
      assert(sameColor(await stagePixel(page, 1600, 600), BG), 'background beside it');
      assert(sameColor(await stagePixel(page, 1707, 0), BG), 'background reaches the top-right corner');
      const margin = await page.evaluate(() => [...document.getElementById('stage').getContext('2d').getImageData(10, 4, 1, 1).data]);
      assert(sameColor(margin, BG), `the top margin extends the background (${margin})`);
      const s = await page.evaluate(() => window.velmoraTest.stats());
      assert(s.maxRasterRatio > 0 && s.maxRasterRatio <= 1.0001, `pictures rasterised at their drawn size (ratio ${s.maxRasterRatio})`);
      await shot('test-page-desktop-2x');

      await page.setViewportSize({ width: 700, height: 500 });
      await page.waitForFunction(() => document.getElementById('stage').width === 1400);
      await page.waitForTimeout(100);
      assert(sameColor(await stagePixel(page, 140, 740), ORANGE), 'orange box after a resize');
      assertEq(await page.evaluate(() => document.getElementById('stage').height), 1000, 'height follows the window');
    },
  },
  {
    name: 'mouse clicks go to the topmost visible element that takes input',
    async run({ page, url }) {
      await openPage(page, url);
      await tap(page, 'testScreen.buttons.saveBtn');
      await waitElement(page, 'testScreen.balanceText', (e) => e.text === '5100');
      // Hidden, input-disabled and covered buttons ignore a click at their centre.
      for (const name of ['hiddenBtn', 'disabledBtn', 'coveredBtn']) {
        const e = await element(page, `testScreen.buttons.${name}`);
        await page.mouse.click(e.clientX, e.clientY);
      }
      await page.waitForTimeout(150);
      assertEq((await element(page, 'testScreen.status')).text, 'ready', 'status after clicking blocked buttons');
      // A press that is released away from the element is no click.
      const save = await element(page, 'testScreen.buttons.saveBtn');
      await page.mouse.move(save.clientX, save.clientY);
      await page.mouse.down();
      await page.mouse.move(save.clientX, save.clientY + 300, { steps: 4 });
      await page.mouse.up();
      await page.waitForTimeout(150);
      assertEq((await element(page, 'testScreen.balanceText')).text, '5100', 'balance after a dragged-off press');
      // Visual states: the lamp plays while its button is on.
      await tap(page, 'testScreen.buttons.lampBtn');
      await waitElement(page, 'testScreen.lamp', (e) => e.playing);
      await tap(page, 'testScreen.buttons.muteBtn');
      await waitElement(page, 'testScreen.buttons.muteBtn', (e) => e.label === 'off');
    },
  },
  {
    name: 'after a gap in the frames (a hidden tab) the clock resumes instead of catching up',
    async run({ page, url }) {
      // The page's clock is driven: it runs from 10:00:00 until the timer is started, then only as
      // far as the test moves it.
      await page.clock.install({ time: new Date('2027-03-01T10:00:00Z') });
      await openPage(page, url);
      await pauseClock(page);
      await tap(page, 'testScreen.buttons.timerBtn');
      await statusIs(page, 'timer running');
      // 2.5 s without a frame, then a few frames: the three 500 ms firings are not made up at once.
      await page.clock.fastForward(2500);
      await page.clock.runFor(100);
      assertEq((await element(page, 'testScreen.status')).text, 'timer running', 'no firing made up after the gap');
      await page.clock.runFor(1600);
      await statusIs(page, 'timer done');
      // The device's date follows the page's across the gap.
      await tap(page, 'testScreen.buttons.clockBtn');
      const shown = await waitElement(page, 'testScreen.status', (e) => /^\d{4}-/.test(e.text));
      const pageNow = await page.evaluate(() => Date.now());
      const shownMs = Date.parse(shown.text + 'Z');
      // (Within a frame or two: the runtime's date moves on with its clock between settings.)
      assert(Math.abs(shownMs - pageNow) <= 50, `device date ${shown.text} is the page's (${new Date(pageNow).toISOString()})`);
    },
  },
  {
    name: 'touch taps on a phone start a tween and a timer on the page clock',
    context: { viewport: { width: 844, height: 390 }, deviceScaleFactor: 3, isMobile: true, hasTouch: true },
    async run({ page, url, shot }) {
      await page.clock.install();
      await openPage(page, url);
      const css = await page.evaluate(() => ({
        touchAction: getComputedStyle(document.getElementById('stage')).touchAction,
        userSelect: getComputedStyle(document.body).userSelect,
        width: document.getElementById('stage').width,
      }));
      assertEq(css, { touchAction: 'none', userSelect: 'none', width: 844 * 3 }, 'canvas takes touches itself');
      const box0 = await element(page, 'testScreen.box');
      await tap(page, 'testScreen.buttons.tweenBtn', { touch: true });
      await statusIs(page, 'tween running');
      await waitElement(page, 'testScreen.box', (e) => e.tweening && e.x > box0.x);
      await statusIs(page, 'tween done', { timeout: 3000 });
      assert(near((await element(page, 'testScreen.box')).x, box0.x + 300, 1e-6), 'the box ends 300 units right');

      // The counter's texts are watched in the page at every frame, so a busy machine's slow polls
      // cannot miss one.
      const seen = page.evaluate(() => new Promise((resolve) => {
        const texts = [];
        const until = performance.now() + 6000;
        const step = () => {
          const c = window.velmoraTest.element('testScreen.counter');
          const text = c ? c.text : null;
          if (texts[texts.length - 1] !== text) texts.push(text);
          if (text === '3' || performance.now() > until) resolve(texts);
          else requestAnimationFrame(step);
        };
        requestAnimationFrame(step);
      }));
      // A failure below closes the page under the watcher: report that failure, not the watcher's.
      seen.catch(() => {});
      // From the tap on, the page's clock moves only as the test drives it: two of the three 500 ms
      // firings by 1.4 s, the third by 1.6 s.
      await pauseClock(page);
      await tap(page, 'testScreen.buttons.timerBtn', { touch: true });
      await page.clock.runFor(1400);
      assertEq((await element(page, 'testScreen.counter')).text, '2', 'two firings by 1.4 s');
      await page.clock.runFor(200);
      const texts = await seen;
      assertEq(texts.slice(-3), ['1', '2', '3'], 'the counter shows each firing');
      await statusIs(page, 'timer done');
      assertEq((await element(page, 'testScreen.counter')).text, '3', 'three firings');
      const scroll = await page.evaluate(() => [window.scrollX, window.scrollY, window.visualViewport.scale]);
      assertEq(scroll, [0, 0, 1], 'the page neither scrolled nor zoomed');
      await shot('test-page-phone-3x');
    },
  },
];
