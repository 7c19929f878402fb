// A deploy reaches a player who has visited: a changed build copied over the one the service worker
// cached. Once the new worker has installed, the next load runs the new code, though the old worker
// is still active; a page of the old build that is open keeps its own build's files; and once no page
// of the old build is left, only the new build is cached. The page is also checked to run under its
// Content-Security-Policy.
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

// The versions of the registration's workers, as the page sees them.
function workers(page) {
  return page.evaluate(async () => {
    const r = await navigator.serviceWorker.getRegistration();
    const v = (w) => (w ? new URL(w.scriptURL).searchParams.get('v') : null);
    const c = navigator.serviceWorker.controller;
    return { active: v(r && r.active), waiting: v(r && r.waiting), controller: v(c) };
  });
}

// Polls cond (an async function) until it holds.
async function until(cond, what, timeoutMs = 30000) {
  const end = Date.now() + timeoutMs;
  while (!(await cond())) {
    if (Date.now() > end) throw new Error(`${what}: not within ${timeoutMs / 1000} s`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

// The game's velmora- caches (the builds').
function buildCaches(page) {
  return page.evaluate(async () => (await caches.keys()).filter((k) => k.startsWith('velmora-')).sort());
}

export const tests = [
  {
    name: 'a build deployed over a visited one runs at the next load; a page that is open keeps its own build',
    timeoutMs: 120000,
    async run({ page, context }) {
      const dir = copyBuild();
      const server = await startServer({ scratchDir: path.join(dir, '..', path.basename(dir) + '-db'), dir });
      const csp = [];
      const watch = (p) => p.on('console', (m) => { if (/Content Security Policy/i.test(m.text())) csp.push(m.text()); });
      watch(page);
      try {
        await page.goto(server.url + '?screen=test');
        await waitReady(page, { complete: true });
        await page.evaluate(() => navigator.serviceWorker.ready);
        await page.reload();  // controlled by the first build's worker; its files in the HTTP cache too
        await waitReady(page, { complete: true });
        assertEq(await page.evaluate(() => globalThis.velmoraDeployMark), undefined, 'first build runs');
        const first = (await workers(page)).controller;

        await new Promise((r) => setTimeout(r, 1100));  // the server sees files changed within a second
        const version = deployChangedBuild(dir);
        await page.reload();  // still the first build; it finds the new list and installs the new worker
        await waitReady(page, { complete: true });
        await until(async () => (await workers(page)).waiting === version, 'the new worker installed');

        // The new worker waits while a page of the first build is open, and that page keeps its own
        // build's files and list.
        assertEq(await workers(page), { active: first, waiting: version, controller: first }, 'the new worker waits');
        const own = await page.evaluate(async () => ({
          main: await (await fetch('js/main.js')).text(),
          version: (await (await fetch('assets/manifest.json')).json()).version,
        }));
        assert(!own.main.includes('second build'), 'the open page keeps its own js/main.js');
        assertEq(own.version, first, 'the open page keeps its own list');

        // The next load, in a second tab while the first still runs the first build: the new code,
        // though the old worker is still the active one.
        const next = await context.newPage();
        watch(next);
        await next.goto(server.url + '?screen=test');
        await next.waitForFunction(() => document.readyState === 'complete');
        assertEq(await next.evaluate(() => globalThis.velmoraDeployMark), 'second build', 'the next load runs the new code');
        await next.close();

        await page.reload();
        await waitReady(page, { complete: true });
        assertEq(await page.evaluate(() => globalThis.velmoraDeployMark), 'second build', 'a reload runs the new code');
        // No page of the first build is left: its cache goes, and the new one holds the new files.
        await until(async () => {
          const names = await buildCaches(page);
          return names.length === 1 && names[0] === `velmora-${version}`;
        }, 'only the new build cached', 10000);
        const main = await page.evaluate(async (v) => {
          const hit = await (await caches.open(`velmora-${v}`)).match('js/main.js');
          return hit ? hit.text() : '';
        }, version);
        assert(main.includes('second build'), 'the new cache holds the new js/main.js');
        assertEq(csp.length, 0, `the page broke its Content-Security-Policy: ${csp.join('\n')}`);
      } finally {
        await server.close();
        fs.rmSync(dir, { recursive: true, force: true });
      }
    },
  },
];
