// The default page runs the game (or the runtime's test screen in a build without it): it starts
// without errors and draws its screens; the screenshots show what a player sees.
import { assert, assertEq, waitReady } from './lib.mjs';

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
];
