"""Reel symbols, 200 x 200, drawn in each machine's own colours (palette P).

Each function returns (defs, body); ids are prefixed with p so a symbol can be embedded in a tile.
"""

import math
from svg import (FONT, SERIF, GOLD, lin, rad, shadow, glow, blur, rect, circle, ellipse, path, poly,
                 text, g, star_pts, sector, polar, fmt)

SEVEN = "M48 40 H154 V64 Q120 98 110 162 H74 Q82 110 118 68 H48 Z"


def _seven_layers(P, p, d=SEVEN, scale=1.0, dx=0, dy=0):
    s = P["seven"]
    defs = lin(f"{p}sf", s["fill"]) + shadow(f"{p}ss", 5, 4, 0.5)
    tr = f"translate({dx} {dy}) scale({scale})" if (scale != 1 or dx or dy) else None
    if s.get("skew"):
        tr = (tr or "") + f" translate(100 100) skewX({s['skew']}) translate(-100 -100)"
    body = ""
    if s.get("fx") == "glow":
        defs += blur(f"{p}sb", 7)
        body += path(d, fill="none", stroke=s["stroke2"], stroke_width=16, filter=f"url(#{p}sb)",
                     stroke_linejoin="round")
    body += path(d, fill="none", stroke=s["stroke1"], stroke_width=16, stroke_linejoin="round")
    body += path(d, fill=f"url(#{p}sf)", stroke=s["stroke2"], stroke_width=6, stroke_linejoin="round")
    # gloss on the top bar
    body += path("M56 46 H148 V52 Q110 56 56 58 Z", fill="#fff", opacity=0.45)
    return defs, g(body, tr, filter=f"url(#{p}ss)")


def red7(P, p):
    fx = P["seven"].get("fx")
    defs, body = _seven_layers(P, p)
    extra = ""
    if fx == "flame":
        defs += lin(f"{p}fl", [(0, "#fff06a"), (0.5, "#ff8a00"), (1, "#d81b00", 0.0)], 0, 1, 0, 0)
        extra = path("M60 178 Q40 120 72 96 Q70 130 92 120 Q80 80 112 58 Q110 96 134 100 Q150 120 140 178 Z",
                     fill=f"url(#{p}fl)", opacity=0.85)
    elif fx == "frost":
        extra = ""
        body += path("M50 41 Q62 30 78 40 Q90 30 102 40 Q116 30 128 40 Q142 30 153 41 V48 H50 Z",
                     fill="#ffffff", stroke="#bfe6ff", stroke_width=2)
    elif fx == "sparkle":
        body += poly(star_pts(150, 138, 4, 16, 4), fill="#fff8d0")
        body += poly(star_pts(40, 150, 4, 10, 3), fill="#fff8d0")
    return defs, extra + body


def _bar_shape(b, x, y, w, h, **kw):
    shape = b.get("shape", "round")
    if shape == "slant":
        k = h * 0.35
        return poly([(x + k, y), (x + w, y), (x + w - k, y + h), (x, y + h)], stroke_linejoin="round", **kw)
    return rect(x, y, w, h, h * (0.12 if shape == "square" else 0.3), **kw)


def _bar(P, p, x, y, w, h, label=True, idx=0):
    b = P["bar"]
    out = ""
    if b.get("glow"):
        out += _bar_shape(b, x, y, w, h, fill="none", stroke=b["glow"], stroke_width=10,
                          filter=f"url(#{p}bb)", opacity=0.9)
    out += _bar_shape(b, x, y, w, h, fill=f"url(#{p}bf)", stroke=b["stroke"], stroke_width=5)
    out += rect(x + 14, y + 5, w - 28, h * 0.26, h * 0.13, fill="#fff", opacity=0.28)
    if label:
        out += text(x + w / 2, y + h * 0.74, "BAR", h * 0.62, fill=b["text"], family=FONT,
                    stroke=b.get("tstroke"), sw=3, extra='letter-spacing="2"')
    return out


def _bars(P, p, n):
    b = P["bar"]
    defs = lin(f"{p}bf", b["fill"]) + shadow(f"{p}bs", 4, 3, 0.5)
    if b.get("glow"):
        defs += blur(f"{p}bb", 5)
    h = {1: 56, 2: 48, 3: 42}[n]
    gap = {1: 0, 2: 14, 3: 10}[n]
    total = n * h + (n - 1) * gap
    y0 = 100 - total / 2
    body = "".join(_bar(P, p, 25, y0 + i * (h + gap), 150, h, idx=i) for i in range(n))
    return defs, g(body, filter=f"url(#{p}bs)")


