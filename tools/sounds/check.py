#!/usr/bin/env python3
"""Checks the generated sounds as a listener would hear the faults: a click where a clip starts or
ends (its first or last sample far from zero, or a jump in its first milliseconds), a DC offset,
clipped samples, silence at either end (a late start, or dead bytes), a loop whose last sample does
not lead into its first, and energy where a small speaker only rumbles (below 40 Hz) or hisses (above
16 kHz). Reads what the site ships: each Ogg Vorbis file decoded by Debian's oggdec, and each WAV.

Prints one row a clip with its figures and the faults found; exits 1 when any clip has one.
Standard library only. Usage: python3 tools/sounds/check.py [sounds-dir]; --self-test checks that
each fault, made on purpose, is found.
"""

import math
import os
import struct
import subprocess
import sys
import tempfile
import wave

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import generate  # noqa: E402

# Limits of what counts as a fault.
EDGE = 10 ** (-40 / 20)  # a first or last sample above -40 dBFS is heard as a click
DC = 10 ** (-50 / 20)  # a mean above -50 dBFS
CLIP = 0.999  # a sample this close to full scale
QUIET = 10 ** (-60 / 20)  # below -60 dBFS counts as silence
LEAD_MS = 10  # a one-shot that starts later than this sounds late to the tap
TAIL_MS = 100  # more silence than this at the end is dead weight
# The wheel's ratchet follows the wheel's ease-out: its first click comes as the pointer reaches the
# first segment (18 ms) and the last segment creeps by in silence for the turn's last 2.8 s; the
# file's length is the turn's, which the headless platform times by.
EASED = {"wheelSpinSnd"}
SEAM = 4.0  # a loop's seam jump more than this many times the clip's 99.9th-percentile step
LOW_HZ, HIGH_HZ = 40.0, 16000.0
BAND_SHARE = 0.02  # energy share below LOW_HZ or above HIGH_HZ


def read_wav(path):
    with wave.open(path, "rb") as w:
        if w.getsampwidth() != 2:
            raise ValueError(f"{path}: {8 * w.getsampwidth()}-bit, expected 16")
        n, ch, rate = w.getnframes(), w.getnchannels(), w.getframerate()
        raw = struct.unpack(f"<{n * ch}h", w.readframes(n))
    return [raw[i] / 32768.0 for i in range(0, len(raw), ch)], rate


def decode(path):
    if path.endswith(".wav"):
        return read_wav(path)
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "clip.wav")
        subprocess.run(["oggdec", "--quiet", "-o", out, path], check=True)
        return read_wav(out)


def one_pole(x, rate, hz):
    """A one-pole low-pass at hz."""
    a = 1 - math.exp(-2 * math.pi * hz / rate)
    y, out = 0.0, [0.0] * len(x)
    for i, v in enumerate(x):
        y += a * (v - y)
        out[i] = y
    return out


def low_pass(x, rate, hz, order=4):
    """Four one-pole stages (24 dB an octave): what lies an octave past hz hardly counts."""
    for _ in range(order):
        x = one_pole(x, rate, hz)
    return x


def high_pass(x, rate, hz, order=4):
    for _ in range(order):
        x = [a - b for a, b in zip(x, one_pole(x, rate, hz))]
    return x


def energy(x):
    return sum(v * v for v in x)


def edge_silence_ms(x, rate, from_end):
    seq = reversed(x) if from_end else x
    for i, v in enumerate(seq):
        if abs(v) >= QUIET:
            return 1000 * i / rate
    return 1000 * len(x) / rate


