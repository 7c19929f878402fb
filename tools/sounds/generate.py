#!/usr/bin/env python3
"""Synthesises every game sound into assets/sounds/ (mono, 44100 Hz): the rules' named sounds as
16-bit PCM WAV files (the headless platform times their completion from them) with an Ogg Vorbis
copy that the web site ships in their place, every other sound and the two music loops as Ogg Vorbis
only, encoded by Debian's oggenc (vorbis-tools) with a fixed
stream serial. Every clip is normalised to one loudness (tools/sounds/loudness.py, BS.1770):
effects to EFFECT_LUFS, the music to MUSIC_LUFS, with peaks kept under PEAK_DBFS by a soft limiter.

Synthesis uses the standard library only, with fixed random seeds, so a run always writes the same
bytes. Usage: python3 tools/sounds/generate.py [output-dir]
"""

import math
import os
import random
import struct
import subprocess
import sys
import tempfile
import wave

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import loudness  # noqa: E402

RATE = 44100
EFFECT_LUFS = -16.0
MUSIC_LUFS = -24.0
PEAK_DBFS = -1.0
TAU = 2 * math.pi


def n_samples(seconds):
    return int(round(seconds * RATE))


def silence(seconds):
    return [0.0] * n_samples(seconds)


def mix_into(buf, sig, at=0.0, gain=1.0):
    start = n_samples(at)
    for i, v in enumerate(sig):
        j = start + i
        if j >= len(buf):
            break
        buf[j] += v * gain


def tone(freq, seconds, decay=None, attack=0.002, partials=((1, 1.0),), sweep_to=None):
    """A sum of sine partials with a short attack and an exponential (or no) decay."""
    n = n_samples(seconds)
    out = [0.0] * n
    phase = [0.0] * len(partials)
    for i in range(n):
        t = i / RATE
        f = freq if sweep_to is None else freq + (sweep_to - freq) * (i / n)
        env = min(1.0, t / attack) if attack > 0 else 1.0
        if decay:
            env *= math.exp(-t / decay)
        v = 0.0
        for k, (mult, amp) in enumerate(partials):
            phase[k] += TAU * f * mult / RATE
            v += amp * math.sin(phase[k])
        out[i] = v * env
    fade_tail(out, 0.004)
    return out


def per_sample(c):
    """A one-pole filter coefficient tuned at 22050 Hz, for the rate the clips are made at."""
    return 1 - (1 - c) ** (22050 / RATE)


def noise_burst(rng, seconds, decay, cutoff=0.3):
    """Decaying one-pole low-passed noise: clicks, thumps and whooshes."""
    n = n_samples(seconds)
    out = [0.0] * n
    y = 0.0
    cutoff = per_sample(cutoff)
    for i in range(n):
        y += cutoff * (rng.uniform(-1, 1) - y)
        out[i] = y * math.exp(-(i / RATE) / decay)
    fade_tail(out, 0.003)
    return out


def fade_tail(buf, seconds):
    k = min(len(buf), n_samples(seconds))
    for i in range(k):
        buf[len(buf) - 1 - i] *= i / k


def fade_head(buf, seconds=0.004):
    k = min(len(buf), n_samples(seconds))
    for i in range(k):
        buf[i] *= i / k
    return buf


def trim_tail(buf, floor_db=-60.0, keep=0.03):
    """Cuts what follows the last sample above floor_db (inaudible under anything else playing),
    keeping `keep` seconds faded out, so a clip carries no silent bytes at its end."""
    floor = 10 ** (floor_db / 20)
    last = max((i for i, v in enumerate(buf) if abs(v) > floor), default=0)
    end = min(len(buf), last + n_samples(keep))
    out = buf[:end]
    fade_tail(out, keep)
    return out


def normalise(buf, peak=0.8):
    m = max(1e-9, max(abs(v) for v in buf))
    return [v * peak / m for v in buf]


