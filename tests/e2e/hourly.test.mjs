// The hourly bonus, the settings overlay and the keys in the browser: a fresh player collects the
// bonus, watches the coins fly and the credits count up by 500 frame by frame, sees the countdown
// start at 59 : xx, opens settings from the lobby and from a machine, switches sound and
// notifications, and a reload keeps the countdown and the switch. The page's clock is driven: the
// collect comes half a minute into a minute and the clock then moves only as the test moves it, so
// the next bonus and the countdown's first reading are known. Space spins, a letter does nothing,
// Escape leaves the machine. Screenshots at 1280x720 and 844x390 (3x).
import { assert, assertEq, element, gameAddress, pauseClock, tap, waitElement, waitReady } from './lib.mjs';

async function open(page, url, query = {}) {
  await page.goto(gameAddress(url, query));
  await waitReady(page, { complete: true });
  await waitElement(page, 'lobby', (e) => e.visible, { timeout: 8000 });
}

// Taps collect and records, at every animation frame, the credit text and the first coin's place,
// until the credits have grown by 500.
async function collectAndWatch(page) {
  const watch = page.evaluate(() => new Promise((resolve) => {
    const t = window.velmoraTest;
    const texts = [];
    const coins = [];
    const until = performance.now() + 6000;
    const step = () => {
      const credits = t.element('lobby.totalCredits');
      const text = credits ? credits.text : null;
      if (texts[texts.length - 1] !== text) texts.push(text);
      const coin = t.element('coinNew');
      if (coin) coins.push({ x: coin.x, y: coin.y, scale: coin.scaleX });
      if (text === '5,500' || performance.now() > until) resolve({ texts, coins });
      else requestAnimationFrame(step);
    };
    requestAnimationFrame(step);
  }));
  watch.catch(() => {});  // a failure before it is awaited is the one to report
  await tap(page, 'lobby.hourlyBonusMc.collectBtn');
  return watch;
}

