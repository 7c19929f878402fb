// The asset list the build writes (assets/manifest.json): the build's version, the sounds' files and
// the pictures' addresses.
const SOUND_RANK = { wav: 1, ogg: 2, mp3: 3, m4a: 4 };  // the format used when a sound has several

// Resolves to { version, sounds: Map(name -> url), pictures: [url] }; empty when it cannot be read.
export function loadAssetList() {
  return fetch('assets/manifest.json')
    .then((r) => (r.ok ? r.json() : { files: [] }))
    .catch(() => ({ files: [] }))
    .then((m) => {
      const version = typeof m.version === 'string' ? m.version : '';
      const best = new Map();
      for (const f of m.files || []) {
        const match = /^assets\/sounds\/(.+)\.(wav|ogg|mp3|m4a)$/.exec(f.url || '');
        if (!match) continue;
        const prev = best.get(match[1]);
        if (!prev || SOUND_RANK[match[2]] < prev.rank) best.set(match[1], { rank: SOUND_RANK[match[2]], url: f.url });
      }
      const pictures = (m.files || []).map((f) => f.url || '').filter((u) => /^assets\/images\/.+\.(svg|png|jpe?g)$/i.test(u));
      return { version, sounds: new Map([...best].map(([name, v]) => [name, v.url])), pictures };
    });
}