def write(path, buf):
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(b"".join(struct.pack("<h", int(max(-1.0, min(1.0, v)) * 32767)) for v in buf))


# ------------------------------------------------------------------ the sounds

def reel_whirr(seconds, seed, hum=(110.0, 165.0), ticks_per_s=25, ping=1800.0):
    """Mechanical reel whirr. Every component completes whole cycles in `seconds`, and the noise bed is
    filtered circularly, so the last sample leads straight into the first: the sound loops cleanly."""
    rng = random.Random(seed)
    n = n_samples(seconds)
    buf = [0.0] * n
    wobble = round(5 * seconds) / seconds
    for i in range(n):
        t = i / RATE
        am = 0.75 + 0.25 * math.sin(TAU * wobble * t)
        buf[i] = am * (0.35 * math.sin(TAU * hum[0] * t) + 0.18 * math.sin(TAU * hum[1] * t)
                       + 0.08 * math.sin(TAU * hum[0] * 3 * t))
    # circular low-passed noise bed
    raw = [rng.uniform(-1, 1) for _ in range(n)]
    y = 0.0
    bed = [0.0] * n
    c = per_sample(0.08)
    for _ in range(2):
        for i in range(n):
            y += c * (raw[i] - y)
            bed[i] = y
    for i in range(n):
        buf[i] += 0.5 * bed[i]
    count = int(round(ticks_per_s * seconds))
    for k in range(count):
        at = k * seconds / count
        click = noise_burst(rng, 0.02, 0.004, 0.6)
        mix_into(buf, click, at, 0.5)
        mix_into(buf, tone(ping, 0.02, decay=0.005), at, 0.25)
    return normalise(buf, 0.6)


def spin_snd():
    return reel_whirr(1.6, 11)


def spin_snd1():
    """Brighter electronic spin: a looping arpeggio over a soft whirr."""
    seconds = 1.6
    buf = reel_whirr(seconds, 12, hum=(146.25, 219.375), ticks_per_s=20, ping=2400.0)
    buf = [v * 0.6 for v in buf]
    notes = [523.25, 659.25, 783.99, 1046.5, 783.99, 659.25, 587.33, 698.46,
             880.0, 1174.66, 880.0, 698.46, 659.25, 783.99, 987.77, 1318.5]
    step = seconds / len(notes)
    for k, f in enumerate(notes):
        mix_into(buf, tone(f, step * 0.95, decay=0.05, partials=((1, 1.0), (3, 0.3), (5, 0.12))), k * step, 0.28)
    return normalise(buf, 0.65)


def reel_stop_snd():
    rng = random.Random(21)
    buf = silence(0.18)
    mix_into(buf, tone(120, 0.18, decay=0.04, sweep_to=60, partials=((1, 1.0), (2, 0.3))), 0, 0.9)
    mix_into(buf, noise_burst(rng, 0.05, 0.008, 0.5), 0, 0.6)
    mix_into(buf, tone(900, 0.05, decay=0.01), 0, 0.2)
    return normalise(buf, 0.85)


def big_win_stop():
    rng = random.Random(22)
    buf = silence(0.55)
    mix_into(buf, reel_stop_snd(), 0, 0.6)
    bell = ((1, 1.0), (2.76, 0.45), (5.4, 0.2), (8.9, 0.08))
    mix_into(buf, tone(1318.5, 0.5, decay=0.14, partials=bell), 0.005, 0.7)
    mix_into(buf, tone(1975.5, 0.42, decay=0.1, partials=bell), 0.06, 0.45)
    mix_into(buf, noise_burst(rng, 0.03, 0.006, 0.9), 0.0, 0.2)
    return normalise(buf, 0.85)


def test_snd():
    """The runtime's test screen: a three-note chime, long enough (2 s) to be stopped by hand."""
    buf = silence(2.0)
    bell = ((1, 1.0), (2.76, 0.3), (5.4, 0.1))
    for i, f in enumerate((880.0, 1108.7, 1318.5)):
        mix_into(buf, tone(f, 2.0 - 0.5 * i, decay=0.5, partials=bell), 0.5 * i, 0.5)
    return normalise(buf, 0.8)


