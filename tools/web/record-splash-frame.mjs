// Records the game's first frame (the splash) as the shipped module draws it into
// web/js/splash-frame.js, which the page draws before the module has started. Run it after a change
// to the splash's layout, its pictures' sizes, its texts or the draw-command layout, then rebuild;
// the browser test "the page's early splash is the module's first frame" fails until then.
//   node tools/web/record-splash-frame.mjs   (after scripts/build)
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { launchBrowser, recordFirstModuleFrame, repoRoot, shippedWebDir, startServer } from '../../tests/e2e/lib.mjs';

const server = await startServer({ scratchDir: fs.mkdtempSync(path.join(os.tmpdir(), 'velmora-splash-')), dir: shippedWebDir() });
const browser = await launchBrowser();
try {
  const ctx = await browser.newContext({ viewport: { width: 1280, height: 720 } });
  await ctx.addInitScript(recordFirstModuleFrame);
  const page = await ctx.newPage();
  await page.goto(server.url + '?sw=0');
  await page.waitForFunction(() => window.velFirstModuleFrame, null, { timeout: 20000 });
  const rec = await page.evaluate(() => window.velFirstModuleFrame);
  const out = path.join(repoRoot, 'web/js/splash-frame.js');
  fs.writeFileSync(out, `// Written by tools/web/record-splash-frame.mjs: the game's first frame (the splash) as the module
// draws it; js/main.js draws it before the module has started.
export const SPLASH_FRAME = {
  images: ${JSON.stringify(rec.images)},
  texts: ${JSON.stringify(rec.texts)},
  count: ${rec.count},
  commands: ${JSON.stringify(rec.commands)},
};
`);
  console.log(`${out}: ${rec.count} commands, ${rec.images.length} pictures, ${rec.texts.length} texts`);
} finally {
  await browser.close();
  await server.close();
}
