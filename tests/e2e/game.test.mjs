// The default page runs the game (or the runtime's test screen in a build without it): it starts
// without errors and draws its screens; the screenshots show what a player sees.
import path from 'node:path';
import { assert, assertEq, recordFirstModuleFrame, repoRoot, waitReady } from './lib.mjs';
import { SPLASH_FRAME } from '../../web/js/splash-frame.js';

export const tests = [
  {
    name: 'the default page starts the game and keeps drawing',
    async run({ page, url, shot }) {
      await page.goto(url + '?sw=0');
      await waitReady(page, { complete: true });
      const root = await page.evaluate(() => window.velmoraTest.element(''));
      assert(root && ['Main', 'testRoot'].includes(root.name), `root element: ${root && root.name}`);
      assertEq(await page.$('.vel-error'), null, 'no error overlay');
      await shot('default-page-start');
      const before = (await page.evaluate(() => window.velmoraTest.stats())).frames;
      await page.waitForTimeout(4500);  // past the game's 4-second splash
      const s = await page.evaluate(() => window.velmoraTest.stats());
      assert(s.frames > before + 30, `frames keep coming (${before} -> ${s.frames})`);
      assert(s.lastCommands > 0, 'the frame draws something');
      assertEq(await page.$('.vel-error'), null, 'still no error overlay');
      await shot('default-page-after-splash');
    },
  },
  {
    // The page draws the splash from js/splash-frame.js before the module has started; the module's
    // own first frame must then change no pixel of it, in every window (the portrait one under the
    // "turn your phone" card). The module is held back until the page's copy is on the canvas.
    name: "the page's early splash is the module's first frame, pixel for pixel",
    timeoutMs: 120000,
    async run({ browser, url }) {
      for (const [width, height, scale] of [[1280, 720, 1], [844, 390, 3], [390, 844, 3]]) {
        const what = `${width}x${height}x${scale}`;
        const context = await browser.newContext({ viewport: { width, height }, deviceScaleFactor: scale });
        try {
          await context.addInitScript(recordFirstModuleFrame);
          let release;
          const held = new Promise((r) => { release = r; });
          await context.route('**/velmora.wasm', async (route) => { await held; await route.continue(); });
          const page = await context.newPage();
          await page.goto(url + '?sw=0');
          await page.waitForFunction(() => window.VelmoraHost && window.VelmoraHost.stats.firstCompleteFrameAt > 0,
            null, { timeout: 15000 });
          const early = await page.evaluate(() => {
            const c = document.getElementById('stage');
            window.velEarlyPixels = c.getContext('2d').getImageData(0, 0, c.width, c.height);
            const d = window.velEarlyPixels.data;
            let lit = 0;
            for (let i = 0; i < d.length; i += 4) if (d[i] + d[i + 1] + d[i + 2] > 60) lit++;
            return { started: !!window.velmoraTest.ready(), w: c.width, lit: lit / (d.length / 4) };
          });
          assert(!early.started, `${what}: the module had not started`);
          assertEq(early.w, width * scale, `${what}: the canvas at the pixel ratio`);
          assert(early.lit > 0.5, `${what}: the early frame shows the splash (${early.lit} of the pixels lit)`);
          await page.screenshot({ path: path.join(repoRoot, `build/e2e/early-splash-${what}.png`) });
          release();
          await page.waitForFunction(() => window.velFirstModuleFrame, null, { timeout: 20000 });
          const rec = await page.evaluate(() => window.velFirstModuleFrame);
          assertEq({ images: rec.images, texts: rec.texts, count: rec.count, commands: rec.commands },
            SPLASH_FRAME, `${what}: web/js/splash-frame.js is the module's first frame (run tools/web/record-splash-frame.mjs)`);
          assertEq([rec.changedBytes, rec.maxChange], [0, 0], `${what}: the module's first frame changed the early one`);
        } finally {
          await context.close();
        }
      }
    },
  },
];