def fast_spin_snd():
    """Rising whoosh with ticks that quicken: reel 3 racing for 3.3 s."""
    rng = random.Random(31)
    seconds = 3.4
    n = n_samples(seconds)
    buf = [0.0] * n
    y = 0.0
    phase = 0.0
    for i in range(n):
        p = i / n
        cut = per_sample(0.03 + 0.25 * p)
        y += cut * (rng.uniform(-1, 1) - y)
        env = min(1.0, p / 0.08) * min(1.0, (1 - p) / 0.12)
        phase += TAU * (180 + 620 * p * p) / RATE
        buf[i] = env * (0.6 * y + 0.25 * math.sin(phase) + 0.1 * math.sin(2 * phase))
    t = 0.0
    while t < seconds - 0.15:
        rate = 14 + 30 * (t / seconds)
        mix_into(buf, noise_burst(rng, 0.015, 0.003, 0.7), t, 0.4)
        mix_into(buf, tone(2000 + 800 * t / seconds, 0.015, decay=0.004), t, 0.2)
        t += 1 / rate
    return normalise(buf, 0.7)


def win_count_snd():
    buf = silence(0.09)
    mix_into(buf, tone(2637.0, 0.085, decay=0.02, partials=((1, 1.0), (1.5, 0.4), (2.4, 0.2))), 0, 0.9)
    return normalise(buf, 0.55)


def win_end_snd():
    buf = silence(0.8)
    brass = ((1, 1.0), (2, 0.5), (3, 0.3), (4, 0.15), (5, 0.08))
    for k, f in enumerate((523.25, 659.25, 783.99)):
        mix_into(buf, tone(f, 0.14, decay=0.08, partials=brass, attack=0.008), k * 0.09, 0.5)
    for f in (523.25, 659.25, 783.99, 1046.5):
        mix_into(buf, tone(f, 0.52, decay=0.2, partials=brass, attack=0.01), 0.27, 0.3)
    mix_into(buf, tone(2093.0, 0.4, decay=0.12, partials=((1, 1.0), (2.76, 0.3))), 0.28, 0.2)
    return normalise(buf, 0.8)


def wheel_spin_snd():
    """Ratchet clicks of a wheel turning about 5.5 times in 6 s with strong ease-out (1 - (1 - t)^5)."""
    rng = random.Random(41)
    seconds, turn_time, total_deg = 6.2, 6.0, 1980.0
    buf = silence(seconds)
    k = 1
    while True:
        target = k * 30.0 / total_deg  # fraction of the turn at the k-th segment boundary
        if target >= 1.0:
            break
        t = turn_time * (1 - (1 - target) ** 0.2)
        speed = 1 - (1 - target) ** 0.8  # 0 at the start, 1 at the end: later clicks sound heavier
        mix_into(buf, noise_burst(rng, 0.03, 0.005 + 0.004 * speed, 0.7), t, 0.55)
        mix_into(buf, tone(2300 - 700 * speed, 0.03, decay=0.006), t, 0.35)
        k += 1
    return normalise(buf, 0.75)


def wheel_spin_end_snd():
    rng = random.Random(42)
    buf = silence(0.9)
    bell = ((1, 1.0), (2.76, 0.4), (5.4, 0.18))
    mix_into(buf, tone(1567.98, 0.85, decay=0.25, partials=bell), 0, 0.6)
    mix_into(buf, tone(2093.0, 0.7, decay=0.2, partials=bell), 0.08, 0.4)
    for _ in range(10):
        mix_into(buf, tone(rng.uniform(3000, 5200), 0.08, decay=0.02), rng.uniform(0.05, 0.6), 0.12)
    return normalise(buf, 0.8)



# ------------------------------------------------------------------ interface and feature sounds