export const tests = [
  {
    name: 'hourly bonus: coins fly, 500 counted per frame, countdown, settings, kept after a reload',
    async run({ page, url, shot }) {
      await page.clock.install({ time: new Date('2027-03-01T10:00:05Z') });
      await open(page, url);
      const plate = await waitElement(page, 'lobby.hourlyBonusMc', (e) => e.visible && e.frame === 2);
      assert(plate, 'a fresh player sees the collect state');
      await page.waitForTimeout(600);
      await shot('hourly-collect-1280');

      // The collect at the next half minute (10:00:30, unless opening took longer); from then on the
      // clock moves only here. The next bonus is an hour on, at the start of its minute.
      const MINUTE = 60000;
      const collectAt = await pauseClock(page, (t) => Math.ceil((t - MINUTE / 2) / MINUTE) * MINUTE + MINUTE / 2);
      const seen = collectAndWatch(page);
      await page.clock.runFor(700);
      await shot('hourly-coins-1280');
      await page.clock.runFor(2300);
      const { texts, coins } = await seen;
      assertEq(texts, ['5,000', '5,250', '5,350', '5,450', '5,500'], 'the count steps 250, 100, 100, 50');
      assert(coins.length > 10, `coins seen in flight (${coins.length} frames)`);
      assert(coins.some((c) => c.x < 1400 && c.x > 420 && c.scale < 1), 'a coin on its way to the credits');
      const stored = await page.evaluate(() => window.velmoraTest.record());
      assertEq(stored.balance, 5500, 'stored balance');
      const nextBonus = Math.floor((collectAt + 60 * MINUTE) / MINUTE) * MINUTE;
      assertEq(stored.lastPlayed, new Date(nextBonus).toISOString().replace('Z', ''), 'the next bonus at the start of the minute an hour on');

      // Three seconds after a collect half a minute into its minute: 59 : 27, give or take the frame
      // in which the second's tick lands.
      assertEq((await element(page, 'lobby.hourlyBonusMc')).frame, 1, 'countdown after the collect');
      const left = (await element(page, 'lobby.hourlyBonusMc.bonusTimeLeft')).text;
      assert(/^59 : 2[678]$/.test(left), `countdown three seconds after the collect (${left})`);
      await shot('hourly-countdown-1280');
      await page.clock.resume();

      // Settings from the lobby: no lobby button, the menu lower.
      await tap(page, 'lobby.settingsBtn');
      await waitElement(page, 'settings', (e) => e.visible);
      assertEq((await element(page, 'settings.lobbyBtn')).visible, false, 'no lobby button from the lobby');
      assertEq((await element(page, 'settings.menuBg')).y, 432, 'menu at y 432');
      await tap(page, 'settings.notificationBtn');
      await waitElement(page, 'settings.notificationBtn', (e) => e.frame === 2);
      await shot('settings-lobby-1280');
      await page.keyboard.press('Escape');
      await waitElement(page, 'settings', () => true, { timeout: 2000 }).then(
        () => { throw new Error('Escape did not close the overlay'); }, () => {});

      // From a machine: with the lobby button; its sound button and the overlay's agree.
      await tap(page, 'lobby.iconHolder.game2');
      await waitElement(page, 'gameFive', (e) => e.visible, { timeout: 5000 });
      await page.waitForTimeout(300);
      await tap(page, 'gameFive.soundOnOff');
      await waitElement(page, 'gameFive.soundOnOff', (e) => e.frame === 2);
      await tap(page, 'gameFive.settingBtn');
      await waitElement(page, 'settings', (e) => e.visible);
      assertEq((await element(page, 'settings.lobbyBtn')).visible, true, 'lobby button from a machine');
      assertEq((await element(page, 'settings.soundOnOff')).frame, 2, 'the overlay shows sound off');
      await shot('settings-machine-1280');
      await tap(page, 'settings.lobbyBtn');
      await waitElement(page, 'lobby', (e) => e.visible, { timeout: 8000 });
      assertEq(await element(page, 'settings'), null, 'the lobby button closed the overlay');

      // A reload keeps the countdown and the switch.
      await open(page, url);
      await waitElement(page, 'lobby.hourlyBonusMc', (e) => e.visible && e.frame === 1, { timeout: 2000 });
      const after = (await element(page, 'lobby.hourlyBonusMc.bonusTimeLeft')).text;
      assert(/^5[89] : \d\d$/.test(after), `countdown after the reload, under an hour (${after})`);
      assertEq((await page.evaluate(() => window.velmoraTest.record())).notificationStatus, false, 'switch kept');
      await tap(page, 'lobby.settingsBtn');
      await waitElement(page, 'settings.notificationBtn', (e) => e.frame === 2);
      await waitElement(page, 'settings.soundOnOff', (e) => e.frame === 1);  // sound on again
    },
  },
  {
    name: 'hourly bonus and settings on a phone (844x390, 3x): the same flow by touch',
    context: { viewport: { width: 844, height: 390 }, deviceScaleFactor: 3, hasTouch: true, isMobile: true },
    async run({ page, url, shot }) {
      await open(page, url);
      await waitElement(page, 'lobby.hourlyBonusMc', (e) => e.visible && e.frame === 2);
      await page.waitForTimeout(600);
      await shot('hourly-collect-844');
      const seen = collectAndWatch(page);
      await page.waitForTimeout(700);
      await shot('hourly-coins-844');
      assertEq((await seen).texts.pop(), '5,500', 'counted to 5,500');
      await waitElement(page, 'lobby.hourlyBonusMc', (e) => e.visible && e.frame === 1, { timeout: 2000 });
      await shot('hourly-countdown-844');
      await tap(page, 'lobby.settingsBtn', { touch: true });
      await waitElement(page, 'settings', (e) => e.visible);
      await page.waitForTimeout(200);
      await shot('settings-lobby-844');
      await tap(page, 'settings.soundOnOff', { touch: true });
      await waitElement(page, 'settings.soundOnOff', (e) => e.frame === 2);
      await page.keyboard.press('Escape');
      await tap(page, 'lobby.iconHolder.game2', { touch: true });
      await waitElement(page, 'gameFive', (e) => e.visible, { timeout: 5000 });
      assertEq((await element(page, 'gameFive.soundOnOff')).frame, 2, 'the machine shows sound off');
      await tap(page, 'gameFive.settingBtn', { touch: true });
      await waitElement(page, 'settings', (e) => e.visible);
      await page.waitForTimeout(200);
      await shot('settings-machine-844');
    },
  },
  {
    name: 'keys: Space spins, a letter does nothing, Escape leaves the machine',
    async run({ page, url }) {
      await open(page, url);
      assert(await page.evaluate(() => Notification.permission) !== 'granted', 'nothing granted at load');
      await tap(page, 'lobby.iconHolder.game2');
      await waitElement(page, 'gameFive', (e) => e.visible, { timeout: 5000 });
      await page.waitForTimeout(300);
      for (const key of ['a', 'KeyQ', 'F', 'Tab']) await page.keyboard.press(key);
      await page.waitForTimeout(200);
      assert(await element(page, 'gameFive'), 'a letter does nothing');
      assertEq((await page.evaluate(() => window.velmoraTest.record())).balance, 5000, 'no spin from a letter');
      await page.keyboard.press('ArrowUp');
      await waitElement(page, 'gameFive.betText', (e) => e.text === '10');
      await page.keyboard.press('Space');
      await waitElement(page, 'gameFive.buttonCont.spinBtn', (e) => !e.input, { timeout: 2000 });
      assertEq((await page.evaluate(() => window.velmoraTest.record())).balance, 4990, 'Space took the bet');
      await waitElement(page, 'gameFive.buttonCont.spinBtn', (e) => e.input, { timeout: 15000 });
      await page.keyboard.press('Escape');
      await waitElement(page, 'lobby', (e) => e.visible, { timeout: 8000 });
    },
  },
  {
    name: 'notifications: shown through the service worker in their rhythm, asked for only from a tap',
    context: { viewport: { width: 1280, height: 720 }, permissions: ['notifications'] },
    async run({ page, url }) {
      await page.clock.install();
      await open(page, url, { sw: '1' });
      await page.evaluate(() => navigator.serviceWorker.ready);
      assertEq(await page.evaluate(() => window.velmoraTest.notifications().permission), 'granted', 'permission');
      // A repeating notification every 400 ms from 300 ms on, on the page's clock driven for 1.5 s:
      // deliveries due at 300, 700, 1100 and 1500 ms, each keeping the first's rhythm.
      const t0 = (await pauseClock(page)) + 300;
      await page.evaluate((at) => window.VelmoraHost.scheduleNotification(77, at, 400, 'Velmora', 'Test', 'Play Now',
        '{"coins":2}'), t0);
      await page.clock.runFor(1500);
      // Each is on screen once the worker has shown it.
      let shown = [];
      for (let tries = 0; tries < 100 && shown.length < 4; tries++) {
        if (tries) await page.waitForTimeout(50);
        shown = (await page.evaluate(() => window.velmoraTest.notifications().shown)).filter((n) => n.id === 77);
      }
      assertEq(shown.length, 4, 'four deliveries in 1.5 s');
      // Each delivery is due on the first's rhythm (first + k x interval, k rising), never early.
      shown.forEach((n, i) => {
        const k = (n.due - t0) / 400;
        assert(Number.isInteger(k) && k >= i && (i === 0 || n.due > shown[i - 1].due) && n.at >= n.due,
          `delivery ${i} due at +${n.due - t0} ms, shown at +${n.at - t0} ms`);
      });
      const list = await page.evaluate(async () => (await navigator.serviceWorker.ready).getNotifications()
        .then((l) => l.map((n) => ({ title: n.title, body: n.body, tag: n.tag }))));
      assert(list.some((n) => n.tag === 'velmora-77' && n.body === 'Test'), 'on screen through the worker');
      await page.evaluate(() => window.VelmoraHost.cancelNotification(77));
      await page.clock.resume();

      // The collect schedules the hourly reminder; a tap on a delivered notification (the worker's
      // message to the tab) reaches the game, which cancels the reminder.
      await waitElement(page, 'lobby.hourlyBonusMc', (e) => e.visible && e.frame === 2);
      await tap(page, 'lobby.hourlyBonusMc.collectBtn');
      await page.waitForFunction(() => window.velmoraTest.notifications().scheduled.includes(1234));
      await page.evaluate(() => navigator.serviceWorker.dispatchEvent(
        new MessageEvent('message', { data: { type: 'velmora-notification-click', id: 1234 } })));
      await page.waitForFunction(() => !window.velmoraTest.notifications().scheduled.includes(1234), null, { timeout: 2000 });
    },
  },
];
