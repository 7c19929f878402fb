// Pictures by address: the data package holds only the first screens' pictures, so once the first
// complete frame is on the canvas the page fetches the others in the background; a picture defined
// later is made from those bytes instead of a fetch of its own.
const fetched = new Map();  // address -> Promise of the address to load (an object URL, or itself)

export function prefetchPictures(urls) {
  for (const url of urls) {
    if (fetched.has(url)) continue;
    const type = url.toLowerCase().endsWith('.svg') ? 'image/svg+xml' : url.toLowerCase().endsWith('.png') ? 'image/png' : 'image/jpeg';
    fetched.set(url, fetch(url)
      .then((r) => (r.ok ? r.arrayBuffer() : Promise.reject(new Error(String(r.status)))))
      .then((bytes) => URL.createObjectURL(new Blob([bytes], { type })))
      .catch(() => url));  // the picture's own load then reports the failure
  }
}

// The promise of the address to load a prefetched picture from (its bytes), or undefined when it
// was not prefetched and loads from its own address.
export function pendingSource(url) {
  return fetched.get(url);
}
