// The opening frames: the longest frame (the gap between two animation frames, everything the page
// did in it) while a machine opens from the lobby and while its pay chart opens, in headless
// Chromium at 844x390 on a 3x phone (and any other --screens). Real taps on the tiles and buttons,
// every machine unlocked by a stored record; each opening watched for 1.5 s. Each round is a new
// page; the lobby is given the time a player reading it gives it before the first tap. Prints, per
// opening, the worst frame over all rounds, the median of the rounds' longest frames and their
// range, and the load the machine was under. Figures only: nothing here passes or fails on a time.
//   node bench/web/opening.mjs [--rounds 5] [--machines 1,5,10] (the lobby's tiles, or all) [--screens 844x390x3,1280x720x1] [--tsv]
//   taskset -c 0,1 node bench/web/opening.mjs ...   (the browser pinned to two cores: it inherits the mask)
// --tsv prints the rows of bench/compare (figure, ours, peer, peer's value, unit, median, min, max),
// one per round, against a frame of 50 ms.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { gameAddress, launchBrowser, repoRoot, startServer, tap, waitElement } from '../../tests/e2e/lib.mjs';
import { parseArgs, progress, roundRows, summary } from './lib.mjs';

const opt = parseArgs(process.argv.slice(2), { rounds: 5, machines: '1,5,10', screens: '844x390x3', tsv: false });
const NAMES = ['One', 'Two', 'Three', 'Four', 'Five', 'Six', 'Seven', 'Eight', 'Nine', 'Ten'];
const machines = opt.machines === 'all' ? NAMES.map((_, i) => i + 1) : String(opt.machines).split(',').map(Number);
const screens = opt.screens.split(',').map((s) => { const [w, h, k] = s.split('x').map(Number); return { name: s, w, h, k }; });
// Every machine open, so each tile leads to its machine.
const RECORD = { balance: 1e6, diamond: 0, levelNumber: 30, totalOpen: 9, soundStatus: 'off', ratedStatus: true };

// Records the gaps between animation frames from now on; stop() returns the longest.
function watchFrames() {
  let last = performance.now(), worst = 0, run = true;
  const step = (t) => { worst = Math.max(worst, t - last); last = t; if (run) requestAnimationFrame(step); };
  requestAnimationFrame(step);
  window.velmoraOpening = { stop: () => { run = false; return worst; } };
}
const WATCH_MS = 1500;

// The machine screen that is up, by name (the lobby's tiles are in the catalogue's order).
async function openScreen(page) {
  for (let i = 0; i < 200; i++) {
    for (const n of NAMES) {
      const e = await page.evaluate((p) => window.velmoraTest.element(p), `game${n}`);
      if (e && e.visible) return `game${n}`;
    }
    await page.waitForTimeout(50);
  }
  throw new Error('no machine screen came up');
}

async function worstFrameOf(page, action, until) {
  await page.evaluate(watchFrames);
  await action();
  await until();
  await page.waitForTimeout(WATCH_MS);
  return page.evaluate(() => window.velmoraOpening.stop());
}