def bar1(P, p):
    return _bars(P, p, 1)


def bar2(P, p):
    return _bars(P, p, 2)


def bar3(P, p):
    return _bars(P, p, 3)


def cherry(P, p, fill=None):
    c = P["cherry"]
    fill = fill or c["fill"]
    defs = (rad(f"{p}cf", fill, 0.38, 0.35, 0.7) + shadow(f"{p}cs", 4, 3, 0.5)
            + lin(f"{p}cl", [(0, "#9be15d"), (1, "#2e8b22")]))
    stem = c.get("stem", "#5a7d1a")
    body = (path("M70 130 Q80 80 118 46", fill="none", stroke=stem, stroke_width=7, stroke_linecap="round")
            + path("M130 122 Q126 80 118 46", fill="none", stroke=stem, stroke_width=7, stroke_linecap="round")
            + path("M118 46 Q140 22 170 34 Q150 60 118 46 Z", fill=f"url(#{p}cl)", stroke="#1f5e14",
                   stroke_width=2)
            + circle(68, 138, 34, fill=f"url(#{p}cf)", stroke=c["stroke"], stroke_width=4)
            + circle(132, 130, 34, fill=f"url(#{p}cf)", stroke=c["stroke"], stroke_width=4)
            + ellipse(56, 124, 10, 7, fill="#fff", opacity=0.6)
            + ellipse(120, 116, 10, 7, fill="#fff", opacity=0.6))
    if c.get("sparkle"):
        body += poly(star_pts(40, 60, 4, 14, 3), fill=c["sparkle"])
        body += poly(star_pts(165, 170, 4, 10, 2.5), fill=c["sparkle"])
    return defs, g(body, filter=f"url(#{p}cs)")


def badge_shape(shape, cx, cy, r, **kw):
    """A badge outline of radius r: circle, hex, oct, shield or star."""
    if shape == "circle":
        return circle(cx, cy, r, **kw)
    if shape in ("hex", "oct"):
        n = 6 if shape == "hex" else 8
        pts = [polar(cx, cy, r * 1.05, i * 360 / n + (0 if n == 6 else 22.5)) for i in range(n)]
        return poly(pts, stroke_linejoin="round", **kw)
    if shape == "star":
        return poly(star_pts(cx, cy, 10, r * 1.12, r * 0.86), stroke_linejoin="round", **kw)
    # shield
    d = (f"M{fmt(cx)} {fmt(cy - r * 1.05)} L{fmt(cx + r)} {fmt(cy - r * 0.7)} V{fmt(cy + r * 0.1)} "
         f"Q{fmt(cx + r * 0.9)} {fmt(cy + r * 0.8)} {fmt(cx)} {fmt(cy + r * 1.12)} "
         f"Q{fmt(cx - r * 0.9)} {fmt(cy + r * 0.8)} {fmt(cx - r)} {fmt(cy + r * 0.1)} V{fmt(cy - r * 0.7)} Z")
    return path(d, stroke_linejoin="round", **kw)


def jackpot(P, p):
    w = P["wild"]
    shape = w.get("shape", "circle")
    defs = (rad(f"{p}jr", [(0, w["ray"], 0.95), (1, w["ray"], 0)], 0.5, 0.5, 0.5)
            + rad(f"{p}jb", [(0, w["c1"]), (1, w["c2"])], 0.4, 0.35, 0.7)
            + lin(f"{p}jg", w.get("rim", GOLD)) + lin(f"{p}jrb", w["ribbon"]) + shadow(f"{p}js", 4, 4, 0.55))
    rays = poly(star_pts(100, 92, 12, 96, 58), fill=f"url(#{p}jr)")
    body = (badge_shape(shape, 100, 88, 66, fill=f"url(#{p}jg)")
            + badge_shape(shape, 100, 88, 57, fill=f"url(#{p}jb)", stroke=w.get("inner", "#fff3b0"),
                          stroke_width=3)
            + poly(star_pts(100, 48, 5, 16, 7), fill="#fff8d0", stroke="#b8860b", stroke_width=1.5)
            + text(100, 106, "WILD", 40, fill=w["text"], stroke=w["tstroke"], sw=5)
            + path("M14 128 L34 122 L34 164 L14 170 L24 148 Z", fill=w["ribbon"][-1][1])
            + path("M186 128 L166 122 L166 164 L186 170 L176 148 Z", fill=w["ribbon"][-1][1])
            + path("M28 126 Q100 112 172 126 L172 162 Q100 148 28 162 Z", fill=f"url(#{p}jrb)",
                   stroke="#fff3b0", stroke_width=2.5)
            + text(100, 150, "JACKPOT", 25, fill="#fff", stroke="#3a1a00", sw=3))
    return defs, rays + g(body, filter=f"url(#{p}js)")