BELL = ((1, 1.0), (2.76, 0.4), (5.4, 0.18), (8.9, 0.06))
BRASS = ((1, 1.0), (2, 0.55), (3, 0.35), (4, 0.2), (5, 0.1), (6, 0.05))
SOFT = ((1, 1.0), (2, 0.25), (3, 0.08))


def note(f):
    """The frequency of a note name: "C5", "F#4", "Bb3" (A4 = 440 Hz)."""
    names = {"C": -9, "D": -7, "E": -5, "F": -4, "G": -2, "A": 0, "B": 2}
    k = names[f[0]]
    rest = f[1:]
    if rest[0] in "#b":
        k += 1 if rest[0] == "#" else -1
        rest = rest[1:]
    return 440.0 * 2 ** ((k + 12 * (int(rest) - 4)) / 12)


def button_tap_snd():
    """A soft wooden tick with a short high body: every control's tap."""
    rng = random.Random(51)
    buf = silence(0.09)
    mix_into(buf, noise_burst(rng, 0.03, 0.004, 0.5), 0, 0.5)
    mix_into(buf, tone(1400, 0.07, decay=0.012, partials=((1, 1.0), (2.3, 0.3))), 0, 0.6)
    mix_into(buf, tone(520, 0.08, decay=0.02), 0, 0.3)
    return buf


def bet_step_snd(up):
    """Two quick rising (or falling) blips: the bet one rung up or down."""
    buf = silence(0.16)
    a, b = (note("E6"), note("A6")) if up else (note("A6"), note("E6"))
    mix_into(buf, tone(a, 0.07, decay=0.025, partials=SOFT), 0, 0.6)
    mix_into(buf, tone(b, 0.09, decay=0.03, partials=SOFT), 0.055, 0.6)
    return buf


def max_bet_snd():
    """A quick rising run of four notes ending on a bright hit."""
    buf = silence(0.45)
    for k, n in enumerate(("C6", "E6", "G6", "C7")):
        mix_into(buf, tone(note(n), 0.12 + 0.1 * (k == 3), decay=0.05 + 0.08 * (k == 3), partials=SOFT), 0.045 * k, 0.5)
    return buf


def coin_clink(rng, f):
    return tone(f, 0.25, decay=0.06, partials=((1, 1.0), (2.4, 0.6), (4.1, 0.35), (6.7, 0.15)), attack=0.001)


def coin_flight_snd():
    """Coins streaming to the credit counter: a shower of small metallic clinks over 1.4 s."""
    rng = random.Random(61)
    buf = silence(1.7)
    t = 0.0
    while t < 1.4:
        mix_into(buf, coin_clink(rng, rng.uniform(2600, 4200)), t, 0.25 + 0.2 * rng.random())
        t += rng.uniform(0.025, 0.07)
    mix_into(buf, tone(note("E6"), 0.5, decay=0.15, partials=BELL), 1.25, 0.4)
    return buf


def level_up_snd():
    """A bright fanfare: a rising major arpeggio in brass over a bell chord, ending on a held octave."""
    buf = silence(1.8)
    for k, n in enumerate(("C5", "E5", "G5", "C6")):
        mix_into(buf, tone(note(n), 0.22, decay=0.1, partials=BRASS, attack=0.01), 0.1 * k, 0.4)
    for n in ("C5", "E5", "G5", "C6", "E6"):
        mix_into(buf, tone(note(n), 1.3, decay=0.45, partials=BRASS, attack=0.015), 0.42, 0.22)
    for n in ("C7", "G7"):
        mix_into(buf, tone(note(n), 1.2, decay=0.3, partials=BELL), 0.45, 0.15)
    return buf


def card_turn_snd():
    """A card flicked over: a short airy swish with a paper snap at its end."""
    rng = random.Random(71)
    n = n_samples(0.22)
    buf = [0.0] * n
    y = 0.0
    for i in range(n):
        p = i / n
        y += per_sample(0.2 + 0.5 * p) * (rng.uniform(-1, 1) - y)
        buf[i] = y * math.sin(math.pi * p) ** 2
    mix_into(buf, noise_burst(rng, 0.03, 0.004, 0.9), 0.18, 0.7)
    return buf


