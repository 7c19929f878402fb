// The page's own accessibility and conventions, audited with axe-core (the rules Lighthouse's
// accessibility score is made of) in the lobby, over the settings overlay and with a dialog up;
// every violation fails, which is stricter than Lighthouse's 0.95. Best practices: the page's
// doctype, charset, description and zoomable viewport, and no errors in its console.
import fs from 'node:fs';
import path from 'node:path';
import { assert, assertEq, repoRoot, tap, waitElement, waitReady } from './lib.mjs';

const axeSource = fs.readFileSync(path.join(repoRoot, 'tests/e2e/node_modules/axe-core/axe.min.js'), 'utf8');

async function audit(page, where) {
  await page.evaluate(axeSource);
  const result = await page.evaluate(() => window.axe.run(document, { resultTypes: ['violations'] }));
  const found = result.violations.map((v) => `${v.id} (${v.impact}): ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`);
  assertEq(found, [], `accessibility violations ${where}`);
}

export const tests = [
  {
    name: 'the page passes axe-core in the lobby, over settings and with a dialog, and keeps to the conventions',
    async run({ page, url, shot }) {
      const errors = [];
      page.on('console', (m) => { if (m.type() === 'error') errors.push(m.text()); });
      await page.goto(`${url}?${new URLSearchParams({ sw: '0', seed: '7', adLoadMs: '600000' })}`);
      await waitReady(page, { complete: true });
      await waitElement(page, 'lobby', (e) => e.visible, { timeout: 8000 });
      await audit(page, 'in the lobby');
      await tap(page, 'lobby.settingsBtn');
      await waitElement(page, 'settings.closeBtn', (e) => e.visible);
      await audit(page, 'over the settings overlay');
      await tap(page, 'settings.closeBtn');
      await page.keyboard.press('Escape');
      await page.waitForSelector('.vel-dialog');
      await audit(page, 'with the exit dialog up');
      await page.keyboard.press('Enter');

      const head = await page.evaluate(() => ({
        doctype: document.doctype && document.doctype.name,
        charset: document.characterSet,
        lang: document.documentElement.lang,
        description: (document.querySelector('meta[name="description"]') || {}).content || '',
        viewport: (document.querySelector('meta[name="viewport"]') || {}).content || '',
        canvasTouch: getComputedStyle(document.getElementById('stage')).touchAction,
      }));
      assertEq([head.doctype, head.charset, head.lang], ['html', 'UTF-8', 'en'], 'doctype, charset and language');
      assert(head.description.length >= 50, `a page description (${head.description})`);
      assert(!/user-scalable\s*=\s*no|maximum-scale\s*=\s*1(\D|$)/.test(head.viewport), `the viewport lets the page zoom (${head.viewport})`);
      assertEq(head.canvasTouch, 'none', 'the canvas keeps pinches and double taps for the game');
      assertEq(errors, [], 'no errors in the console');
      await shot('audit-lobby');
    },
  },
];