def spin_wheel(P, p, segs=8, r=70, cx=100, cy=104, label=True):
    c1, c2 = P["wheel"]
    defs = lin(f"{p}wg", GOLD) + shadow(f"{p}ws", 4, 4, 0.55) + rad(f"{p}wh", [(0, "#fff"), (1, "#ffcc33")])
    body = circle(cx, cy, r + 12, fill=f"url(#{p}wg)", stroke="#6b4200", stroke_width=2)
    step = 360 / segs
    for i in range(segs):
        body += path(sector(cx, cy, r, i * step - step / 2, i * step + step / 2),
                     fill=c1 if i % 2 == 0 else c2, stroke="#fff3b0", stroke_width=1.5)
    for i in range(segs):
        x, y = polar(cx, cy, r + 6, i * step + step / 2)
        body += circle(x, y, 3.2, fill="#fffbe0")
    for i in range(segs):
        x, y = polar(cx, cy, r * 0.62, i * step)
        body += poly(star_pts(x, y, 4, 7, 2.2), fill="#fff", opacity=0.85)
    body += circle(cx, cy, 18, fill=f"url(#{p}wh)", stroke="#8a5a0b", stroke_width=3)
    body += poly([(cx - 14, cy - r - 22), (cx + 14, cy - r - 22), (cx, cy - r + 4)], fill="#e8262a",
                 stroke="#fff", stroke_width=3, stroke_linejoin="round")
    return defs, g(body, filter=f"url(#{p}ws)")


def burst_badge(P, p, label, fill1, fill2, size=44, points=14, ring="#fff3b0", tcol="#fff",
                tstroke="#5a1200"):
    defs = rad(f"{p}mb", [(0, fill1), (1, fill2)], 0.45, 0.4, 0.65) + shadow(f"{p}ms", 4, 4, 0.55) \
        + lin(f"{p}mg", GOLD)
    body = (poly(star_pts(100, 100, points, 90, 70), fill=f"url(#{p}mg)", stroke="#7a4b05", stroke_width=2)
            + poly(star_pts(100, 100, points, 80, 62), fill=f"url(#{p}mb)")
            + circle(100, 100, 56, fill="none", stroke=ring, stroke_width=3, opacity=0.8)
            + text(100, 100 + size * 0.36, label, size, fill=tcol, stroke=tstroke, sw=5))
    return defs, g(body, filter=f"url(#{p}ms)")


def multiplier(P, p):
    m = P.get("mult", {})
    label = m.get("label", "100X")
    return burst_badge(P, p, label, m.get("c1", "#ff5fd2"), m.get("c2", "#7a0f6a"),
                       size=46 if len(label) > 3 else 56)


def double(P, p):
    d = P["double"]
    defs = (lin(f"{p}dg", GOLD) + lin(f"{p}df", [(0, d["c1"]), (1, d["c2"])]) + shadow(f"{p}ds", 4, 4, 0.55))
    dia = [(100, 12), (188, 100), (100, 188), (12, 100)]
    inner = [(100, 26), (174, 100), (100, 174), (26, 100)]
    body = (poly(dia, fill=f"url(#{p}dg)", stroke="#6b4200", stroke_width=2)
            + poly(inner, fill=f"url(#{p}df)")
            + path("M100 26 L174 100 L100 100 Z", fill="#fff", opacity=0.15)
            + text(100, 114, "2X", 58, fill="#fff", stroke=d["tstroke"], sw=6)
            + rect(52, 124, 96, 28, 8, fill=d["tstroke"], stroke="#fff3b0", stroke_width=2)
            + text(100, 145, "WILD", 21, fill="#fff3b0"))
    return defs, g(body, filter=f"url(#{p}ds)")