def card_win_snd():
    """The guessed colour: a happy three-note rise and a sparkle."""
    rng = random.Random(72)
    buf = silence(1.0)
    for k, n in enumerate(("G5", "C6", "E6")):
        mix_into(buf, tone(note(n), 0.5 - 0.1 * k, decay=0.18, partials=BELL), 0.09 * k, 0.45)
    for _ in range(8):
        mix_into(buf, tone(rng.uniform(3500, 6000), 0.08, decay=0.02), rng.uniform(0.25, 0.7), 0.1)
    return buf


def card_lose_snd():
    """The wrong colour: two falling soft horn notes, a gentle "aww"."""
    buf = silence(0.9)
    for k, (a, b) in enumerate(((note("E4"), note("D4")), (note("D4"), note("A3")))):
        mix_into(buf, tone(a, 0.4, decay=0.25, partials=SOFT, attack=0.02, sweep_to=b), 0.28 * k, 0.5)
    return buf


def box_pick_snd():
    """A box picked: a wooden knock and a rising shimmer."""
    rng = random.Random(81)
    buf = silence(0.45)
    mix_into(buf, noise_burst(rng, 0.05, 0.01, 0.35), 0, 0.7)
    mix_into(buf, tone(180, 0.1, decay=0.03, sweep_to=120), 0, 0.6)
    mix_into(buf, tone(note("C6"), 0.35, decay=0.12, partials=BELL, sweep_to=note("G6")), 0.05, 0.35)
    return buf


def box_reveal_snd():
    """The box opens on its multiplier: a lid pop, a chord of bells and a glitter."""
    rng = random.Random(82)
    buf = silence(1.3)
    mix_into(buf, noise_burst(rng, 0.06, 0.012, 0.6), 0, 0.6)
    for n in ("C6", "E6", "G6", "C7"):
        mix_into(buf, tone(note(n), 1.1, decay=0.35, partials=BELL), 0.03, 0.25)
    for _ in range(14):
        mix_into(buf, tone(rng.uniform(3000, 6500), 0.1, decay=0.025), rng.uniform(0.05, 0.9), 0.1)
    return buf


def gift_snd():
    """The free gift: a ribbon swish, a box pop and a warm major chord with coins."""
    rng = random.Random(91)
    buf = silence(1.8)
    mix_into(buf, card_turn_snd(), 0, 0.5)
    mix_into(buf, noise_burst(rng, 0.05, 0.01, 0.5), 0.22, 0.6)
    for n in ("F5", "A5", "C6", "F6"):
        mix_into(buf, tone(note(n), 1.4, decay=0.5, partials=BRASS, attack=0.02), 0.25, 0.18)
    t = 0.4
    while t < 1.3:
        mix_into(buf, coin_clink(rng, rng.uniform(2800, 4000)), t, 0.2)
        t += rng.uniform(0.05, 0.12)
    return buf


def notice_snd():
    """A notice or toast: two soft chimes, a fourth apart."""
    buf = silence(0.6)
    mix_into(buf, tone(note("A5"), 0.4, decay=0.15, partials=BELL), 0, 0.5)
    mix_into(buf, tone(note("D6"), 0.45, decay=0.18, partials=BELL), 0.12, 0.5)
    return buf


