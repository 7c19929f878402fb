// The peers' side of the web comparisons: a folder served on loopback with the peers' builds from
// bench/web/node_modules (installed by scripts/bootstrap) and small pages that load them, and the
// benchmark screen's scene laid out as the module lays it out (platform/web/BenchScreen.cpp), so each
// peer draws the same pictures at the same places. The game never loads any of this.
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { launchBrowser, repoRoot, startServer } from '../../tests/e2e/lib.mjs';
import { startStaticServer } from '../../tests/e2e/static-server.mjs';
import { progress } from './lib.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
export const peerFiles = {
  gsap: 'gsap/dist/gsap.min.js',
  tween: '@tweenjs/tween.js/dist/tween.umd.js',
  pixi: 'pixi.js-legacy/dist/pixi-legacy.min.js',
  phaser: 'phaser/dist/phaser.min.js',
};

// The first 12 SVGs under assets/images in byte order, as BenchScreen picks them.
export function benchPictures() {
  const dir = path.join(repoRoot, 'assets/images'), out = [];
  const walk = (d) => {
    for (const e of fs.readdirSync(d, { withFileTypes: true })) {
      const p = path.join(d, e.name);
      if (e.isDirectory()) walk(p);
      else if (e.name.endsWith('.svg')) out.push(path.relative(dir, p).split(path.sep).join('/'));
    }
  };
  walk(dir);
  return out.sort((a, b) => (Buffer.compare(Buffer.from(a), Buffer.from(b)))).slice(0, 12);
}

// Serves a scratch folder holding the peers' scripts, the bench pictures and pages (name -> html).
export async function servePeers(pages) {
  const root = path.join(repoRoot, 'build/bench-peers');
  fs.rmSync(root, { recursive: true, force: true });
  fs.mkdirSync(path.join(root, 'images'), { recursive: true });
  for (const [name, rel] of Object.entries(peerFiles)) {
    const src = path.join(here, 'node_modules', rel);
    if (!fs.existsSync(src)) throw new Error(`no ${src}: run scripts/bootstrap`);
    fs.copyFileSync(src, path.join(root, name + '.js'));
  }
  for (const p of benchPictures()) {
    fs.mkdirSync(path.dirname(path.join(root, 'images', p)), { recursive: true });
    fs.copyFileSync(path.join(repoRoot, 'assets/images', p), path.join(root, 'images', p));
  }
  fs.writeFileSync(path.join(root, 'scene.js'), `window.benchPictures = ${JSON.stringify(benchPictures())};\n${sceneSource}`);
  for (const [name, html] of Object.entries(pages)) fs.writeFileSync(path.join(root, name), html);
  const server = await startStaticServer({ host: '127.0.0.1', port: 0, webDir: root });
  return { url: `http://127.0.0.1:${server.address().port}/`, root, close: () => new Promise((r) => server.close(r)) };
}

// Runs measure(side, { browser, ours, peers }) for every side, rounds times, interleaved, with our
// build and the peers' pages served and one browser; returns side -> [values] (a measure that
// returns undefined adds nothing; one that returns null keeps the round's place empty, so rounds of
// different sides stay aligned). Progress on a terminal.
export async function compareSides({ pages, sides, rounds, browserArgs = [], what = 'runs', webDir }, measure) {
  const ours = await startServer({ scratchDir: path.join(repoRoot, 'build/e2e'), ...(webDir ? { dir: webDir } : {}) });
  const peers = await servePeers(pages);
  const browser = await launchBrowser(browserArgs);
  const results = new Map(sides.map((s) => [s, []]));
  try {
    const bar = progress(rounds * sides.length, what);
    for (let r = 0; r < rounds; r++) {
      for (const side of sides) {
        const v = await measure(side, { browser, ours, peers });
        if (v !== undefined) results.get(side).push(v);
        bar.step();
      }
    }
    bar.end();
  } finally {
    await browser.close();
    await ours.close();
    await peers.close();
  }
  return results;
}

// In the page: window.benchScene(count, motion) -> the elements of the benchmark screen, and
// window.benchStep(el, frame, motion) -> the element's state that frame ('move', 'rotate' or 'mix':
// a quarter of the pictures each turning, pulsing in scale, sliding at 0.6 alpha and standing still
// at 0.7 or 1.2 times their size, and every tenth text counting; el.changed says its text changed).
const sceneSource = `
window.benchScene = function (count, motion) {
  const W = 1708, H = 960;
  const cols = Math.max(1, Math.ceil(Math.sqrt(count * W / H))), rows = Math.ceil(count / cols);
  const cw = W / cols, ch = H / rows, out = [];
  for (let i = 0; i < count; i++) {
    const x = (i % cols) * cw, y = Math.floor(i / cols) * ch;
    if (i % 2 === 0) {
      const w = cw * 0.9, h = ch * 0.9, group = motion === 'mix' ? (i / 2) % 4 : -1;
      out.push({ i, picture: window.benchPictures[(i / 2) % window.benchPictures.length], w, h, x: x + w / 2, y: y + h / 2,
        homeX: x + w / 2, rotation: 0, alpha: group === 2 ? 0.6 : 1,
        scale: group === 3 ? (Math.floor(i / 8) % 2 ? 0.7 : 1.2) : 1,
        motion: group < 0 ? motion : ['rotate', 'scale', 'move', 'none'][group] });
    } else {
      out.push({ i, text: String(i * 37 % 100000), size: Math.max(8, ch * 0.4), bold: i % 4 === 1, x, y,
        changing: motion === 'mix' && i % 20 === 1 });
    }
  }
  return out;
};
window.benchStep = function (e, frame) {
  const t = frame / 60;
  if (e.text) {
    e.changed = e.changing;
    if (e.changing) e.text = String((e.i * 37 + frame * 7) % 100000);
    return;
  }
  if (e.motion === 'rotate') e.rotation = ((t * 90) % 360) * Math.PI / 180;
  else if (e.motion === 'scale') e.scale = 1 + 0.4 * Math.sin(t * 3.14159265358979);
  else if (e.motion === 'move') e.x = e.homeX + 4 * Math.sin(t * 12);
};
`;
