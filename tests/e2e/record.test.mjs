// The player record in localStorage when the browser refuses it: every write refused (private
// modes) or only the record's writes (full storage, quota). The game tells the player once that
// progress cannot be saved and plays on. And how a stored record is read: a value of a wrong kind
// drops that key alone; a NUL or anything after the JSON text makes the record damaged.
import path from 'node:path';
import { assert, assertEq, element, gameAddress, openPage, repoRoot, tap, waitElement, waitReady } from './lib.mjs';

const RECORD_KEY = 'velmora/record/myScoresObject';

// Storage.prototype.setItem throws a quota error for every key (private mode) or for records only.
function refuseWrites(onlyRecords) {
  const real = Storage.prototype.setItem;
  Storage.prototype.setItem = function (key, value) {
    if (!onlyRecords || String(key).startsWith('velmora/record/'))
      throw new DOMException('The quota has been exceeded.', 'QuotaExceededError');
    return real.call(this, key, value);
  };
}

async function openGame(page, url) {
  await page.goto(gameAddress(url));
  await waitReady(page, { complete: true });
}

const notices = (page) => page.evaluate(() => window.velmoraTest.log().filter((l) => l.includes('could not save')));

export const tests = [
  {
    name: 'refused saves: one in-game notice that progress cannot be saved, and play goes on',
    async run({ page, browser, url, shot }) {
      for (const onlyRecords of [false, true]) {
        const p = onlyRecords ? await browser.newPage({ viewport: { width: 1280, height: 720 } }) : page;
        await p.addInitScript(refuseWrites, onlyRecords);
        await openGame(p, url);
        const notice = await waitElement(p, 'saveNotice', (e) => e.visible);
        assert(notice.input === false, 'the notice lets taps through');
        assertEq((await element(p, 'saveNotice.title')).text, 'PROGRESS CANNOT BE SAVED', 'title');
        await waitElement(p, 'lobby', (e) => e.visible, { timeout: 8000 });
        await p.waitForTimeout(200);
        assert(await element(p, 'saveNotice'), 'the notice stays over the lobby');
        if (!onlyRecords) await shot('saveNotice-lobby-1280x720');
        await tap(p, 'lobby.iconHolder.game2');
        await waitElement(p, 'gameFive', (e) => e.visible);
        // It goes by itself; a spin (more refused saves) brings no second one.
        await p.waitForFunction(() => !window.velmoraTest.element('saveNotice'), null, { timeout: 8000 });
        await tap(p, 'gameFive.buttonCont.spinBtn');
        await waitElement(p, 'gameFive.buttonCont.spinBtn', (e) => !e.input, { timeout: 2000 });
        await waitElement(p, 'gameFive.buttonCont.spinBtn', (e) => e.input, { timeout: 12000 });
        assertEq(await element(p, 'saveNotice'), null, 'no second notice');
        assertEq((await notices(p)).length, 1, `one log line for the run of failures (${onlyRecords ? 'quota' : 'private mode'})`);
        assertEq(await p.evaluate((k) => localStorage.getItem(k), RECORD_KEY), null, 'nothing stored');
        assertEq(await p.$('.vel-error'), null, 'no error overlay');
        if (onlyRecords) await p.close();
      }
      // The notice at the phone sizes, landscape and portrait.
      for (const [w, h] of [[844, 390], [390, 844]]) {
        const ctx = await browser.newContext({ viewport: { width: w, height: h }, deviceScaleFactor: 3 });
        const p = await ctx.newPage();
        await p.addInitScript(refuseWrites, false);
        await openGame(p, url);
        await waitElement(p, 'lobby', (e) => e.visible, { timeout: 8000 });
        await p.waitForTimeout(200);
        assert(await element(p, 'saveNotice'), `notice over the lobby at ${w}x${h}`);
        await p.screenshot({ path: path.join(repoRoot, `build/e2e/saveNotice-lobby-${w}x${h}.png`) });
        await ctx.close();
      }
    },
  },
  {
    name: 'a stored value of a wrong kind drops that key alone; a NUL after the JSON damages the record',
    async run({ page, url }) {
      await openPage(page, url);
      const cases = [
        { text: '{"balance": 7300, "lastPlayed": null, "x": [1]}', balance: '7300', damaged: false },
        { text: '{"balance": 7300, "lastPlayed": {"$date": "2026-02-30T00:00:00.000"}}', balance: '7300', damaged: false },
        { text: '{"balance": 7300}\u0000{"balance": 1}', balance: '5000', damaged: true },
        { text: '{"balance": 7300} trailing', balance: '5000', damaged: true },
      ];
      for (const c of cases) {
        await page.evaluate(([k, v]) => { localStorage.clear(); localStorage.setItem(k, v); }, [RECORD_KEY, c.text]);
        await openPage(page, url);
        await waitElement(page, 'testScreen.balanceText', (e) => e.text === c.balance);
        const kept = await page.evaluate((k) => localStorage.getItem(k + '.damaged'), RECORD_KEY);
        assertEq(kept, c.damaged ? c.text : null, `kept aside: ${JSON.stringify(c.text)}`);
        const log = await page.evaluate(() => window.velmoraTest.log());
        if (!c.damaged) assert(log.some((l) => l.includes('lastPlayed held')), `a log line for the dropped key: ${log}`);
      }
    },
  },
];