def fanfare(seed, seconds, root, steps, hits, sparkle):
    """A big-win fanfare: a rising brass run over `steps` notes from `root`, `hits` chord hits on the
    top, a drum roll under it and `sparkle` glints; each tier is longer and fuller."""
    rng = random.Random(seed)
    buf = silence(seconds)
    f0 = note(root)
    scale = (0, 4, 7, 12, 16, 19, 24, 28)
    for k in range(steps):
        f = f0 * 2 ** (scale[k % len(scale)] / 12)
        mix_into(buf, tone(f, 0.2, decay=0.1, partials=BRASS, attack=0.008), 0.08 * k, 0.35)
    top = 0.08 * steps
    for h in range(hits):
        at = top + 0.32 * h
        length = seconds - at - 0.05 if h == hits - 1 else 0.3
        for semis in (0, 4, 7, 12):
            mix_into(buf, tone(f0 * 2 * 2 ** (semis / 12), length, decay=0.25 + 0.4 * (h == hits - 1),
                               partials=BRASS, attack=0.01), at, 0.14)
        mix_into(buf, tone(70, 0.3, decay=0.08, sweep_to=40), at, 0.7)
        mix_into(buf, noise_burst(rng, 0.25, 0.06, 0.7), at, 0.35)
    t = 0.0
    while t < top:
        mix_into(buf, noise_burst(rng, 0.04, 0.01, 0.5), t, 0.12 + 0.2 * t / top)
        t += 0.045
    for _ in range(sparkle):
        mix_into(buf, tone(rng.uniform(3000, 7000), 0.12, decay=0.03), rng.uniform(top, seconds - 0.2), 0.08)
    return buf


def big_win_fanfare():
    return fanfare(101, 1.8, "C5", 4, 1, 10)


def huge_win_fanfare():
    return fanfare(102, 2.4, "D5", 6, 2, 20)


def mega_win_fanfare():
    return fanfare(103, 3.0, "E5", 8, 3, 30)


def epic_win_fanfare():
    return fanfare(104, 3.8, "F5", 8, 4, 50)


# ------------------------------------------------------------------ music

def loop_mix(buf, sig, at, gain=1.0):
    """Mixes into a loop: what runs past the end continues from the start, so the loop is seamless."""
    n = len(buf)
    start = n_samples(at) % n
    for i, v in enumerate(sig):
        buf[(start + i) % n] += v * gain


def pad(freq, seconds, seed):
    """A soft pad note: three slightly detuned sines with a slow swell and release."""
    n = n_samples(seconds)
    out = [0.0] * n
    rng = random.Random(seed)
    det = [1.0, 1.0 + 0.003 * rng.random(), 1.0 - 0.003 * rng.random()]
    ph = [rng.random() * TAU for _ in det]
    attack, release = 0.35 * seconds, 0.4 * seconds
    for i in range(n):
        t = i / RATE
        env = min(1.0, t / attack, (seconds - t) / release)
        v = 0.0
        for k, d in enumerate(det):
            ph[k] += TAU * freq * d / RATE
            v += math.sin(ph[k]) + 0.15 * math.sin(2 * ph[k])
        out[i] = v * env / 3
    return out


def hat(rng, seconds=0.05):
    """A soft shaker tick: high-passed noise with a fast decay."""
    n = n_samples(seconds)
    out = [0.0] * n
    y = 0.0
    c = per_sample(0.3)
    for i in range(n):
        x = rng.uniform(-1, 1)
        y += c * (x - y)
        out[i] = (x - y) * math.exp(-(i / RATE) / 0.012)
    return out


def kick(seconds=0.25):
    return tone(110, seconds, decay=0.07, sweep_to=42, partials=((1, 1.0),))


