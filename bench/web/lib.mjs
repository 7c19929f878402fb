// Shared pieces of the web benchmarks (bench/web/run.mjs and the web sections in bench/compare.d):
// figures over rounds, a progress line on a terminal, gzipped sizes, and what a page fetched before
// a moment of its load.
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';

export function parseArgs(argv, defaults) {
  const out = { ...defaults };
  for (let i = 0; i < argv.length; i++) {
    if (!argv[i].startsWith('--')) continue;
    const name = argv[i].slice(2).replace(/-([a-z])/g, (_, c) => c.toUpperCase());
    if (!(name in defaults)) throw new Error(`unknown option ${argv[i]}`);
    if (typeof defaults[name] === 'boolean') { out[name] = true; continue; }
    if (typeof defaults[name] === 'string') { out[name] = argv[++i] ?? ''; continue; }
    const v = Number(argv[++i]);
    if (!Number.isFinite(v) || v <= 0) throw new Error(`${argv[i - 1]} needs a positive number`);
    out[name] = v;
  }
  return out;
}

export const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  const k = s.length >> 1;
  return s.length % 2 ? s[k] : (s[k - 1] + s[k]) / 2;
};
export const summary = (xs) => ({ median: median(xs), min: Math.min(...xs), max: Math.max(...xs), n: xs.length });
export const pct = (xs, p) => { const s = [...xs].sort((a, b) => a - b); return s[Math.min(s.length - 1, Math.floor(s.length * p))]; };

// A TSV row of the comparison's agreed format:
// figure, ours, peer, peer's value, unit, median, min, max (the last three: ours over the rounds).
export function row(figure, ours, peer, peerValue, unit, s) {
  const f = (v) => (Number.isFinite(v) ? +v.toPrecision(4) : '');
  return [figure, f(ours), peer, f(peerValue), unit, f(s.median), f(s.min), f(s.max)].join('\t');
}

// One row a round, ours and the peer's value of that round side by side (a round where either side
// was not measured is left out), in the same format; the report takes the median and range of each.
export function roundRows(figure, ours, peer, peers, unit) {
  const out = [];
  for (let r = 0; r < Math.min(ours.length, peers.length); r++) {
    if (ours[r] == null || peers[r] == null) continue;
    out.push(row(figure, ours[r], peer, peers[r], unit, summary(ours.filter((v) => v != null))));
  }
  return out;
}

// "done n of N, rate, time left" on stderr when it is a terminal; nothing when it is piped.
export function progress(total, what = 'steps') {
  const tty = process.stderr.isTTY;
  const t0 = Date.now();
  let done = 0;
  return {
    step(k = 1) {
      done += k;
      if (!tty) return;
      const s = (Date.now() - t0) / 1000, rate = done / Math.max(s, 1e-3);
      const left = rate > 0 ? (total - done) / rate : 0;
      process.stderr.write(`\r\x1b[K${done}/${total} ${what}, ${rate.toFixed(2)}/s, ${Math.ceil(left)} s left`);
    },
    end() { if (tty) process.stderr.write('\r\x1b[K'); },
  };
}

const gzCache = new Map();
export function gzipSize(file) {
  if (!gzCache.has(file)) gzCache.set(file, zlib.gzipSync(fs.readFileSync(file), { level: 9 }).length);
  return gzCache.get(file);
}

// Every resource the page fetched over the network up to the page's time `until` (ms after
// navigation start), the page itself included: [{ url, end, sent }] (sent: bytes on the wire).
export function fetchedBefore(page, until) {
  return page.evaluate((t) => {
    const nav = performance.getEntriesByType('navigation')[0];
    return [nav, ...performance.getEntriesByType('resource')]
      .filter((e) => e && e.responseEnd <= t && /^https?:/.test(e.name))
      .map((e) => ({ url: e.name, end: e.responseEnd, sent: e.encodedBodySize }));
  }, until);
}

// The gzipped size of the files behind those URLs, read from the served folder.
export function gzippedSizeOf(entries, root, dir) {
  let gz = 0, sent = 0;
  const files = [];
  for (const e of entries) {
    const u = new URL(e.url);
    let rel = decodeURIComponent(u.pathname.slice(new URL(root).pathname.length));
    if (rel === '' || rel.endsWith('/')) rel += 'index.html';
    const file = path.join(dir, rel);
    if (!file.startsWith(dir) || !fs.existsSync(file)) continue;
    gz += gzipSize(file);
    sent += e.sent;
    files.push(rel);
  }
  return { gz, sent, files };
}
