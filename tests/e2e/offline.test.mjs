// Installed as a web app: the service worker caches the build, and the page loads offline.
import { assertEq, element, waitReady } from './lib.mjs';

export const tests = [
  {
    name: 'the page loads offline once the service worker has cached it',
    async run({ page, context, url }) {
      await page.goto(url + '?screen=test');
      await waitReady(page, { complete: true });
      await page.evaluate(() => navigator.serviceWorker.ready);
      await page.reload();  // now controlled by the worker
      await waitReady(page);
      // The worker is registered under the build's version, so the next build replaces it.
      const [script, version] = await page.evaluate(async () => [
        navigator.serviceWorker.controller && navigator.serviceWorker.controller.scriptURL,
        (await (await fetch('assets/manifest.json')).json()).version,
      ]);
      assertEq(new URL(script).searchParams.get('v'), version, 'worker of this build');
      await context.setOffline(true);
      await page.reload();
      await waitReady(page, { complete: true });
      assertEq((await element(page, 'testScreen.title')).text, 'Runtime test screen', 'the test page runs offline');
      const manifest = await page.evaluate(() => fetch('manifest.webmanifest').then((r) => r.json()));
      assertEq(manifest.display, 'fullscreen', 'web-app manifest');
    },
  },
];