def lobby_music():
    """The lobby: a slow, warm lounge loop (84 bpm, 8 bars) of pad chords, a soft electric-piano
    arpeggio, a round bass and a quiet shaker."""
    rng = random.Random(201)
    beat = 60 / 84
    bars = 8
    buf = [0.0] * n_samples(bars * 4 * beat)
    chords = [("C3", ("E4", "G4", "B4", "D5")), ("A2", ("C4", "E4", "G4", "B4")),
              ("F2", ("A3", "C4", "E4", "G4")), ("G2", ("B3", "D4", "F4", "A4"))] * 2
    for bar, (bass, tones) in enumerate(chords):
        t0 = bar * 4 * beat
        for k, n in enumerate(tones[:3]):
            loop_mix(buf, pad(note(n), 4 * beat + 0.6, 300 + bar * 4 + k), t0, 0.16)
        loop_mix(buf, tone(note(bass), 1.6 * beat, decay=0.6, partials=((1, 1.0), (2, 0.3))), t0, 0.5)
        loop_mix(buf, tone(note(bass) * 1.5, 1.2 * beat, decay=0.4, partials=((1, 1.0), (2, 0.2))), t0 + 2 * beat, 0.35)
        order = (0, 1, 2, 3, 2, 1, 3, 2) if bar < 4 else (3, 2, 1, 2, 0, 1, 2, 3)
        for e, idx in enumerate(order):
            f = note(tones[idx]) * (2 if bar >= 4 and e == 4 else 1)
            loop_mix(buf, tone(f, 0.9, decay=0.35, partials=((1, 1.0), (2, 0.2), (4, 0.05)), attack=0.004),
                     t0 + e * beat / 2, 0.13)
        for e in range(8):
            loop_mix(buf, hat(rng), t0 + e * beat / 2 + beat / 4, 0.05 + 0.03 * (e % 2))
    return buf


def machine_music():
    """The machines: a light, bouncy loop (112 bpm, 8 bars) in A minor of plucked arpeggios, a
    driving bass, a soft kick and hats, quiet enough to sit under the reels."""
    rng = random.Random(202)
    beat = 60 / 112
    bars = 8
    buf = [0.0] * n_samples(bars * 4 * beat)
    chords = [("A2", ("A4", "C5", "E5")), ("F2", ("F4", "A4", "C5")),
              ("C3", ("G4", "C5", "E5")), ("G2", ("G4", "B4", "D5"))] * 2
    pluck = ((1, 1.0), (2, 0.45), (3, 0.25), (4, 0.12), (5, 0.06))
    for bar, (bass, tones) in enumerate(chords):
        t0 = bar * 4 * beat
        for k, n in enumerate(tones):
            loop_mix(buf, pad(note(n) / 2, 4 * beat + 0.3, 400 + bar * 3 + k), t0, 0.08)
        for e in range(8):
            f = note(bass) * (2 if e % 2 else 1)
            loop_mix(buf, tone(f, beat / 2, decay=0.12, partials=((1, 1.0), (2, 0.35), (3, 0.1))), t0 + e * beat / 2, 0.32)
        pattern = (0, 1, 2, 1, 0, 2, 1, 2) if bar % 2 == 0 else (2, 1, 0, 1, 2, 0, 1, 0)
        for e, idx in enumerate(pattern):
            f = note(tones[idx]) * (2 if bar >= 4 and e in (3, 7) else 1)
            loop_mix(buf, tone(f, 0.35, decay=0.09, partials=pluck, attack=0.002), t0 + e * beat / 2, 0.11)
        for b in range(4):
            loop_mix(buf, kick(), t0 + b * beat, 0.35 if b % 2 == 0 else 0.2)
            loop_mix(buf, hat(rng), t0 + b * beat + beat / 2, 0.09)
    return buf


# Sounds built to loop seamlessly keep their first samples as they are (no fade-in).
LOOPS = {"spinSnd", "spinSnd1", "lobbyMusic", "machineMusic"}
MUSIC = {"lobbyMusic", "machineMusic"}

