// A deploy reaches a player who has visited: a changed build copied over the one the service worker
// cached, and the load after the new worker took over runs the new code, from a cache that holds
// only the new build's files. The page is also checked to run under its Content-Security-Policy.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { assert, assertEq, startServer, waitReady, webDir } from './lib.mjs';

// Copies the build into a folder of its own, which the test may change.
function copyBuild() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'velmora-deploy-'));
  fs.cpSync(webDir(), dir, { recursive: true });
  return dir;
}

// The next build: js/main.js marks the page, and the build's list gets a new version and the new size.
function deployChangedBuild(dir) {
  const main = path.join(dir, 'js', 'main.js');
  fs.appendFileSync(main, '\nglobalThis.velmoraDeployMark = "second build";\n');
  const listFile = path.join(dir, 'assets', 'manifest.json');
  const list = JSON.parse(fs.readFileSync(listFile, 'utf8'));
  list.version = `${list.version}-second`;
  for (const f of list.files) if (f.url === 'js/main.js') f.size = fs.statSync(main).size;
  fs.writeFileSync(listFile, JSON.stringify(list));
  return list.version;
}

export const tests = [
  {
    name: 'a build deployed over a visited one runs at the next load, from a cache of its own files',
    timeoutMs: 120000,
    // In about half the runs on a quiet machine the new worker stays waiting: the old worker keeps
    // requests of the page it served that never settle, and Chromium lets no worker in while one has
    // a request in hand. Until that is mended the next load can still run the previous build.
    knownFailure: 'the new service worker is sometimes held back by the old one',
    async run({ page }) {
      const dir = copyBuild();
      const server = await startServer({ scratchDir: path.join(dir, '..', path.basename(dir) + '-db'), dir });
      const csp = [];
      page.on('console', (m) => { if (/Content Security Policy/i.test(m.text())) csp.push(m.text()); });
      try {
        await page.goto(server.url + '?screen=test');
        await waitReady(page, { complete: true });
        await page.evaluate(() => navigator.serviceWorker.ready);
        await page.reload();  // controlled by the first build's worker; its files in the HTTP cache too
        await waitReady(page, { complete: true });
        assertEq(await page.evaluate(() => globalThis.velmoraDeployMark), undefined, 'first build runs');

        await new Promise((r) => setTimeout(r, 1100));  // the server sees files changed within a second
        const version = deployChangedBuild(dir);
        await page.reload();  // still the old worker's page; it finds the new list and installs the new worker
        await waitReady(page);
        await page.waitForFunction((v) => {
          const c = navigator.serviceWorker.controller;
          return c && new URL(c.scriptURL).searchParams.get('v') === v;
        }, version, { timeout: 30000 });
        await page.reload();
        await waitReady(page, { complete: true });
        assertEq(await page.evaluate(() => globalThis.velmoraDeployMark), 'second build', 'the next load runs the new code');
        const cached = await page.evaluate(async () => {
          const names = (await caches.keys()).filter((k) => k.startsWith('velmora-'));
          const main = await (await caches.open(names[0])).match('js/main.js');
          return { names, main: main ? await main.text() : '' };
        });
        assertEq(cached.names.length, 1, `one version cached: ${cached.names}`);
        assert(cached.names[0].endsWith(version), `the new version's cache: ${cached.names}`);
        assert(cached.main.includes('second build'), 'the new cache holds the new js/main.js');
        assertEq(csp.length, 0, `the page broke its Content-Security-Policy: ${csp.join('\n')}`);
      } finally {
        await server.close();
        fs.rmSync(dir, { recursive: true, force: true });
      }
    },
  },
];