def crown(P, p):
    defs = lin(f"{p}cg", GOLD) + shadow(f"{p}cs", 4, 4, 0.55) + rad(f"{p}cj", [(0, "#ff9ad5"), (1, "#a0004f")])
    body = (path("M30 150 L22 62 L66 104 L100 40 L134 104 L178 62 L170 150 Z", fill=f"url(#{p}cg)",
                 stroke="#7a4b05", stroke_width=4, stroke_linejoin="round")
            + rect(26, 146, 148, 26, 6, fill=f"url(#{p}cg)", stroke="#7a4b05", stroke_width=4)
            + circle(22, 62, 9, fill="#fff3b0", stroke="#7a4b05", stroke_width=2)
            + circle(100, 40, 10, fill="#fff3b0", stroke="#7a4b05", stroke_width=2)
            + circle(178, 62, 9, fill="#fff3b0", stroke="#7a4b05", stroke_width=2)
            + circle(100, 118, 14, fill=f"url(#{p}cj)", stroke="#fff", stroke_width=2)
            + circle(58, 128, 9, fill="#3ad0ff", stroke="#fff", stroke_width=2)
            + circle(142, 128, 9, fill="#3ad0ff", stroke="#fff", stroke_width=2)
            + path("M40 70 L60 104 L46 104 Z", fill="#fff", opacity=0.35))
    return defs, g(body, filter=f"url(#{p}cs)")


def gem(P, p, c1="#7ff6ff", c2="#0a6fd6", c3="#043c8a"):
    defs = shadow(f"{p}gs", 4, 4, 0.55) + lin(f"{p}g1", [(0, c1), (1, c2)]) + lin(f"{p}g2", [(0, c2), (1, c3)])
    body = (poly([(56, 44), (144, 44), (182, 84), (100, 176), (18, 84)], fill=f"url(#{p}g2)",
                 stroke="#e8fbff", stroke_width=3, stroke_linejoin="round")
            + poly([(56, 44), (144, 44), (182, 84), (18, 84)], fill=f"url(#{p}g1)")
            + poly([(76, 44), (124, 44), (140, 84), (60, 84)], fill="#fff", opacity=0.35)
            + poly([(60, 84), (140, 84), (100, 176)], fill=c1, opacity=0.35)
            + path("M18 84 H182 M56 44 L60 84 L100 176 L140 84 L144 44", fill="none", stroke="#e8fbff",
                   stroke_width=2, opacity=0.8)
            + poly(star_pts(150, 56, 4, 14, 3), fill="#fff"))
    return defs, g(body, filter=f"url(#{p}gs)")


def bell(P, p):
    defs = lin(f"{p}bg", GOLD, 0, 0, 1, 1) + shadow(f"{p}bs", 4, 4, 0.55)
    body = (circle(100, 34, 12, fill="none", stroke="#b8860b", stroke_width=7)
            + path("M100 44 Q52 44 50 100 Q48 140 26 156 H174 Q152 140 150 100 Q148 44 100 44 Z",
                   fill=f"url(#{p}bg)", stroke="#7a4b05", stroke_width=4, stroke_linejoin="round")
            + rect(24, 150, 152, 16, 8, fill="#d99a1e", stroke="#7a4b05", stroke_width=3)
            + circle(100, 174, 14, fill=f"url(#{p}bg)", stroke="#7a4b05", stroke_width=3)
            + path("M70 70 Q64 100 66 132", fill="none", stroke="#fff", stroke_width=8, opacity=0.45,
                   stroke_linecap="round"))
    return defs, g(body, filter=f"url(#{p}bs)")


def second_wild(P, p):
    defs = (lin(f"{p}sg", [(0, "#ffffff"), (0.45, "#b4c2ea"), (1, "#4a5890")]) + shadow(f"{p}ss", 4, 4, 0.55)
            + rad(f"{p}sr", [(0, "#9a7aff", 0.7), (1, "#9a7aff", 0)]))
    body = (circle(100, 100, 95, fill=f"url(#{p}sr)")
            + poly(star_pts(100, 104, 5, 90, 40), fill="#1e2450", stroke="#1e2450", stroke_width=10,
                   stroke_linejoin="round")
            + poly(star_pts(100, 104, 5, 88, 40), fill=f"url(#{p}sg)", stroke="#e8eeff", stroke_width=3,
                   stroke_linejoin="round")
            + text(100, 112, "WILD", 24, fill="#3b1c6e")
            + rect(66, 122, 68, 34, 10, fill="#5b2aa0", stroke="#fff", stroke_width=2.5)
            + text(100, 148, "x2", 28, fill="#fff"))
    return defs, g(body, filter=f"url(#{p}ss)")