# name -> (maker, file format). The rules' named sounds stay WAV: the headless platform times their
# completion (the count loop, the wheel) from the file's length.
SOUNDS = {
    "spinSnd": (spin_snd, "wav"),
    "spinSnd1": (spin_snd1, "wav"),
    "reelStopSnd": (reel_stop_snd, "wav"),
    "bigWinStop": (big_win_stop, "wav"),
    "fastSpinSnd": (fast_spin_snd, "wav"),
    "winCountSnd": (win_count_snd, "wav"),
    "winEndSnd": (win_end_snd, "wav"),
    "wheelSpinSnd": (wheel_spin_snd, "wav"),
    "wheelSpinEndSnd": (wheel_spin_end_snd, "wav"),
    "testSnd": (test_snd, "wav"),
    "buttonTapSnd": (button_tap_snd, "ogg"),
    "betUpSnd": (lambda: bet_step_snd(True), "ogg"),
    "betDownSnd": (lambda: bet_step_snd(False), "ogg"),
    "maxBetSnd": (max_bet_snd, "ogg"),
    "coinFlightSnd": (coin_flight_snd, "ogg"),
    "levelUpSnd": (level_up_snd, "ogg"),
    "cardTurnSnd": (card_turn_snd, "ogg"),
    "cardWinSnd": (card_win_snd, "ogg"),
    "cardLoseSnd": (card_lose_snd, "ogg"),
    "boxPickSnd": (box_pick_snd, "ogg"),
    "boxRevealSnd": (box_reveal_snd, "ogg"),
    "giftSnd": (gift_snd, "ogg"),
    "noticeSnd": (notice_snd, "ogg"),
    "bigWinFanfareSnd": (big_win_fanfare, "ogg"),
    "hugeWinFanfareSnd": (huge_win_fanfare, "ogg"),
    "megaWinFanfareSnd": (mega_win_fanfare, "ogg"),
    "epicWinFanfareSnd": (epic_win_fanfare, "ogg"),
    "lobbyMusic": (lobby_music, "ogg"),
    "machineMusic": (machine_music, "ogg"),
}


def level_to(buf, target, loop=False):
    """Scales the clip to `target` LUFS; where that would lift a peak above PEAK_DBFS, a soft limiter
    (c * tanh(x / c)) rounds the peaks off, and the gain is found again (a few rounds converge)."""
    ceiling = 10 ** (PEAK_DBFS / 20)
    out = buf
    for _ in range(6):
        lufs = loudness.integrated(out, RATE)
        if not math.isfinite(lufs):
            return out
        gain = 10 ** ((target - lufs) / 20)
        out = [v * gain for v in out]
        if max(abs(v) for v in out) > ceiling:
            out = [ceiling * math.tanh(v / ceiling) for v in out]
        if abs(loudness.integrated(out, RATE) - target) < 0.2:
            break
    return out


def encode_ogg(wav_path, dest, quality):
    # A fixed serial number keeps the output the same from run to run.
    subprocess.run(["oggenc", "--quiet", "--serial", "1", "-q", str(quality), "-o", dest, wav_path], check=True)


def main():
    root = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "assets", "sounds")
    os.makedirs(out, exist_ok=True)
    total = 0
    for name, (make, fmt) in SOUNDS.items():
        buf = make()
        if name not in LOOPS:
            # One-shots start from silence, so they never click in; 4 ms, as 2 ms still left the
            # encoder's pre-echo a step at the first sample of a sharp attack.
            fade_head(buf)
        buf = level_to(buf, MUSIC_LUFS if name in MUSIC else EFFECT_LUFS)
        # The rules' WAV sounds keep their lengths (the headless platform times by them).
        if fmt == "ogg" and name not in LOOPS:
            buf = trim_tail(buf)
        dest = os.path.join(out, f"{name}.{fmt}")
        if fmt == "wav":
            write(dest, buf)
            encode_ogg(dest, os.path.join(out, f"{name}.ogg"), 4)
            total += os.path.getsize(os.path.join(out, f"{name}.ogg"))
        else:
            with tempfile.TemporaryDirectory() as tmp:
                wav = os.path.join(tmp, name + ".wav")
                write(wav, buf)
                encode_ogg(wav, dest, 2 if name in MUSIC else 3)
        size = os.path.getsize(dest)
        total += size
        print(f"{name}.{fmt}  {len(buf) / RATE:6.3f} s  {loudness.integrated(buf, RATE):6.1f} LUFS  "
              f"peak {loudness.true_peak_db(buf):5.1f} dBFS  {size} bytes")
    print(f"total {total} bytes")


if __name__ == "__main__":
    main()
