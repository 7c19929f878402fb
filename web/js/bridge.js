// The link to the Emscripten module: guarded calls into it, strings on its heap, the debug log.
export let mod = null;       // the Emscripten module, once its runtime is up
export let stopped = false;  // no more frames or events: terminated, failed, or held by a measurement
const log = [];              // recent debug-log lines, for the test hook

export function attach(module) { mod = module; }
export function setStopped(v) { stopped = !!v; }

// Runs fn (which calls into the module) unless the module is absent or stopped; a throw stops the
// game with a message.
export function call(fn) {
  if (!mod || stopped) return;
  try {
    fn();
  } catch (e) {
    console.error(e);
    fatal('The game stopped: ' + (e && e.message ? e.message : e));
  }
}

export function withString(s, fn) {
  // Passes a JS string to the module as a NUL-terminated UTF-8 buffer on its heap.
  const len = mod.lengthBytesUTF8(s) + 1;
  const ptr = mod._malloc(len);
  try {
    mod.stringToUTF8(s, ptr, len);
    return fn(ptr);
  } finally {
    mod._free(ptr);
  }
}

export function fatal(message) {
  stopped = true;
  const el = document.createElement('div');
  el.className = 'vel-error';
  el.textContent = message;
  document.body.appendChild(el);
}

export function debugLine(text) {
  log.push(text);
  if (log.length > 200) log.shift();
  console.log('[velmora] ' + text);
}
export function logLines() { return log.slice(); }
