// The browser services behind the platform interfaces: localStorage, dialogs, the back key,
// Web Audio, fetch, the web view, new tabs and the lifecycle events.
import fs from 'node:fs';
import path from 'node:path';
import { assert, assertEq, element, near, openPage, statusIs, tap, waitElement, webDir } from './lib.mjs';

const RECORD_KEY = 'velmora/record/myScoresObject';
const LEADERBOARD = 'http://127.0.0.1:8080/get/korvex/webviewleaderboard/alltime/**';
const SCORE_POST = 'http://127.0.0.1:8080/post/korvex/score/';

export const tests = [
  {
    name: 'the record survives a reload; a damaged one is kept aside, not overwritten',
    async run({ page, url }) {
      await openPage(page, url);
      await tap(page, 'testScreen.buttons.saveBtn');
      await tap(page, 'testScreen.buttons.saveBtn');
      await waitElement(page, 'testScreen.balanceText', (e) => e.text === '5200');
      const rec = await page.evaluate(() => window.velmoraTest.record('myScoresObject'));
      assertEq(rec.balance, 5200, 'stored balance');
      assert(/^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}$/.test(rec.lastPlayed), `lastPlayed is a date-time (${rec.lastPlayed})`);
      const raw = JSON.parse(await page.evaluate((k) => localStorage.getItem(k), RECORD_KEY));
      assertEq(raw.balance, 5200, 'localStorage holds the record as JSON');
      assert(typeof raw.lastPlayed.$date === 'string', 'dates are tagged');

      await page.reload();
      await openPage(page, url);
      await waitElement(page, 'testScreen.balanceText', (e) => e.text === '5200');

      const damaged = '{"balance": 9999, "lastPlayed": ';
      await page.evaluate(([k, v]) => localStorage.setItem(k, v), [RECORD_KEY, damaged]);
      await openPage(page, url);
      await waitElement(page, 'testScreen.balanceText', (e) => e.text === '5000');
      await tap(page, 'testScreen.buttons.saveBtn');
      await waitElement(page, 'testScreen.balanceText', (e) => e.text === '5100');
      const kept = await page.evaluate((k) => localStorage.getItem(k + '.damaged'), RECORD_KEY);
      assertEq(kept, damaged, 'the damaged text is kept aside');
      // A second, different damage goes beside the first one.
      await page.evaluate(([k]) => localStorage.setItem(k, '[1,2'), [RECORD_KEY]);
      await openPage(page, url);
      const keys = await page.evaluate(() => Object.keys(localStorage).filter((k) => k.includes('.damaged')).sort());
      assertEq(keys, [RECORD_KEY + '.damaged', RECORD_KEY + '.damaged.2'], 'both damaged copies kept');
      // A record nested 10,000 deep is damage too (it once overflowed the module's stack and the page
      // stayed on its loading text): kept aside, and the page plays on a fresh record.
      const deep = '{"balance": ' + '['.repeat(10000) + ']'.repeat(10000) + '}';
      await page.evaluate(([k, v]) => localStorage.setItem(k, v), [RECORD_KEY, deep]);
      await openPage(page, url);
      await waitElement(page, 'testScreen.balanceText', (e) => e.text === '5000');
      assertEq(await page.evaluate((k) => localStorage.getItem(k + '.damaged.3'), RECORD_KEY), deep, 'the deep record kept aside');
    },
  },
  {
    name: 'dialogs are HTML overlays that report the chosen label; Escape cancels them',
    async run({ page, url, shot }) {
      await openPage(page, url);
      await tap(page, 'testScreen.buttons.dialogBtn');
      await page.waitForSelector('.vel-dialog');
      assertEq(await page.evaluate(() => window.velmoraTest.dialogs().map((d) => d.labels)), [['YES', 'NO']], 'labels');
      assertEq(await page.textContent('.vel-dialog h2'), 'EXIT?', 'title');
      await shot('dialog-yes-no');
      await page.click('.vel-dialog button[data-label="NO"]');
      await statusIs(page, 'dialog NO');
      assertEq(await page.$('.vel-dialog'), null, 'the overlay is gone');

      await tap(page, 'testScreen.buttons.alertBtn');
      await page.waitForSelector('.vel-dialog');
      await page.keyboard.press('Escape');
      await statusIs(page, 'alert ');  // dismissed without a button: the empty label
    },
  },
  {
    name: 'keys arrive by their browser names, the history back gesture as back',
    async run({ page, url }) {
      await openPage(page, url);
      await page.keyboard.press('Escape');
      await statusIs(page, 'key Escape');
      await tap(page, 'testScreen.buttons.rollBtn');
      await waitElement(page, 'testScreen.status', (e) => e.text.startsWith('roll '));
      await page.keyboard.press('Backspace');
      await statusIs(page, 'key Backspace');
      await page.keyboard.press('Space');
      await statusIs(page, 'key  ');
      await tap(page, 'testScreen.buttons.rollBtn');
      await waitElement(page, 'testScreen.status', (e) => e.text.startsWith('roll '));
      const before = page.url();
      await page.evaluate(() => history.back());
      await statusIs(page, 'key back');
      assertEq(page.url(), before, 'the page stays');
      await page.keyboard.press('a');
      await statusIs(page, 'key a');
    },
  },
  {
    name: 'a sound plays through Web Audio, ends with its completion, and mute sets the volume',
    async run({ page, url, log }) {
      await openPage(page, url);
      await tap(page, 'testScreen.buttons.soundBtn');
      await statusIs(page, 'sound playing');
      await page.waitForFunction(() => window.velmoraTest.audio().state === 'running');
      await statusIs(page, 'sound done', { timeout: 8000 });
      assertEq((await page.evaluate(() => window.velmoraTest.audio())).playing, 0, 'no channel left');
      // Stopping a playing sound reports no completion.
      await tap(page, 'testScreen.buttons.soundBtn');
      await statusIs(page, 'sound playing');
      await tap(page, 'testScreen.buttons.stopBtn');
      await statusIs(page, 'sound stopped');
      await page.waitForTimeout(1500);
      assertEq((await element(page, 'testScreen.status')).text, 'sound stopped', 'no completion after stop');
      await tap(page, 'testScreen.buttons.muteBtn');
      await page.waitForFunction(() => window.velmoraTest.audio().volume === 0);
      await tap(page, 'testScreen.buttons.muteBtn');
      await page.waitForFunction(() => window.velmoraTest.audio().volume === 1);
    },
  },
  {
    name: 'form POST with fetch, the web view over its stage rectangle, and a new tab',
    async run({ page, context, url, shot }) {
      const posts = [];
      await context.route(SCORE_POST, (route) => {
        posts.push({ body: route.request().postData(), type: route.request().headers()['content-type'] });
        route.fulfill({ status: 201, body: 'ok', headers: { 'access-control-allow-origin': '*' } });
      });
      await context.route(LEADERBOARD, (route) => route.fulfill({
        status: 200, contentType: 'text/html',
        body: '<body style="margin:0;background:#f5c542;font:bold 40px sans-serif">LEADERBOARD</body>',
      }));
      await context.route('https://example.invalid/**', (route) => route.fulfill({ status: 200, body: 'store page' }));
      await openPage(page, url);
      await tap(page, 'testScreen.buttons.postBtn');
      await statusIs(page, 'http 201');
      const deviceId = await page.evaluate(() => localStorage.getItem('velmora/deviceId'));
      assert(/^[0-9a-f]{32}$/.test(deviceId || ''), `a device id is kept (${deviceId})`);
      assertEq(posts.length, 1, 'one post');
      assertEq(Object.fromEntries(new URLSearchParams(posts[0].body)), { status: 'postScore', deviceID: deviceId, score: '5000' }, 'form fields');
      assert(posts[0].type.startsWith('application/x-www-form-urlencoded'), 'form-encoded');

      await tap(page, 'testScreen.buttons.webBtn');
      const frame = await page.waitForSelector('iframe.vel-webview');
      const src = await frame.getAttribute('src');
      assertEq(src, `http://127.0.0.1:8080/get/korvex/webviewleaderboard/alltime/5000/${deviceId}`, 'web view address');
      // Stage rectangle 0,0 970x670, wherever the stage lies (above the test screen's banner band).
      const box = await frame.boundingBox();
      const [a, b] = await page.evaluate(() => [window.velmoraTest.stageToClient(0, 0), window.velmoraTest.stageToClient(970, 670)]);
      assert(near(box.x, a.x, 1) && near(box.y, a.y, 1) && near(box.width, b.x - a.x, 1) && near(box.height, b.y - a.y, 1),
        `iframe over the stage rectangle: ${JSON.stringify(box)} against ${JSON.stringify([a, b])}`);
      const inner = await frame.contentFrame();
      await inner.waitForFunction(() => document.body && document.body.textContent === 'LEADERBOARD');
      await shot('web-view');
      await page.setViewportSize({ width: 854, height: 480 });
      // It follows the stage's scale: 970 units wide at the new fit.
      await page.waitForFunction(() => {
        const w = window.velmoraTest.stageToClient(970, 0).x - window.velmoraTest.stageToClient(0, 0).x;
        return w < 500 && Math.abs(document.querySelector('iframe.vel-webview').getBoundingClientRect().width - w) < 1;
      });

      // Chromium routes input to the (out-of-process) web view by the hit-test regions of the last
      // presented frame; until the resized frame is up, a tap beside the shrunken frame can still land
      // in its old rectangle.
      await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
      const [popup] = await Promise.all([context.waitForEvent('page'), tap(page, 'testScreen.buttons.openBtn')]);
      await popup.waitForLoadState();
      assertEq(popup.url(), 'https://example.invalid/store/velmora', 'opened in a new tab');
      await popup.close();

      posts.length = 0;
      await openPage(page, url);
      await tap(page, 'testScreen.buttons.postBtn');
      await statusIs(page, 'http 201');
      assertEq(new URLSearchParams(posts[0].body).get('deviceID'), deviceId, 'the device id is stable across reloads');
    },
  },
  {
    name: 'visibility changes activate and deactivate; notifications need the service worker and no refusal',
    async run({ page, context, url }) {
      await openPage(page, url);
      const setVisibility = (v) => page.evaluate((state) => {
        Object.defineProperty(document, 'visibilityState', { value: state, configurable: true });
        document.dispatchEvent(new Event('visibilitychange'));
      }, v);
      await setVisibility('hidden');
      await statusIs(page, 'deactivated');
      await setVisibility('visible');
      await statusIs(page, 'activated');
      assertEq(await page.evaluate(() => Notification.permission), 'default', 'nothing asked at load');
      assertEq(await page.evaluate(() => window.VelmoraHost.notificationsSupported()), false, 'unsupported without the service worker');
      await openPage(page, url, { sw: '1' });
      assertEq(await page.evaluate(() => Notification.permission), 'default', 'nothing asked at load');
      assertEq(await page.evaluate(() => window.VelmoraHost.notificationsSupported()), true, 'supported: a tap may ask');
      await context.grantPermissions(['notifications']);
      assertEq(await page.evaluate(() => window.VelmoraHost.notificationsSupported()), true, 'supported once granted');
      const before = (await element(page, 'testScreen.status')).text;
      await tap(page, 'testScreen.buttons.notifyBtn');
      await page.waitForTimeout(100);
      assertEq((await element(page, 'testScreen.status')).text, before, 'scheduling is quiet');
    },
  },
];