def check(name, x, rate, loop):
    faults = []
    n = len(x)
    peak = max(abs(v) for v in x)
    mean = sum(x) / n
    clipped = sum(1 for v in x if abs(v) >= CLIP)
    steps = sorted(abs(x[i + 1] - x[i]) for i in range(n - 1))
    typical = steps[int(0.999 * (len(steps) - 1))]
    lead, tail = edge_silence_ms(x, rate, False), edge_silence_ms(x, rate, True)
    total = energy(x) or 1e-12
    low_share = energy(low_pass(x, rate, LOW_HZ)) / total
    high_share = energy(high_pass(x, rate, HIGH_HZ)) / total
    seam = abs(x[0] - x[-1])
    # The first 5 ms: a jump well above the clip's own largest steps is a click in.
    head = max(abs(x[i + 1] - x[i]) for i in range(min(n - 1, int(0.005 * rate))))

    if abs(mean) > DC:
        faults.append(f"DC {20 * math.log10(abs(mean)):.0f} dBFS")
    if clipped:
        faults.append(f"{clipped} clipped")
    if loop:
        if seam > SEAM * typical:
            faults.append(f"seam jump {seam:.3f} ({seam / typical:.1f}x its steps)")
    elif name.split(".")[0] not in EASED:
        if abs(x[0]) > EDGE:
            faults.append(f"starts at {x[0]:+.3f}")
        if abs(x[-1]) > EDGE:
            faults.append(f"ends at {x[-1]:+.3f}")
        if head > SEAM * typical:
            faults.append(f"click in ({head:.3f})")
        if lead > LEAD_MS:
            faults.append(f"{lead:.0f} ms silent at the start")
        if tail > TAIL_MS:
            faults.append(f"{tail:.0f} ms silent at the end")
    if low_share > BAND_SHARE:
        faults.append(f"{100 * low_share:.1f}% below {LOW_HZ:.0f} Hz")
    if high_share > BAND_SHARE:
        faults.append(f"{100 * high_share:.1f}% above {HIGH_HZ / 1000:.0f} kHz")
    print(f"{name:24} {n / rate:6.3f} s  peak {20 * math.log10(max(peak, 1e-9)):5.1f} dBFS  "
          f"lead {lead:5.1f} ms  tail {tail:6.1f} ms  <{LOW_HZ:.0f} Hz {100 * low_share:4.1f}%  "
          f">{HIGH_HZ / 1000:.0f} kHz {100 * high_share:4.1f}%  {'; '.join(faults) or 'ok'}")
    return faults


def self_test():
    """Each fault, made on purpose in a clean clip, must be found, and the clean clip must pass."""
    rate = 44100
    n = rate // 2
    clean = [0.5 * math.sin(2 * math.pi * 440 * i / rate) * math.sin(math.pi * i / n) for i in range(n)]
    loop = [0.5 * math.sin(2 * math.pi * 440 * i / rate) for i in range(n)]  # 220 whole cycles: seamless
    cases = [
        ("clean one-shot", clean, False, None),
        ("clean loop", loop, True, None),
        ("click in", [0.3] + clean[1:], False, "starts at"),
        ("DC offset", [v + 0.01 for v in clean], False, "DC"),
        ("clipped", [max(-1.0, min(1.0, 3 * v)) for v in clean], False, "clipped"),
        ("late start", [0.0] * (rate // 20) + clean, False, "silent at the start"),
        ("seam", loop[: n - 25], True, "seam jump"),  # a quarter cycle short
        ("rumble", [v + 0.5 * math.sin(2 * math.pi * 20 * i / rate) * math.sin(math.pi * i / n)
                    for i, v in enumerate(clean)], False, "below 40 Hz"),
    ]
    wrong = []
    for what, x, is_loop, expect in cases:
        faults = check(what, x, rate, is_loop)
        if (expect is None) != (not faults) or (expect and not any(expect in f for f in faults)):
            wrong.append(f"{what}: expected {expect or 'no fault'}, found {faults or 'none'}")
    print("\n".join(wrong) or "self-test: every fault found, the clean clips pass")
    sys.exit(1 if wrong else 0)


def main():
    if sys.argv[1:] == ["--self-test"]:
        self_test()
    root = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "assets", "sounds")
    bad = 0
    for name, (_, fmt) in generate.SOUNDS.items():
        for ext in sorted({fmt, "ogg"}):
            path = os.path.join(folder, f"{name}.{ext}")
            x, rate = decode(path)
            if check(f"{name}.{ext}", x, rate, name in generate.LOOPS):
                bad += 1
    print(f"{bad} clips with faults")
    sys.exit(1 if bad else 0)


if __name__ == "__main__":
    main()
