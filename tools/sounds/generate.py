#!/usr/bin/env python3
"""Synthesises every game sound into assets/sounds/<name>.wav (mono, 22050 Hz, 16-bit PCM).

Standard library only, with fixed random seeds, so a run always writes the same bytes.
Usage: python3 tools/sounds/generate.py [output-dir]
"""

import math
import os
import random
import struct
import sys
import wave

RATE = 22050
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


def noise_burst(rng, seconds, decay, cutoff=0.3):
    """Decaying one-pole low-passed noise: clicks, thumps and whooshes."""
    n = n_samples(seconds)
    out = [0.0] * n
    y = 0.0
    for i in range(n):
        y += cutoff * (rng.uniform(-1, 1) - y)
        out[i] = y * math.exp(-(i / RATE) / decay)
    fade_tail(out, 0.003)
    return out


def fade_tail(buf, seconds):
    k = min(len(buf), n_samples(seconds))
    for i in range(k):
        buf[len(buf) - 1 - i] *= i / k


def fade_head(buf, seconds=0.002):
    k = min(len(buf), n_samples(seconds))
    for i in range(k):
        buf[i] *= i / k
    return buf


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
    for _ in range(2):
        for i in range(n):
            y += 0.08 * (raw[i] - y)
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
        cut = 0.03 + 0.25 * p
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


# Spin sounds are built to loop seamlessly, so they keep their first samples as they are.
LOOPS = {"spinSnd", "spinSnd1"}

SOUNDS = {
    "spinSnd": spin_snd,
    "spinSnd1": spin_snd1,
    "reelStopSnd": reel_stop_snd,
    "bigWinStop": big_win_stop,
    "fastSpinSnd": fast_spin_snd,
    "winCountSnd": win_count_snd,
    "winEndSnd": win_end_snd,
    "wheelSpinSnd": wheel_spin_snd,
    "wheelSpinEndSnd": wheel_spin_end_snd,
    "testSnd": test_snd,
}


def main():
    root = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "assets", "sounds")
    os.makedirs(out, exist_ok=True)
    total = 0
    for name, make in SOUNDS.items():
        buf = make()
        if name not in LOOPS:
            fade_head(buf)  # one-shots start from silence, so they never click in
        dest = os.path.join(out, name + ".wav")
        write(dest, buf)
        size = os.path.getsize(dest)
        total += size
        print(f"{name}.wav  {len(buf) / RATE:.3f} s  {size} bytes")
    print(f"total {total} bytes")


if __name__ == "__main__":
    main()
