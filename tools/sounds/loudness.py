"""Loudness of a mono clip as ITU-R BS.1770-4 measures it: K-weighting (a high shelf of +4 dB above
about 1.7 kHz and a high pass at about 38 Hz, as two biquads designed for the clip's own sample
rate), mean square over 400 ms blocks that overlap by 75 %, an absolute gate at -70 LUFS and a
relative gate 10 LU below the mean of the blocks that pass it. A clip shorter than one block is
measured as one block of its own length. Standard library only."""

import math


def _biquad(buf, b, a):
    b0, b1, b2 = b
    _, a1, a2 = a
    x1 = x2 = y1 = y2 = 0.0
    out = [0.0] * len(buf)
    for i, x in enumerate(buf):
        y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2
        x2, x1 = x1, x
        y2, y1 = y1, y
        out[i] = y
    return out


def _k_weight(buf, rate):
    # Stage 1: the head's high shelf (gain +4 dB, centre 1681.97 Hz, Q 0.7072).
    g, fc, q = 3.99984385397, 1681.9744509555319, 0.7071752369554193
    k = math.tan(math.pi * fc / rate)
    vh = 10 ** (g / 20)
    vb = vh ** 0.4996667741545416
    a0 = 1 + k / q + k * k
    b = ((vh + vb * k / q + k * k) / a0, 2 * (k * k - vh) / a0, (vh - vb * k / q + k * k) / a0)
    a = (1.0, 2 * (k * k - 1) / a0, (1 - k / q + k * k) / a0)
    buf = _biquad(buf, b, a)
    # Stage 2: the high pass (38.14 Hz, Q 0.5003).
    fc, q = 38.13547087602444, 0.5003270373238773
    k = math.tan(math.pi * fc / rate)
    a0 = 1 + k / q + k * k
    a = (1.0, 2 * (k * k - 1) / a0, (1 - k / q + k * k) / a0)
    return _biquad(buf, (1.0, -2.0, 1.0), a)


def _lufs(mean_square):
    return -0.691 + 10 * math.log10(mean_square) if mean_square > 0 else float("-inf")


def integrated(buf, rate):
    """The clip's integrated loudness in LUFS (-inf for silence)."""
    w = _k_weight(buf, rate)
    block = int(0.4 * rate)
    if len(w) <= block:
        return _lufs(sum(v * v for v in w) / max(1, len(w)))
    step = block // 4
    squares = []
    acc = sum(v * v for v in w[:block])
    squares.append(acc / block)
    for start in range(step, len(w) - block + 1, step):
        acc = sum(v * v for v in w[start:start + block])
        squares.append(acc / block)
    gated = [z for z in squares if _lufs(z) > -70]
    if not gated:
        return float("-inf")
    threshold = _lufs(sum(gated) / len(gated)) - 10
    gated = [z for z in gated if _lufs(z) > threshold]
    return _lufs(sum(gated) / len(gated))


def true_peak_db(buf):
    """The sample peak in dBFS (close enough to the true peak for these band-limited clips)."""
    m = max((abs(v) for v in buf), default=0.0)
    return 20 * math.log10(m) if m > 0 else float("-inf")
