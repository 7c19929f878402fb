// Sound: Web Audio with one gain node as the volume; the context resumes on the first touch or key.
import { call, debugLine, mod } from './bridge.js';
import { now } from './clock.js';

const audio = { ctx: null, gain: null, volume: 1, buffers: new Map(), channels: new Map(), urls: new Map() };

function audioContext() {
  if (audio.ctx) return audio.ctx;
  const AC = window.AudioContext || window.webkitAudioContext;
  if (!AC) return null;
  try {
    audio.ctx = new AC();
    audio.gain = audio.ctx.createGain();
    audio.gain.gain.value = audio.volume;
    audio.gain.connect(audio.ctx.destination);
  } catch (e) {
    audio.ctx = null;
  }
  return audio.ctx;
}

// Making the context takes up to a tenth of a second in some browsers: the page makes it (still
// suspended) while the splash shows rather than at the first tap, when a player is watching.
export function prepareAudio() { audioContext(); }

// Browsers start an audio context suspended until the page has been touched.
function unlockAudio() {
  const ac = audioContext();
  if (ac && ac.state !== 'running') ac.resume().catch(() => {});
}
for (const type of ['pointerdown', 'pointerup', 'touchend', 'keydown'])
  window.addEventListener(type, unlockAudio, { capture: true });

// The sounds' files by name (assets/sounds/<name>.<ext>), from the asset list.
export function setSoundUrls(urls) {
  for (const [name, url] of urls) audio.urls.set(name, url);
}

function soundBuffer(name) {
  let p = audio.buffers.get(name);
  if (!p) {
    p = fetch(audio.urls.get(name))
      .then((r) => { if (!r.ok) throw new Error('HTTP ' + r.status); return r.arrayBuffer(); })
      .then((data) => audio.ctx.decodeAudioData(data));
    p.catch((e) => { debugLine(`sound ${name} failed: ${e}`); audio.buffers.delete(name); });
    audio.buffers.set(name, p);
  }
  return p;
}

// Starts sound `name` as channel `id`; false when it cannot be played.
export function playSound(id, name, loops) {
  if (!audio.urls.has(name) || !audioContext()) return false;
  const ch = { stopped: false, src: null };
  audio.channels.set(id, ch);
  soundBuffer(name).then((buffer) => {
    if (ch.stopped) return;
    const src = audio.ctx.createBufferSource();
    src.buffer = buffer;
    src.connect(audio.gain);
    const at = audio.ctx.currentTime;
    if (loops !== 0) src.loop = true;
    src.onended = () => {
      if (ch.stopped) return;
      ch.stopped = true;
      audio.channels.delete(id);
      call(() => mod._vel_sound_ended(id, now()));
    };
    src.start(at);
    if (loops > 0) src.stop(at + buffer.duration * (loops + 1));
    ch.src = src;
  }, () => {
    // Unplayable: it ends at once, as a sound of no length would.
    if (ch.stopped) return;
    ch.stopped = true;
    audio.channels.delete(id);
    call(() => mod._vel_sound_ended(id, now()));
  });
  return true;
}

export function stopSound(id) {
  const ch = audio.channels.get(id);
  if (!ch) return;
  ch.stopped = true;
  audio.channels.delete(id);
  if (ch.src) try { ch.src.stop(); } catch (_) { /* already ended */ }
}

export function stopAllSounds() { for (const id of [...audio.channels.keys()]) stopSound(id); }

export function setVolume(v) {
  audio.volume = Math.max(0, Math.min(1, v));
  if (audio.gain) audio.gain.gain.value = audio.volume;
}

// What the test hook reports.
export function audioState() {
  return { state: audio.ctx ? audio.ctx.state : 'none', playing: audio.channels.size, volume: audio.volume };
}