def clover(P, p):
    defs = rad(f"{p}lf", [(0, "#9dff8a"), (1, "#128a2a")], 0.4, 0.35, 0.8) + shadow(f"{p}ls", 4, 4, 0.55) \
        + lin(f"{p}lg", GOLD)
    leaf = "M100 100 C70 96 46 70 62 48 C76 30 98 42 100 60 C102 42 124 30 138 48 C154 70 130 96 100 100 Z"
    body = path("M100 104 Q108 150 86 186", fill="none", stroke="#1d6b12", stroke_width=10,
                stroke_linecap="round")
    for a in (0, 90, 180, 270):
        body += path(leaf, fill=f"url(#{p}lf)", stroke="#0c5a1a", stroke_width=3,
                     transform=f"rotate({a} 100 100) translate(0 -6)")
    body += circle(100, 100, 12, fill=f"url(#{p}lg)", stroke="#7a4b05", stroke_width=2)
    return defs, g(body, filter=f"url(#{p}ls)", transform="translate(0 -4)")


def star_gem(P, p):
    defs = lin(f"{p}xg", [(0, "#e6fbff"), (0.4, "#5fc8ff"), (1, "#0a3f9c")]) + shadow(f"{p}xs", 4, 4, 0.55)
    pts = star_pts(100, 104, 5, 90, 38)
    body = poly(pts, fill=f"url(#{p}xg)", stroke="#f0fbff", stroke_width=4, stroke_linejoin="round")
    for i in range(0, 10, 2):
        body += path(f"M100 104 L{pts[i][0]} {pts[i][1]}", stroke="#ffffff", stroke_width=2, opacity=0.7)
    for i in range(1, 10, 2):
        body += path(f"M100 104 L{pts[i][0]} {pts[i][1]}", stroke="#0a3f9c", stroke_width=2, opacity=0.5)
    body += poly(star_pts(100, 104, 5, 30, 13), fill="#ffffff", opacity=0.7)
    return defs, g(body, filter=f"url(#{p}xs)")


def bar_seven(P, p):
    """One symbol: a seven standing on a single bar plate, both inside one shared frame."""
    b = P["bar"]
    defs = (lin(f"{p}bf", b["fill"]) + lin(f"{p}xf", GOLD) + shadow(f"{p}bs", 4, 3, 0.5))
    d7, s7 = _seven_layers(P, p, scale=0.7, dx=29, dy=0)
    frame = (rect(18, 14, 164, 172, 26, fill=f"url(#{p}xf)", stroke="#5a3400", stroke_width=3)
             + rect(27, 23, 146, 154, 19, fill="#120a24"))
    plate = (rect(34, 128, 132, 42, 10, fill=f"url(#{p}bf)", stroke=b["stroke"], stroke_width=4)
             + rect(46, 132, 108, 9, 4.5, fill="#fff", opacity=0.28)
             + text(100, 160, "BAR", 28, fill=b["text"], family=FONT, extra='letter-spacing="3"'))
    return defs + d7, g(frame + plate, filter=f"url(#{p}bs)") + s7


def big_multiplier(P, p):
    return burst_badge(P, p, "10X", "#ffb02e", "#a34700", size=54, points=10, tstroke="#4a1c00")


def small_multiplier(P, p):
    return burst_badge(P, p, "5X", "#3fe0d0", "#0a6a78", size=62, points=8, tstroke="#003a40")


def blueberry(P, p):
    return cherry(P, p, fill=[(0, "#b8c8ff"), (0.5, "#3a5cff"), (1, "#101a7a")])


SYMBOLS = {
    "jackpot": jackpot, "red7": red7, "1bar": bar1, "2bar": bar2, "3bar": bar3, "cherry": cherry,
    "spinWheel": spin_wheel, "multiplier": multiplier, "double": double, "high3": crown, "high6": gem,
    "high9": bell, "secondWild": second_wild, "barSeven": bar_seven, "bigMultiplier": big_multiplier,
    "smallMultiplier": small_multiplier, "highBar": bar3, "midBar": bar2, "lowBar": bar1,
}
