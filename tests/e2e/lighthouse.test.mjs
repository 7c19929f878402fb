// Lighthouse's accessibility and best-practices audits of the game as shipped (build/web, served by
// velmora-server as scripts/run does), once as a desktop and once as a phone: accessibility must
// score at least 0.95 and best practices 1. Lighthouse drives Debian's Chromium through its
// debugging port; only those two categories run, so each audit stays cheap.
import fs from 'node:fs';
import path from 'node:path';
import lighthouse from 'lighthouse';
import { assert, freePort, launchBrowser, repoRoot, shippedWebDir, startServer } from './lib.mjs';

const MIN = { accessibility: 0.95, 'best-practices': 1 };

// clang-format off
const FORMS = [
  { form: 'desktop', settings: { formFactor: 'desktop',
    screenEmulation: { mobile: false, width: 1280, height: 720, deviceScaleFactor: 1, disabled: false } } },
  { form: 'phone', settings: { formFactor: 'mobile',
    screenEmulation: { mobile: true, width: 390, height: 844, deviceScaleFactor: 3, disabled: false } } },
];
// clang-format on

// Lighthouse keeps process-wide timing marks: its runs go one after another, in one test.
export const tests = [{
  name: 'Lighthouse on the shipped game, as a desktop and as a phone: accessibility at least 0.95, best practices 1',
  timeoutMs: 240000,
  async run({ log }) {
    const dir = shippedWebDir();
    assert(fs.existsSync(path.join(dir, 'index.html')), `no shipped web build at ${dir} (run scripts/build)`);
    const server = await startServer({ scratchDir: path.join(repoRoot, 'build/e2e'), dir });
    const port = await freePort();
    const browser = await launchBrowser([`--remote-debugging-port=${port}`]);
    const low = [];
    try {
      for (const { form, settings } of FORMS) {
        const config = {
          extends: 'lighthouse:default',
          // The page's own speed is the benchmarks' business: no throttling, no performance category.
          settings: { ...settings, onlyCategories: Object.keys(MIN), throttlingMethod: 'provided' },
        };
        const { lhr } = await lighthouse(server.url, { port, logLevel: 'error', output: 'json' }, config);
        assert(!lhr.runtimeError, `Lighthouse ran (${form}): ${JSON.stringify(lhr.runtimeError)}`);
        for (const [id, min] of Object.entries(MIN)) {
          const c = lhr.categories[id];
          log(`${form} ${id}: ${c.score}`);
          if (c.score >= min) continue;
          const failing = c.auditRefs.filter((r) => r.weight > 0 && lhr.audits[r.id].score !== null && lhr.audits[r.id].score < 1)
            .map((r) => `${r.id} (${lhr.audits[r.id].title})`);
          low.push(`${form} ${id} ${c.score} < ${min}: ${failing.join(', ')}`);
        }
      }
    } finally {
      await browser.close().catch(() => {});
      await server.close();
    }
    assert(low.length === 0, `scores below the bar:\n${low.join('\n')}`);
  },
}];
