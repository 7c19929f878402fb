// Pictures by address: the data package holds only the test screen's pictures and the page loads
// the splash's itself, so once the first complete frame is on the canvas the page fetches the
// others in the background; a picture defined later is made from those bytes instead of a fetch of
// its own. In idle frames the fetched pictures are decoded one at a time (decodeAhead), so a screen
// that opens later finds its pictures ready to rasterise in the frame that defines them.
const fetched = new Map();  // address -> Promise of the address to load (an object URL, or itself)
const sources = new Map();  // address -> that address once the promise has settled
const decoded = new Map();  // address -> a decoded Image of it, kept so the browser keeps it decoded
const undecoded = [];       // fetched addresses not decoded yet, in fetch order

export function prefetchPictures(urls) {
  for (const url of urls) {
    if (fetched.has(url)) continue;
    const type = url.toLowerCase().endsWith('.svg') ? 'image/svg+xml' : url.toLowerCase().endsWith('.png') ? 'image/png' : 'image/jpeg';
    const p = fetch(url)
      .then((r) => (r.ok ? r.arrayBuffer() : Promise.reject(new Error(String(r.status)))))
      .then((bytes) => URL.createObjectURL(new Blob([bytes], { type })))
      .catch(() => url);  // the picture's own load then reports the failure
    fetched.set(url, p);
    p.then((src) => { sources.set(url, src); undecoded.push(url); });
  }
}

// The promise of the address to load a prefetched picture from (its bytes), or undefined when it
// was not prefetched and loads from its own address.
export function pendingSource(url) {
  return fetched.get(url);
}
// The address to load a prefetched picture from when its bytes are in, else undefined.
export function readySource(url) {
  return sources.get(url);
}

// Starts decoding the next fetched picture unless one is being decoded; false when there is
// nothing left to decode. A decoded SVG is its parsed document, small beside a raster of it.
// prefer: an address prefix to take first (the pictures of the machine that is open).
let decoding = false;
export function decodeAhead(prefer = '') {
  if (decoding) return true;
  const k = prefer ? undecoded.findIndex((u) => u.startsWith(prefer)) : -1;
  const url = undecoded.splice(Math.max(0, k), 1)[0];
  if (!url) return false;
  const img = new Image();
  img.src = sources.get(url);
  decoding = true;
  img.decode().then(() => decoded.set(url, img), () => {}).finally(() => { decoding = false; });
  return true;
}
// The decoded pictures whose address starts with prefix: [address, Image].
export function decodedPictures(prefix) {
  return [...decoded].filter(([url]) => url.startsWith(prefix));
}