const loadBefore = os.loadavg();
const server = await startServer({ scratchDir: path.join(repoRoot, 'build/e2e') });
const browser = await launchBrowser();
const results = new Map();  // key -> [worst frame per round]
const keyOf = (screen, n, what) => `${screen.name}|${n}|${what}`;
const shown = new Map();  // tile -> the machine screen it opened
try {
  const bar = progress(opt.rounds * screens.length, 'runs');
  for (let r = 0; r < opt.rounds; r++) {
    for (const screen of screens) {
      const ctx = await browser.newContext({ viewport: { width: screen.w, height: screen.h }, deviceScaleFactor: screen.k, hasTouch: false });
      await ctx.addInitScript((rec) => {
        if (!localStorage.getItem('velmora/record/myScoresObject')) localStorage.setItem('velmora/record/myScoresObject', JSON.stringify(rec));
      }, RECORD);
      const page = await ctx.newPage();
      try {
        await page.goto(gameAddress(server.url));
        await waitElement(page, 'lobby', (e) => e.visible, { timeout: 15000 });
        // What the page does after its start (the other pictures fetched, anything made ahead) is
        // given time to finish, as a player reading the lobby would give it.
        await page.waitForTimeout(4000);
        for (const n of machines) {
          // The same watch with nothing tapped: what the load alone does to the frames.
          const lobbyRest = await worstFrameOf(page, async () => {}, async () => {});
          let screenName = '';
          const open = await worstFrameOf(page, () => tap(page, `lobby.iconHolder.game${n}`),
            async () => { screenName = await openScreen(page); });
          shown.set(n, screenName);
          const machineRest = await worstFrameOf(page, async () => {}, async () => {});
          for (const [what, v] of [['lobby', lobbyRest], ['machine', machineRest]]) {
            const k = keyOf(screen, 0, what);
            if (!results.has(k)) results.set(k, []);
            results.get(k).push(v);
          }
          const chart = await worstFrameOf(page, () => tap(page, `${screenName}.buttonCont.settingBtn`),
            () => waitElement(page, `${screenName}.${screenName}Paychart`, (e) => e.visible, { timeout: 5000 }));
          for (const [what, v] of [['machine', open], ['pay chart', chart]]) {
            const k = keyOf(screen, n, what);
            if (!results.has(k)) results.set(k, []);
            results.get(k).push(v);
          }
          await tap(page, `${screenName}.${screenName}Paychart.closeBtn`);
          await page.waitForTimeout(500);
          await tap(page, `${screenName}.lobbyBtn`);
          await waitElement(page, 'lobby', (e) => e.visible, { timeout: 15000 });
          await page.waitForTimeout(2000);
        }
      } finally {
        await ctx.close();
      }
      bar.step();
    }
  }
  bar.end();
} finally {
  await browser.close();
  await server.close();
}

const f1 = (v) => v.toFixed(1).padStart(7);
if (!opt.tsv) {
  const cores = (/Cpus_allowed_list:\s*(\S+)/.exec(fs.readFileSync('/proc/self/status', 'utf8')) || [])[1] || '?';
  const load = (l) => l.map((v) => v.toFixed(2)).join(' ');
  console.log(`load average (1, 5, 15 min) before ${load(loadBefore)}, after ${load(os.loadavg())}; cores ${cores} of ${os.cpus().length}`);
  console.log(`longest frame while opening, ms (${opt.rounds} rounds, ${WATCH_MS} ms watched): worst  median  (min .. max)`);
}
const worstOfAll = [];
for (const screen of screens) {
  for (const n of machines) {
    for (const what of ['machine', 'pay chart']) {
      const v = results.get(keyOf(screen, n, what)) || [];
      if (!v.length) continue;
      const machine = `Machine ${(shown.get(n) || '').replace(/^game/, '')}`;
      const figure = `opening ${machine}${what === 'pay chart' ? "'s pay chart" : ''}, ${screen.w}x${screen.h} ${screen.k}x, longest frame`;
      if (opt.tsv) {
        for (const line of roundRows(figure, v, 'a frame of 50 ms', v.map(() => 50), 'ms')) console.log(line);
      } else {
        const s = summary(v);
        worstOfAll.push(s.max);
        console.log(`  ${figure.padEnd(66)} ${f1(s.max)} ${f1(s.median)}  (${f1(s.min).trim()} .. ${f1(s.max).trim()})`);
      }
    }
  }
}
// At rest: every watch of a round with nothing tapped (the lobby before each tile's tap, each machine
// before its chart's), the round's longest.
for (const screen of screens) {
  for (const what of ['lobby', 'machine']) {
    const all = results.get(keyOf(screen, 0, what)) || [];
    const perRound = [];
    for (let r = 0; r < opt.rounds; r++) perRound.push(Math.max(...all.slice(r * machines.length, (r + 1) * machines.length)));
    if (!all.length) continue;
    const figure = `at rest, nothing tapped: ${what === 'lobby' ? 'the lobby' : 'a machine'}, ${screen.w}x${screen.h} ${screen.k}x, longest frame`;
    if (opt.tsv) {
      for (const line of roundRows(figure, perRound, 'a frame of 50 ms', perRound.map(() => 50), 'ms')) console.log(line);
    } else {
      const s = summary(perRound);
      console.log(`  ${figure.padEnd(66)} ${f1(s.max)} ${f1(s.median)}  (${f1(s.min).trim()} .. ${f1(s.max).trim()})`);
    }
  }
}
if (!opt.tsv && worstOfAll.length) console.log(`worst frame of every opening and round: ${Math.max(...worstOfAll).toFixed(1)} ms`);
