"""Shared interface pictures: one casino style of night blue/purple panels and gold rims."""

import math
import random
from svg import (FONT, SERIF, GOLD, GOLD_RIM, NIGHT, PURPLE, doc, lin, rad, shadow, glow, blur, rect, circle,
                 ellipse, path, poly, text, g, star_pts, sector, polar, fmt)

GOLD_BTN = [(0, "#fff2a8"), (0.45, "#ffc93a"), (1, "#c7780c")]
GREEN_BTN = [(0, "#b6ff8a"), (0.45, "#3fcf3a"), (1, "#137a1a")]
RED_BTN = [(0, "#ffb0a0"), (0.45, "#f0302a"), (1, "#8a0a0a")]
BLUE_BTN = [(0, "#9ad0ff"), (0.45, "#2f7ae8"), (1, "#0c2f8a")]
BLACK_BTN = [(0, "#8a8a9a"), (0.45, "#2a2a36"), (1, "#050508")]
PURPLE_BTN = [(0, "#e0a8ff"), (0.45, "#8a3ae0"), (1, "#3a0a7a")]
DARK_TEXT = "#4a2500"
# Controls that do not take input: the same shapes in dull grey, so a locked control reads as locked.
OFF_BTN = [(0, "#c8c8d0"), (0.45, "#7a7a86"), (1, "#3a3a44")]
OFF_RIM = [(0, "#d8d8e0"), (0.5, "#8a8a96"), (1, "#3a3a44")]
OFF_ICON = [(0, "#e0e0e8"), (1, "#9a9aa8")]

WIN_X = (372, 682, 992)


def rim_defs():
    return lin("rim", GOLD_RIM) + lin("night", NIGHT) + lin("purp", PURPLE) + shadow("sh", 3, 3, 0.55)


# ---------------------------------------------------------------- buttons

def pill(w, h, fill, label=None, size=None, tcol="#fff", tstroke="#3a1a00", r=None, extra_body="", rim=GOLD_RIM):
    r = r if r is not None else h / 2
    defs = lin("f", fill) + lin("rim", rim) + shadow("sh", 3, 3, 0.55)
    body = rect(2, 4, w - 4, h - 6, r, fill="#000", opacity=0.45)
    body += rect(2, 2, w - 4, h - 6, r, fill="url(#rim)")
    body += rect(7, 7, w - 14, h - 16, r - 5 if r > 5 else 0, fill="url(#f)")
    body += rect(14, 10, w - 28, (h - 16) * 0.42, (h - 16) * 0.21, fill="#fff", opacity=0.35)
    body += extra_body
    if label:
        size = size or h * 0.42
        body += text(w / 2, h / 2 + size * 0.33, label, size, fill=tcol, stroke=tstroke, sw=max(2, size / 9),
                     extra='filter="url(#sh)"')
    return doc(w, h, body, defs)


def round_btn(d, fill, label, size, tcol="#fff", tstroke="#3a1a00", ring=GOLD_RIM, bulbs=("#fffbe0", "#ffb020")):
    c = d / 2
    defs = (rad("f", [(0, fill[0][1]), (0.6, fill[1][1]), (1, fill[2][1])], 0.5, 0.35, 0.7) + lin("rim", ring)
            + shadow("sh", 3, 3, 0.6) + lin("gl", [(0, "#fff", 0.75), (1, "#fff", 0)]))
    body = circle(c, c + 3, c - 3, fill="#000", opacity=0.45)
    body += circle(c, c, c - 4, fill="url(#rim)")
    body += circle(c, c, c - 16, fill="url(#f)")
    for i in range(16):
        x, y = polar(c, c, c - 10, i * 22.5)
        body += circle(x, y, 3, fill=bulbs[i % 2])
    body += ellipse(c, c * 0.62, c * 0.6, c * 0.32, fill="url(#gl)")
    body += text(c, c + size * 0.35, label, size, fill=tcol, stroke=tstroke, sw=size / 8, extra='filter="url(#sh)"')
    return doc(d, d, body, defs)


def icon_btn(icon, d=110):
    c = d / 2
    defs = (lin("rim", GOLD_RIM) + rad("f", [(0, "#3a4aa0"), (0.7, "#1a1f5a"), (1, "#0a0d2a")], 0.5, 0.3, 0.8)
            + lin("ic", [(0, "#fff8d0"), (1, "#ffc93a")]) + shadow("sh", 2, 2, 0.6))
    body = circle(c, c + 3, c - 3, fill="#000", opacity=0.45)
    body += circle(c, c, c - 3, fill="url(#rim)")
    body += circle(c, c, c - 9, fill="url(#f)")
    body += ellipse(c, c * 0.55, c * 0.62, c * 0.3, fill="#fff", opacity=0.12)
    body += g(icon, f"translate({c - 55} {c - 55})", filter="url(#sh)")
    return doc(d, d, body, defs)


IC = "url(#ic)"
ICONS = {
    "lobby": path("M55 26 L86 52 H78 V82 H62 V64 H48 V82 H32 V52 H24 Z", fill=IC, stroke="#6b4200", stroke_width=2,
                  stroke_linejoin="round"),
    "setting": "".join(rect(50, 22, 10, 18, 2, fill=IC, transform=f"rotate({a} 55 55)") for a in range(0, 360, 45))
               + circle(55, 55, 22, fill=IC) + circle(55, 55, 9, fill="#1a1f5a"),
    "soundOn": path("M28 46 H40 L56 32 V78 L40 64 H28 Z", fill=IC)
               + path("M64 44 Q72 55 64 66 M70 36 Q84 55 70 74", fill="none", stroke=IC, stroke_width=5,
                      stroke_linecap="round"),
    "soundOff": path("M28 46 H40 L56 32 V78 L40 64 H28 Z", fill=IC)
                + path("M64 44 L84 66 M84 44 L64 66", stroke="#ff4a3a", stroke_width=7, stroke_linecap="round"),
    "leaderBoard": path("M38 28 H72 V44 Q72 66 55 68 Q38 66 38 44 Z", fill=IC)
                   + path("M38 34 H28 Q28 52 42 54 M72 34 H82 Q82 52 68 54", fill="none", stroke=IC, stroke_width=5)
                   + rect(50, 66, 10, 10, fill=IC) + rect(40, 76, 30, 8, 2, fill=IC)
                   + poly([(55, 36), (58, 44), (66, 44), (60, 49), (62, 57), (55, 52), (48, 57), (50, 49), (44, 44),
                           (52, 44)], fill="#1a1f5a"),
    "payTable": "".join(circle(34, y, 4, fill=IC) + rect(44, y - 4, 36, 8, 4, fill=IC) for y in (36, 55, 74)),
    "notificationOn": path("M55 26 Q36 28 36 52 V64 L30 72 H80 L74 64 V52 Q74 28 55 26 Z", fill=IC)
                      + circle(55, 78, 7, fill=IC),
    "musicOn": path("M44 72 V36 L78 28 V64", fill="none", stroke=IC, stroke_width=6, stroke_linejoin="round")
               + ellipse(38, 72, 10, 8, fill=IC) + ellipse(72, 64, 10, 8, fill=IC),
    "musicOff": path("M44 72 V36 L78 28 V64", fill="none", stroke=IC, stroke_width=6, stroke_linejoin="round")
                + ellipse(38, 72, 10, 8, fill=IC) + ellipse(72, 64, 10, 8, fill=IC)
                + path("M30 30 L80 80", stroke="#ff4a3a", stroke_width=7, stroke_linecap="round"),
    "notificationOff": path("M55 26 Q36 28 36 52 V64 L30 72 H80 L74 64 V52 Q74 28 55 26 Z", fill=IC)
                       + circle(55, 78, 7, fill=IC)
                       + path("M30 30 L80 80", stroke="#ff4a3a", stroke_width=7, stroke_linecap="round"),
}


def spin_btn():
    return round_btn(220, GOLD_BTN, "SPIN", 50, tcol="#fff", tstroke="#7a3a00")


def spin_stop_btn():
    return round_btn(220, RED_BTN, "STOP", 48, tcol="#fff", tstroke="#4a0000")


def plus_minus(minus, off=False):
    d = 90
    face = [(0, "#6a6a74"), (1, "#24242c")] if off else [(0, "#5a6ad0"), (1, "#141a50")]
    defs = lin("rim", OFF_RIM if off else GOLD_RIM) + rad("f", face, 0.5, 0.3, 0.8) + shadow("sh", 2, 2, 0.6) \
        + lin("ic", OFF_ICON if off else [(0, "#fff8d0"), (1, "#ffc93a")])
    body = circle(45, 48, 42, fill="#000", opacity=0.45) + circle(45, 45, 42, fill="url(#rim)")
    body += circle(45, 45, 35, fill="url(#f)") + ellipse(45, 28, 26, 12, fill="#fff", opacity=0.15)
    bar = rect(24, 39, 42, 12, 5, fill="url(#ic)", stroke="#6b4200", stroke_width=1.5)
    if not minus:
        bar += rect(39, 24, 12, 42, 5, fill="url(#ic)", stroke="#6b4200", stroke_width=1.5)
    body += g(bar, filter="url(#sh)")
    return doc(d, d, body, defs)


def video_btn():
    w, h = 200, 100
    film = (rect(22, 28, 52, 40, 6, fill="#1a1f5a", stroke="#fff", stroke_width=3)
            + poly([(40, 36), (62, 48), (40, 60)], fill="#ffc93a"))
    extra = g(film) + text(136, 46, "2X", 34, fill="#fff", stroke="#0a2a60", sw=4) \
        + text(136, 74, "WINS", 20, fill="#fff8d0", stroke="#0a2a60", sw=3)
    return pill(w, h, BLUE_BTN, extra_body=extra, r=26)


def panel_label(w, h, label, rim=GOLD_RIM, inner=("#05061a", "#1a1f4a"), tag="#3a1466", tag_text="#ffd45a"):
    defs = lin("rim", rim) + lin("in", [(0, inner[0]), (1, inner[1])]) + shadow("sh", 2, 2, 0.6)
    body = rect(0, 8, w, h - 8, 16, fill="url(#rim)")
    body += rect(5, 13, w - 10, h - 18, 12, fill="url(#in)")
    body += rect(12, 16, w - 24, 4, 2, fill="#fff", opacity=0.08)
    tw = len(label) * 13 + 30
    body += rect(w / 2 - tw / 2, 0, tw, 26, 13, fill="url(#rim)")
    body += rect(w / 2 - tw / 2 + 3, 3, tw - 6, 20, 10, fill=tag)
    body += text(w / 2, 19, label, 15, fill=tag_text, extra='letter-spacing="2"')
    return doc(w, h, body, defs)


def win_box(frame):
    w, h = 640, 180
    defs = (lin("rim", GOLD_RIM) + lin("in", [(0, "#3a0a6a"), (0.5, "#1a0a40"), (1, "#0a0420")])
            + rad("gl", [(0, "#ffd45a", 0.5), (1, "#ffd45a", 0)]) + shadow("sh", 3, 3, 0.6)
            + lin("tx", [(0, "#fffbe0"), (0.5, "#ffd45a"), (1, "#e08a10")]))
    body = rect(0, 0, w, h, 40, fill="url(#gl)")
    body += rect(14, 14, w - 28, h - 28, 30, fill="url(#rim)")
    body += rect(24, 24, w - 48, h - 48, 22, fill="url(#in)")
    n = 28
    per = 2 * (w - 60) + 2 * (h - 60)
    for i in range(n):
        t = i * per / n
        if t < w - 60:
            x, y = 30 + t, 19
        elif t < w - 60 + h - 60:
            x, y = w - 19, 30 + t - (w - 60)
        elif t < 2 * (w - 60) + h - 60:
            x, y = w - 30 - (t - (w - 60) - (h - 60)), h - 19
        else:
            x, y = 19, h - 30 - (t - 2 * (w - 60) - (h - 60))
        lit = (i + frame) % 3 == 0
        body += circle(round(x, 1), round(y, 1), 5 if lit else 4, fill="#fffbe0" if lit else "#a0650f",
                       opacity=1 if lit else 0.8)
    body += text(w / 2, 62, "WIN", 34, fill="url(#tx)", stroke="#3a0a00", sw=4, extra='letter-spacing="6"')
    body += rect(60, 74, w - 120, 80, 14, fill="#000", opacity=0.35)
    for x in (48, w - 48):
        body += poly(star_pts(x, 110, 4, 16 if frame % 2 else 12, 4), fill="#fff8d0")
    return doc(w, h, body, defs)


def don_btn():
    w, h = 240, 90
    defs = lin("rim", GOLD_RIM) + lin("r", RED_BTN) + lin("b", BLACK_BTN) + shadow("sh", 3, 3, 0.6)
    body = rect(2, 5, w - 4, h - 7, 26, fill="#000", opacity=0.45) + rect(2, 2, w - 4, h - 7, 26, fill="url(#rim)")
    body += '<clipPath id="c"><rect x="8" y="8" width="224" height="70" rx="20"/></clipPath>'
    body += g(rect(0, 0, 130, 90, fill="url(#r)") + poly([(130, 0), (240, 0), (240, 90), (110, 90)], fill="url(#b)"),
              **{"clip-path": "url(#c)"})
    body += rect(16, 11, w - 32, 24, 12, fill="#fff", opacity=0.25)
    body += text(w / 2, 48, "DOUBLE", 30, fill="#fff", stroke="#000", sw=4, extra='filter="url(#sh)"')
    body += text(w / 2, 72, "OR NOTHING", 17, fill="#ffd45a", stroke="#000", sw=3)
    return doc(w, h, body, defs)


def pay_line(line="#ff5a3a", arrow="#ffd45a"):
    """The pay line's visible parts above the reels: the end arrows and the short pieces in the gaps
    between the windows. Across the windows the line is drawn in the background, behind the symbols."""
    w, h = 940, 24
    defs = glow("gw", 3)
    body = ""
    for x0, x1 in ((14, 20), (300, 330), (610, 640), (920, 926)):
        body += rect(x0, 9, x1 - x0, 6, 3, fill=line, filter="url(#gw)")
    body += poly([(0, 0), (22, 12), (0, 24)], fill=arrow, stroke="#3a1a00", stroke_width=1.5)
    body += poly([(w, 0), (w - 22, 12), (w, 24)], fill=arrow, stroke="#3a1a00", stroke_width=1.5)
    return doc(w, h, body, defs)


def reel_shade():
    w, h = 280, 490
    defs = lin("s", [(0, "#000", 0.6), (0.22, "#000", 0), (0.5, "#fff", 0.06), (0.78, "#000", 0), (1, "#000", 0.6)]) \
        + lin("x", [(0, "#000", 0.25), (0.12, "#000", 0), (0.88, "#000", 0), (1, "#000", 0.25)], 0, 0, 1, 0)
    return doc(w, h, rect(0, 0, w, h, fill="url(#s)") + rect(0, 0, w, h, fill="url(#x)"), defs)


def symbol_highlight(rim=GOLD_RIM, glow_col="#ffb020", spark="#fffbe0", shape="square"):
    defs = rad("g", [(0, glow_col, 0), (0.6, glow_col, 0.1), (0.85, glow_col, 0.55), (1, glow_col, 0)]) \
        + lin("rim", rim)
    body = rect(0, 0, 200, 200, 30, fill="url(#g)")
    if shape == "round":
        body += circle(100, 100, 90, fill="none", stroke="url(#rim)", stroke_width=7)
        corners = [polar(100, 100, 90, a) for a in (45, 135, 225, 315)]
    elif shape == "diamond":
        body += poly([(100, 6), (194, 100), (100, 194), (6, 100)], fill="none", stroke="url(#rim)", stroke_width=7,
                     stroke_linejoin="round")
        corners = [(100, 6), (194, 100), (100, 194), (6, 100)]
    else:
        body += rect(8, 8, 184, 184, 24, fill="none", stroke="url(#rim)", stroke_width=7)
        corners = [(8, 8), (192, 8), (8, 192), (192, 192)]
    for x, y in corners:
        body += poly(star_pts(x, y, 4, 12, 3), fill=spark)
    return doc(200, 200, body, defs)


def reel_light(kind, frame=0):
    """320 x 530 lights round one reel window (window at (20, 20) inside)."""
    w, h = 320, 530
    defs = blur("b", 8)
    body = ""
    if kind == "jackpot":
        defs += rad("g", [(0, "#fff6a0", 0.0), (0.7, "#ffd45a", 0.15), (1, "#ffb020", 0.0)])
        body += rect(0, 0, w, h, 30, fill="url(#g)")
        body += rect(14, 14, w - 28, h - 28, 14, fill="none", stroke="#ffd45a", stroke_width=16, filter="url(#b)")
        body += rect(16, 16, w - 32, h - 32, 12, fill="none", stroke="#fffbe0", stroke_width=5)
        body += rect(20, 20, w - 40, h - 40, 6, fill="#fff6c0", opacity=0.18)
    else:
        col = {"fast": ("#35f3ff", "#0a7aff"), "win": ("#ffd45a", "#ff3a8a")}[kind]
        body += rect(14, 14, w - 28, h - 28, 14, fill="none", stroke=col[1], stroke_width=14, filter="url(#b)",
                     opacity=0.8)
        body += rect(16, 16, w - 32, h - 32, 12, fill="none", stroke=col[0], stroke_width=4)
        per = 2 * (w - 32) + 2 * (h - 32)
        n = 36
        for i in range(n):
            t = i * per / n
            if t < w - 32:
                x, y = 16 + t, 16
            elif t < w - 32 + h - 32:
                x, y = w - 16, 16 + t - (w - 32)
            elif t < 2 * (w - 32) + h - 32:
                x, y = w - 16 - (t - (w - 32) - (h - 32)), h - 16
            else:
                x, y = 16, h - 16 - (t - 2 * (w - 32) - (h - 32))
            nf = 3 if kind == "fast" else 2
            lit = (i + frame) % nf == 0
            body += circle(round(x, 1), round(y, 1), 7 if lit else 4.5, fill="#ffffff" if lit else col[1],
                           opacity=1 if lit else 0.7)
        if kind == "fast":
            body += poly([(160, 40 + frame * 8), (190, 70 + frame * 8), (130, 70 + frame * 8)], fill=col[0],
                         opacity=0.8)
            body += poly([(160, 490 - frame * 8), (190, 460 - frame * 8), (130, 460 - frame * 8)], fill=col[0],
                         opacity=0.8)
    return doc(w, h, body, defs)


def feature_badge(label, sub=None, c1="#ff7a3a", c2="#a0100a", rim=GOLD, ring="#fff3b0", tstroke="#4a0000",
                  points=28):
    """200 x 120 starburst badge that names what a machine does: a big label and a small line under it."""
    w, h = 200, 120
    defs = lin("gd", rim) + rad("r", [(0, c1), (1, c2)], 0.5, 0.4, 0.7) + shadow("sh", 3, 3, 0.6)
    pts = []
    for i in range(points):
        a = math.radians(i * 360 / points)
        r = 1 if i % 2 == 0 else 0.8
        pts.append((round(100 + 96 * r * math.cos(a), 1), round(60 + 58 * r * math.sin(a), 1)))
    body = poly(pts, fill="url(#gd)", stroke="#000", stroke_width=1.5, stroke_opacity=0.5)
    body += ellipse(100, 60, 74, 44, fill="url(#r)", stroke=ring, stroke_width=3)
    size = {1: 50, 2: 50, 3: 46, 4: 42, 5: 34}.get(len(label), 28)
    if sub:
        body += text(100, 62, label, size, fill="#fff", stroke=tstroke, sw=5, extra='filter="url(#sh)"')
        body += text(100, 86, sub, 15 if len(sub) <= 12 else 12, fill=ring, stroke=tstroke, sw=3,
                     extra='letter-spacing="1"')
    else:
        body += text(100, 60 + size * 0.36, label, size, fill="#fff", stroke=tstroke, sw=5, extra='filter="url(#sh)"')
    return doc(w, h, body, defs)


def hundred_x():
    return feature_badge("100X", "MULTIPLIER")


def timer_disp():
    w, h = 240, 80
    defs = lin("rim", GOLD_RIM) + lin("in", [(0, "#0a2a7a"), (1, "#04103a")]) + lin("gd", GOLD)
    body = rect(0, 0, w, h, 20, fill="url(#rim)") + rect(5, 5, w - 10, h - 10, 16, fill="url(#in)")
    body += circle(40, 40, 28, fill="url(#gd)", stroke="#6b3a00", stroke_width=2)
    body += text(40, 50, "2X", 26, fill="#4a2000")
    body += circle(96, 40, 14, fill="none", stroke="#fff", stroke_width=3)
    body += path("M96 31 V40 L103 45", fill="none", stroke="#fff", stroke_width=3, stroke_linecap="round")
    return doc(w, h, body, defs)


def nudge_arrow(lit):
    w, h = 80, 100
    defs = lin("f", [(0, "#fff8a0"), (1, "#ff9a10")] if lit else [(0, "#8a6a3a"), (1, "#4a3010")]) + blur("b", 5)
    a = [(40, 6), (76, 50), (56, 50), (56, 94), (24, 94), (24, 50), (4, 50)]
    body = ""
    if lit:
        body += poly(a, fill="#ffd45a", filter="url(#b)", opacity=0.9)
    body += poly(a, fill="url(#f)", stroke="#fff" if lit else "#2a1a00", stroke_width=3, stroke_linejoin="round")
    return doc(w, h, body, defs)


def level_bar_frame():
    w, h = 420, 56
    defs = lin("rim", GOLD_RIM) + lin("in", [(0, "#03041a"), (1, "#1a1f4a")])
    body = rect(0, 0, w, h, 28, fill="url(#rim)") + rect(6, 6, w - 12, h - 12, 22, fill="url(#in)")
    return doc(w, h, body, defs)


def level_bar_fill():
    """A deep blue the white figures over the bar read on (about 4.5 : 1 through its middle), with a
    thin gloss along its top edge."""
    w, h = 400, 36
    defs = lin("f", [(0, "#3a9ae6"), (0.45, "#1878c8"), (1, "#0b4f9e")])
    body = rect(0, 0, w, h, 18, fill="url(#f)") + rect(14, 3, w - 28, 5, 2.5, fill="#fff", opacity=0.35)
    for x in range(30, w, 40):
        body += path(f"M{x} 0 L{x - 12} {h}", stroke="#fff", stroke_width=6, opacity=0.08)
    return doc(w, h, body, defs)


def level_badge():
    """Star badge with a dark well for a light level number; the well holds three digits."""
    d = 110
    defs = lin("gd", GOLD) + rad("in", [(0, "#3a1a70"), (1, "#0c0426")]) + shadow("sh", 3, 3, 0.6)
    body = poly(star_pts(55, 56, 12, 54, 46), fill="url(#gd)", stroke="#6b3a00", stroke_width=2, filter="url(#sh)")
    body += circle(55, 56, 42, fill="url(#in)", stroke="#fff3b0", stroke_width=3)
    body += text(55, 32, "LEVEL", 11, fill="#ffd45a", extra='letter-spacing="1"')
    return doc(d, d, body, defs)


def diamond_icon(d=64):
    defs = lin("a", [(0, "#e6fdff"), (1, "#35c8ff")]) + lin("b", [(0, "#35a8ff"), (1, "#0a2f9c")])
    body = poly([(18, 10), (46, 10), (60, 24), (32, 58), (4, 24)], fill="url(#b)", stroke="#ffffff", stroke_width=2.5,
                stroke_linejoin="round")
    body += poly([(18, 10), (46, 10), (60, 24), (4, 24)], fill="url(#a)")
    body += poly([(24, 10), (40, 10), (44, 24), (20, 24)], fill="#fff", opacity=0.5)
    body += poly([(20, 24), (44, 24), (32, 58)], fill="#9af0ff", opacity=0.4)
    return doc(d, d, body, defs)


def coin(d=64):
    defs = rad("c", [(0, "#fff6b0"), (0.6, "#ffc93a"), (1, "#b8740a")], 0.4, 0.35, 0.7) + lin("e", GOLD_RIM)
    body = circle(32, 32, 30, fill="url(#e)") + circle(32, 32, 24, fill="url(#c)", stroke="#a0650f", stroke_width=2)
    body += poly(star_pts(32, 33, 5, 13, 6), fill="#e8a21a", stroke="#8a5a0b", stroke_width=1.5)
    body += ellipse(24, 20, 8, 4, fill="#fff", opacity=0.6)
    return doc(d, d, body, defs)


# ---------------------------------------------------------------- wheel

SEG_COLS = [("#e8262a", "#ff6a5a"), ("#ffc93a", "#fff2a8"), ("#2a5ad8", "#6a9aff"), ("#2ab04a", "#7ae08a"),
            ("#8a3ae0", "#c08aff"), ("#ff7a10", "#ffb060")]

# Every wheel's prize labels sit at this radius (face units, face radius 165) in one size, with their
# tops towards the rim, so each reads upright when it rests under the pointer.
LABEL_RADIUS = 118
LABEL_SIZE = 26
LABEL_DARK = "#2A1400"
LABEL_LIGHT = "#FFFFFF"


def luminance(col):
    r, g_, b = (int(col[i:i + 2], 16) / 255 for i in (1, 3, 5))
    return 0.2126 * r + 0.7152 * g_ + 0.0722 * b


def label_colour(segment_colour):
    """Dark letters on light segments, white on dark ones."""
    return LABEL_DARK if luminance(segment_colour) > 0.5 else LABEL_LIGHT


def label_colour_on(pair):
    """Letters for a label at LABEL_RADIUS on a segment drawn from its centre colour to its edge colour."""
    edge, centre = pair
    t = LABEL_RADIUS / 165
    mix = "#" + "".join(f"{round(int(centre[i:i + 2], 16) * (1 - t) + int(edge[i:i + 2], 16) * t):02x}"
                        for i in (1, 3, 5))
    return label_colour(mix)


def segment_at(angle, offset, cols):
    """The (edge, centre) colour pair of the segment under a face angle (degrees clockwise from the top)."""
    i = int(round(((angle - offset) % 360) / 30)) % 12
    return cols[i % len(cols)]


def wheel_face(offset, cols=SEG_COLS, divider="#fff3b0", rim="#fff3b0"):
    d = 330
    c = d / 2
    defs = shadow("sh", 0, 3, 0.5)
    for i, (a, b) in enumerate(cols):
        defs += rad(f"s{i}", [(0, b), (1, a)], 0.5, 0.5, 0.5, units=None)
    body = circle(c, c, c, fill="#1a0c00")
    for i in range(12):
        a0 = offset + i * 30 - 15
        body += path(sector(c, c, c - 4, a0, a0 + 30), fill=f"url(#s{i % len(cols)})", stroke=divider,
                     stroke_width=2)
    # small studs on the dividers, outside the label ring
    for i in range(12):
        x, y = polar(c, c, c - 14, offset + i * 30 + 15)
        body += circle(x, y, 3.5, fill=divider, stroke="#000", stroke_width=1, opacity=0.95)
    body += circle(c, c, c - 3, fill="none", stroke=rim, stroke_width=3)
    body += circle(c, c, 48, fill="#000", opacity=0.3)
    return doc(d, d, body, defs)


def wheel_frame(rim=GOLD_RIM, bulbs=("#fffbe0", "#ff5a3a"), inner="#6b3a00", style="bulbs"):
    d = 380
    c = d / 2
    defs = lin("rim", rim, 0, 0, 1, 1) + shadow("sh", 4, 6, 0.6)
    ring = (f'<path d="M{c} 0 A{c} {c} 0 1 1 {c - 0.01} 0 Z M{c} 25 A{c - 25} {c - 25} 0 1 0 {c + 0.01} 25 Z" '
            f'fill="url(#rim)" fill-rule="evenodd" filter="url(#sh)"/>')
    body = ring + circle(c, c, c - 12, fill="none", stroke=inner, stroke_width=10, opacity=0.6)
    if style == "bulbs":
        for i in range(24):
            x, y = polar(c, c, c - 12, i * 15)
            body += circle(x, y, 5.5, fill=bulbs[i % 2], stroke=inner, stroke_width=1.2)
    elif style == "studs":
        for i in range(12):
            x, y = polar(c, c, c - 12, i * 30)
            body += poly(star_pts(x, y, 4, 8, 2.5), fill=bulbs[0])
            x, y = polar(c, c, c - 12, i * 30 + 15)
            body += circle(x, y, 3, fill=bulbs[1])
    elif style == "neon":
        body += circle(c, c, c - 12, fill="none", stroke=bulbs[0], stroke_width=4)
        for i in range(36):
            x, y = polar(c, c, c - 12, i * 10)
            body += circle(x, y, 2.5, fill=bulbs[i % 2])
    else:  # "gems": faceted gems round the ring
        for i in range(16):
            x, y = polar(c, c, c - 12, i * 22.5)
            body += g(poly([(0, -8), (7, 0), (0, 8), (-7, 0)], fill=bulbs[i % 2], stroke=inner, stroke_width=1),
                      f"translate({x} {y}) rotate({i * 22.5})")
    body += circle(c, c, c - 25, fill="none", stroke=bulbs[0], stroke_width=2)
    return doc(d, d, body, defs)


def wheel_light():
    d = 380
    c = d / 2
    defs = rad("r", [(0, "#fff6c0", 0.0), (0.55, "#fff6c0", 0.0), (0.8, "#ffe27a", 0.35), (1, "#ffe27a", 0)]) + blur("b", 6)
    body = ""
    for i in range(12):
        body += path(sector(c, c, c, i * 30 - 5, i * 30 + 5), fill="url(#r)")
    for i in range(24):
        x, y = polar(c, c, c - 12, i * 15)
        if i % 2 == 0:
            body += circle(x, y, 12, fill="#fff6a0", filter="url(#b)", opacity=0.9)
    return doc(d, d, body, defs)


def wheel_win_mark():
    # The winning segment at rest under the pointer: a bright slice with a gold edge over the face.
    d = 330
    c = d / 2
    defs = rad("m", [(0, "#ffffff", 0.0), (0.45, "#fff6c0", 0.25), (1, "#fff6c0", 0.55)])
    body = path(sector(c, c, c - 2, -15, 15), fill="url(#m)", stroke="#ffe27a", stroke_width=5, stroke_linejoin="round")
    return doc(d, d, body, defs)


def wheel_hub():
    d = 80
    defs = rad("h", [(0, "#fffbe0"), (0.6, "#ffc93a"), (1, "#a0650f")], 0.4, 0.35, 0.7) + lin("rim", GOLD_RIM)
    body = circle(40, 40, 38, fill="url(#rim)") + circle(40, 40, 30, fill="url(#h)")
    body += poly(star_pts(40, 41, 5, 20, 9), fill="#e8262a", stroke="#fff", stroke_width=2)
    return doc(d, d, body, defs)


def wheel_pointer():
    w, h = 50, 70
    defs = lin("p", [(0, "#ff8a7a"), (1, "#a00a0a")], 0, 0, 1, 0) + lin("rim", GOLD_RIM) + shadow("sh", 3, 3, 0.6)
    body = path("M25 70 L4 22 A22 22 0 1 1 46 22 Z", fill="url(#rim)", filter="url(#sh)")
    body += path("M25 60 L10 22 A15 15 0 1 1 40 22 Z", fill="url(#p)")
    body += circle(25, 20, 6, fill="#fffbe0")
    return doc(w, h, body, defs)


# ---------------------------------------------------------------- panels and overlays

def panel(w, h, title=None, tsize=44, sub=None, ribbon=True, fill=None):
    defs = (lin("rim", GOLD_RIM) + lin("in", fill or [(0, "#2a1466"), (0.5, "#160a40"), (1, "#080320")])
            + shadow("sh", 6, 10, 0.6) + lin("tx", [(0, "#fffbe0"), (0.5, "#ffd45a"), (1, "#e08a10")])
            + rad("hl", [(0, "#8a5aff", 0.35), (1, "#8a5aff", 0)], 0.5, 0.0, 0.8))
    top = 40 if title and ribbon else 0
    body = rect(6, top + 6, w - 12, h - top - 12, 34, fill="url(#rim)", filter="url(#sh)")
    body += rect(16, top + 16, w - 32, h - top - 32, 26, fill="url(#in)")
    body += rect(16, top + 16, w - 32, h - top - 32, 26, fill="url(#hl)")
    body += rect(30, top + 24, w - 60, 3, 1.5, fill="#fff", opacity=0.15)
    if title:
        if ribbon:
            rw = min(w - 60, len(title) * tsize * 0.72 + 90)
            x0 = (w - rw) / 2
            body += path(f"M{x0 - 30} 30 L{x0 + 10} 30 L{x0 + 10} 88 L{x0 - 30} 88 L{x0 - 14} 59 Z", fill="#a0650f")
            body += path(f"M{x0 + rw + 30} 30 L{x0 + rw - 10} 30 L{x0 + rw - 10} 88 L{x0 + rw + 30} 88 "
                         f"L{x0 + rw + 14} 59 Z", fill="#a0650f")
            body += rect(x0, 14, rw, 80, 20, fill="url(#rim)")
            body += rect(x0 + 6, 20, rw - 12, 68, 16, fill="#5a1a9a")
            body += text(w / 2, 54 + tsize * 0.36, title, tsize, fill="url(#tx)", stroke="#2a0a00", sw=4)
        else:
            body += text(w / 2, 80, title, tsize, fill="url(#tx)", stroke="#2a0a00", sw=4)
    if sub:
        body += text(w / 2, top + 110, sub, 26, fill="#fff", stroke="#000", sw=3)
    return defs, body


def panel_svg(w, h, title=None, tsize=44, sub=None, extra="", extra_defs="", **kw):
    d, b = panel(w, h, title, tsize, sub, **kw)
    return doc(w, h, b + extra, d + extra_defs)


def settings_sheet(h):
    """The settings menu: a closed panel of height h that ends inside the stage wherever the menu
    stands (620 from a machine, 508 from the lobby, where it stands lower)."""
    d, b = panel(760, h, "SETTINGS", 40)
    return doc(760, h, b, d)


def level_up_msg():
    # Room between the parts: the star (its level number on top), "REWARD" 16 units below the star,
    # the reward box, the unlock line below the box and the button above the bottom rim.
    w, h = 760, 560
    extra = (poly(star_pts(380, 182, 5, 72, 34), fill="url(#gd)", stroke="#6b3a00", stroke_width=3)
             + rect(190, 296, 380, 66, 20, fill="#000", opacity=0.4, stroke="#ffd45a", stroke_width=2)
             + text(380, 284, "REWARD", 20, fill="#ffd45a", extra='letter-spacing="3"')
             + diamond_inline(206, 304))
    return panel_svg(w, h, "LEVEL UP!", 48, extra=extra, extra_defs=lin("gd", GOLD) + diamond_defs())


def diamond_defs():
    return lin("da", [(0, "#e6fdff"), (1, "#35c8ff")]) + lin("db", [(0, "#35a8ff"), (1, "#0a2f9c")])


def diamond_inline(x, y, s=0.75):
    b = (poly([(18, 10), (46, 10), (60, 24), (32, 58), (4, 24)], fill="url(#db)", stroke="#fff", stroke_width=2.5)
         + poly([(18, 10), (46, 10), (60, 24), (4, 24)], fill="url(#da)"))
    return g(b, f"translate({x} {y}) scale({s})")


def new_machine_badge():
    w, h = 240, 80
    defs = lin("f", [(0, "#ff7ad0"), (1, "#b0106a")]) + lin("rim", GOLD_RIM)
    body = path("M0 16 H240 L222 40 L240 64 H0 L18 40 Z", fill="url(#rim)")
    body += path("M10 22 H226 L212 40 L226 58 H10 L24 40 Z", fill="url(#f)")
    body += text(120, 49, "NEW MACHINE!", 21, fill="#fff", stroke="#4a0030", sw=3)
    body += poly(star_pts(20, 12, 4, 12, 3), fill="#fffbe0") + poly(star_pts(222, 68, 4, 10, 2.5), fill="#fffbe0")
    return doc(w, h, body, defs)


def close_btn():
    d = 80
    defs = lin("rim", GOLD_RIM) + rad("f", [(0, "#ff7a6a"), (1, "#8a0a0a")], 0.5, 0.35, 0.7)
    body = circle(40, 42, 37, fill="#000", opacity=0.45) + circle(40, 40, 37, fill="url(#rim)")
    body += circle(40, 40, 30, fill="url(#f)")
    body += path("M27 27 L53 53 M53 27 L27 53", stroke="#fff", stroke_width=8, stroke_linecap="round")
    return doc(d, d, body, defs)


def splash_bg():
    W, H = 1708, 960
    rnd = random.Random(3)
    defs = (rad("bg", [(0, "#4a1f8a"), (0.5, "#1a0b48"), (1, "#05031a")], 0.5, 0.42, 0.75)
            + rad("ray", [(0, "#ffd45a", 0.35), (1, "#ffd45a", 0)]))
    body = rect(0, 0, W, H, fill="url(#bg)")
    for i in range(24):
        body += path(sector(854, 400, 1100, i * 15, i * 15 + 6), fill="url(#ray)", opacity=0.5)
    for _ in range(120):
        body += circle(round(rnd.uniform(0, W)), round(rnd.uniform(0, H)), round(rnd.uniform(0.8, 3), 1), fill="#fff",
                       opacity=round(rnd.uniform(0.2, 0.9), 2))
    for _ in range(14):
        x, y = round(rnd.uniform(60, W - 60)), round(rnd.uniform(60, H - 60))
        body += poly(star_pts(x, y, 4, rnd.uniform(8, 18), 3), fill="#fff8d0", opacity=0.8)
    return doc(W, H, body, defs)


def logo():
    w, h = 900, 300
    defs = (lin("tx", [(0, "#fffbe0"), (0.45, "#ffd45a"), (0.55, "#e8a21a"), (1, "#a0650f")])
            + lin("rim", GOLD_RIM) + shadow("sh", 6, 6, 0.7) + lin("pl", [(0, "#5a1a9a"), (1, "#1a0640")])
            + rad("hl", [(0, "#ffd45a", 0.45), (1, "#ffd45a", 0)]))
    body = ellipse(450, 150, 440, 140, fill="url(#hl)")
    body += rect(60, 180, 780, 80, 40, fill="url(#rim)", filter="url(#sh)")
    body += rect(68, 188, 764, 64, 32, fill="url(#pl)")
    body += text(450, 232, "CASINO  SLOTS", 40, fill="#fff", extra='letter-spacing="10"')
    body += text(450, 160, "VELMORA", 128, fill="url(#tx)", family=SERIF, stroke="#3a1400", sw=8,
                 extra='filter="url(#sh)" letter-spacing="4"')
    for x, y, s in ((70, 60, 26), (830, 70, 22), (780, 20, 14), (120, 130, 12)):
        body += poly(star_pts(x, y, 4, s, s / 4), fill="#fffbe0")
    return doc(w, h, body, defs)


def loading_frame():
    w, h = 360, 44
    defs = lin("rim", GOLD_RIM) + lin("in", [(0, "#03041a"), (1, "#1a1f4a")])
    return doc(w, h, rect(0, 0, w, h, 22, fill="url(#rim)") + rect(5, 5, w - 10, h - 10, 17, fill="url(#in)"), defs)


def loading_fill():
    w, h = 325, 24
    defs = lin("f", [(0, "#fff6b0"), (0.5, "#ffc93a"), (1, "#c7780c")])
    return doc(w, h, rect(0, 0, w, h, 12, fill="url(#f)") + rect(8, 3, w - 16, 7, 3.5, fill="#fff", opacity=0.55), defs)


def lobby_bg():
    W, H = 1708, 960
    rnd = random.Random(5)
    defs = (rad("bg", [(0, "#3a1a7a"), (0.55, "#150a40"), (1, "#04021a")], 0.5, 0.55, 0.8)
            + f'<pattern id="pt" width="96" height="96" patternUnits="userSpaceOnUse">'
              f'{poly([(48, 6), (90, 48), (48, 90), (6, 48)], fill="none", stroke="#ffd45a", stroke_width=1.2, opacity=0.1)}'
              f'{circle(48, 48, 2.5, fill="#ffd45a", opacity=0.2)}</pattern>'
            + lin("fl", [(0, "#000", 0), (1, "#000", 0.6)]))
    body = rect(0, 0, W, H, fill="url(#bg)") + rect(0, 0, W, H, fill="url(#pt)")
    for _ in range(60):
        body += circle(round(rnd.uniform(0, W)), round(rnd.uniform(120, H)), round(rnd.uniform(0.8, 2.5), 1),
                       fill="#fff", opacity=round(rnd.uniform(0.2, 0.7), 2))
    body += rect(0, 700, W, 260, fill="url(#fl)")
    return doc(W, H, body, defs)


def lobby_header():
    W, H = 1708, 120
    defs = (lin("bar", [(0, "#2a1466"), (1, "#0a0428")]) + lin("rim", GOLD_RIM, 0, 0, 1, 0)
            + lin("in", [(0, "#03041a"), (1, "#1a1f4a")]) + lin("gd", GOLD) + shadow("sh", 4, 6, 0.6))
    body = rect(0, 0, W, 108, fill="url(#bar)", filter="url(#sh)") + rect(0, 104, W, 8, fill="url(#rim)")
    body += rect(0, 0, W, 40, fill="#fff", opacity=0.05)
    # credit well (centre); the level badge and bar on the left bring their own frame
    body += rect(760, 24, 560, 64, 32, fill="url(#rim)") + rect(766, 30, 548, 52, 26, fill="url(#in)")
    for x in (620, 1420):
        body += poly(star_pts(x, 56, 4, 16, 4), fill="#ffd45a", opacity=0.8)
    return doc(W, H, body, defs)


def lock_overlay():
    w, h = 300, 340
    defs = lin("v", [(0, "#000", 0.55), (1, "#000", 0.8)]) + lock_defs()
    body = rect(0, 0, w, h, 26, fill="url(#v)")
    body += g(lock_body(), "translate(105 58)")
    body += rect(70, 178, 160, 36, 18, fill="#000", opacity=0.6, stroke="#ffd45a", stroke_width=2)
    body += text(150, 203, "LOCKED", 20, fill="#ffd45a", extra='letter-spacing="3"')
    return doc(w, h, body, defs)


def lock_defs():
    return lin("lk", GOLD) + lin("sh2", [(0, "#e8ecf4"), (1, "#7a8498")]) + shadow("lsh", 3, 3, 0.6)


def lock_body():
    return g(path("M22 50 V34 A23 23 0 0 1 68 34 V50", fill="none", stroke="url(#sh2)", stroke_width=11)
             + rect(8, 48, 74, 56, 12, fill="url(#lk)", stroke="#6b3a00", stroke_width=2.5)
             + circle(45, 70, 8, fill="#4a2500") + rect(41, 72, 8, 18, 3, fill="#4a2500")
             + rect(14, 54, 62, 10, 5, fill="#fff", opacity=0.35), filter="url(#lsh)")


def lock_icon():
    return doc(90, 110, lock_body(), lock_defs())


def hourly_bonus_bg():
    w, h = 320, 110
    defs = lin("rim", GOLD_RIM) + lin("in", [(0, "#2a1466"), (1, "#0a0428")]) + lin("gd", GOLD)
    body = rect(0, 0, w, h, 28, fill="url(#rim)") + rect(6, 6, w - 12, h - 12, 22, fill="url(#in)")
    body += circle(56, 55, 36, fill="url(#gd)", stroke="#6b3a00", stroke_width=2)
    body += rect(36, 44, 40, 30, 4, fill="#e8262a", stroke="#fff", stroke_width=2)
    body += rect(52, 44, 8, 30, fill="#ffd45a") + rect(32, 38, 48, 10, 3, fill="#e8262a", stroke="#fff", stroke_width=2)
    body += text(200, 40, "HOURLY BONUS", 18, fill="#ffd45a", extra='letter-spacing="1"')
    body += rect(110, 52, 186, 40, 14, fill="#000", opacity=0.45)
    return doc(w, h, body, defs)


def hourly_collect():
    """The hourly plate's collect state: the gift of the countdown plate on a green button."""
    w, h = 320, 110
    defs = lin("rim", GOLD_RIM) + lin("f", GREEN_BTN) + lin("gd", GOLD) + shadow("sh", 3, 3, 0.55)
    body = rect(0, 4, w, h - 4, 28, fill="#000", opacity=0.45)
    body += rect(0, 0, w, h - 4, 28, fill="url(#rim)") + rect(6, 6, w - 12, h - 16, 22, fill="url(#f)")
    body += rect(14, 10, w - 28, 36, 18, fill="#fff", opacity=0.3)
    body += circle(56, 53, 36, fill="url(#gd)", stroke="#6b3a00", stroke_width=2)
    body += rect(36, 42, 40, 30, 4, fill="#e8262a", stroke="#fff", stroke_width=2)
    body += rect(52, 42, 8, 30, fill="#ffd45a") + rect(32, 36, 48, 10, 3, fill="#e8262a", stroke="#fff", stroke_width=2)
    body += text(204, 40, "HOURLY BONUS", 18, fill="#fffbe0", stroke="#0a4a0a", sw=3, extra='letter-spacing="1"')
    body += text(204, 86, "COLLECT", 36, fill="#fff", stroke="#0a4a0a", sw=4, extra='filter="url(#sh)"')
    return doc(w, h, body, defs)


def card(kind):
    w, h = 200, 280
    red = kind in (1, 3)
    col = "#d8121a" if red else "#141420"
    defs = lin("f", [(0, "#ffffff"), (1, "#ece6da")]) + shadow("sh", 3, 4, 0.5)
    suit = {
        1: "M100 196 C40 150 44 96 74 92 C90 90 100 104 100 112 C100 104 110 90 126 92 C156 96 160 150 100 196 Z",
        3: "M100 78 L146 140 L100 202 L54 140 Z",
        2: "M100 80 C150 124 158 150 140 168 C126 180 110 172 104 162 L112 198 H88 L96 162 C90 172 74 180 60 168 "
           "C42 150 50 124 100 80 Z",
        4: "M100 78 A24 24 0 0 1 118 118 A24 24 0 1 1 112 158 L118 198 H82 L88 158 A24 24 0 1 1 82 118 "
           "A24 24 0 0 1 100 78 Z",
    }[kind]
    body = rect(4, 4, w - 8, h - 8, 18, fill="url(#f)", stroke="#a0650f", stroke_width=4, filter="url(#sh)")
    body += rect(14, 14, w - 28, h - 28, 12, fill="none", stroke=col, stroke_width=1.5, opacity=0.4)
    body += path(suit, fill=col)
    for x, y, r in ((34, 44, 0), (166, 236, 180)):
        body += g(path(suit, fill=col), f"rotate({r} {x} {y}) translate({x - 20} {y - 26}) scale(0.2)")
    return doc(w, h, body, defs)


def card_back():
    w, h = 200, 280
    defs = (lin("f", [(0, "#5a1a9a"), (1, "#1a0640")]) + lin("rim", GOLD_RIM)
            + '<pattern id="pt" width="20" height="20" patternUnits="userSpaceOnUse">'
              '<path d="M10 0 L20 10 L10 20 L0 10 Z" fill="none" stroke="#ffd45a" stroke-width="1" opacity="0.35"/></pattern>')
    body = rect(4, 4, w - 8, h - 8, 18, fill="url(#rim)") + rect(12, 12, w - 24, h - 24, 12, fill="url(#f)")
    body += rect(12, 12, w - 24, h - 24, 12, fill="url(#pt)")
    body += circle(100, 140, 44, fill="#1a0640", stroke="url(#rim)", stroke_width=5)
    body += text(100, 160, "?", 56, fill="#ffd45a")
    return doc(w, h, body, defs)


def gift_box():
    d = 200
    defs = (lin("b", [(0, "#ff6a9a"), (1, "#a00a4a")]) + lin("l", [(0, "#ff9ac0"), (1, "#d0206a")])
            + lin("rb", GOLD) + shadow("sh", 4, 5, 0.55))
    body = g(rect(30, 86, 140, 100, 8, fill="url(#b)", stroke="#5a0020", stroke_width=3)
             + rect(20, 62, 160, 34, 8, fill="url(#l)", stroke="#5a0020", stroke_width=3)
             + rect(88, 62, 24, 124, fill="url(#rb)") + rect(30, 124, 140, 18, fill="url(#rb)", opacity=0)
             + path("M100 62 C70 20 40 40 60 60 Z M100 62 C130 20 160 40 140 60 Z", fill="url(#rb)",
                    stroke="#8a5a0b", stroke_width=3)
             + rect(26, 66, 148, 8, 4, fill="#fff", opacity=0.35)
             + text(100, 164, "?", 44, fill="#fff", stroke="#5a0020", sw=4), filter="url(#sh)")
    return doc(d, d, body, defs)


def gift_box_open():
    """The picked box, opened: its lid tipped up and back, light rising from inside; the multiplier
    is a text the layout puts on the box's front (the value changes)."""
    d = 200
    defs = (lin("b", [(0, "#ff6a9a"), (1, "#a00a4a")]) + lin("l", [(0, "#ff9ac0"), (1, "#d0206a")])
            + lin("rb", GOLD) + shadow("sh", 4, 5, 0.55)
            + rad("lt", [(0, "#fffbe0", 0.95), (0.5, "#ffd45a", 0.5), (1, "#ffd45a", 0)], 0.5, 1.0, 0.9))
    body = path("M30 90 L0 0 H200 L170 90 Z", fill="url(#lt)")
    body += g(rect(30, 86, 140, 100, 8, fill="url(#b)", stroke="#5a0020", stroke_width=3)
              + rect(88, 86, 24, 100, fill="url(#rb)")
              + g(rect(20, 0, 160, 34, 8, fill="url(#l)", stroke="#5a0020", stroke_width=3)
                  + rect(88, 0, 24, 34, fill="url(#rb)"), "translate(6 30) rotate(-24 20 34)"),
              filter="url(#sh)")
    return doc(d, d, body, defs)


def pay_chart_bg():
    W, H = 1708, 960
    d, b = panel(W - 200, H - 40, "PAYTABLE", 46)
    b = g(b, "translate(100 20)")
    defs = d + rad("bg", [(0, "#1a0b48", 0.92), (1, "#02010a", 0.96)])
    body = rect(0, 0, W, H, fill="url(#bg)") + b
    body += rect(292, 342, 1110, 506, 16, fill="#000", opacity=0.5, stroke="#ffd45a", stroke_width=3)
    body += text(854, 300, "DRAG TO SCROLL", 20, fill="#ffd45a", extra='letter-spacing="3"')
    return doc(W, H, body, defs)


def machine_pay_chart_bg(bg, rim, accent, accent2):
    """A machine's pay chart screen in its own colours: the viewing window x 300, y 350, 1094 x 490."""
    W, H = 1708, 960
    defs = lin("bg", bg) + lin("rim", rim) + rad("halo", [(0, accent, 0.3), (1, accent, 0)])
    body = rect(0, 0, W, H, fill="url(#bg)") + ellipse(854, 300, 700, 300, fill="url(#halo)")
    body += rect(80, 20, W - 160, H - 40, 36, fill="#000", opacity=0.35, stroke="url(#rim)", stroke_width=8)
    body += rect(286, 336, 1122, 518, 20, fill="url(#rim)")
    body += rect(296, 346, 1102, 498, 14, fill="#000", opacity=0.85)
    body += text(854, 326, "DRAG TO SCROLL", 20, fill=accent, extra='letter-spacing="3"')
    for x in (330, 1378):
        body += poly(star_pts(x, 300, 4, 22, 5), fill=accent2)
    return doc(W, H, body, defs)


def pay_chart_row(inner=("#2a1466", "#120640"), rim=GOLD_RIM):
    w, h = 1094, 160
    defs = lin("r", [(0, inner[0], 0.9), (1, inner[1], 0.9)]) + lin("rim", rim, 0, 0, 1, 0)
    body = rect(6, 6, w - 12, h - 12, 20, fill="url(#r)", stroke="url(#rim)", stroke_width=3)
    body += rect(20, 12, w - 40, 3, 1.5, fill="#fff", opacity=0.12)
    return doc(w, h, body, defs)


def glaze():
    w, h = 200, 960
    defs = lin("s", [(0, "#fff", 0), (0.5, "#fff", 0.35), (1, "#fff", 0)], 0, 0, 1, 0)
    return doc(w, h, poly([(80, 0), (200, 0), (120, 960), (0, 960)], fill="url(#s)"), defs)


def white_glow():
    defs = rad("g", [(0, "#ffffff", 0.95), (0.3, "#ffffff", 0.5), (1, "#ffffff", 0)])
    return doc(80, 80, circle(40, 40, 40, fill="url(#g)"), defs)


def yellow_glow():
    # A warm halo round a four-pointed star with an amber edge, so that a spark still reads over the
    # light reel windows as well as over dark panels.
    defs = rad("g", [(0, "#fff6b0", 1), (0.3, "#ffc83a", 0.85), (0.65, "#ff9a10", 0.35), (1, "#ff8000", 0)])
    body = circle(16, 16, 16, fill="url(#g)")
    body += poly(star_pts(16, 16, 4, 15, 3), fill="#fffbe0", stroke="#e08a00", stroke_width=1, stroke_linejoin="round")
    body += circle(16, 16, 3, fill="#ffffff")
    return doc(32, 32, body, defs)


# ---------------------------------------------------------------- big-win celebration

# Each tier's title colours: (light top, middle, deep bottom, outline).
WIN_TIERS = {
    "Big": ("BIG WIN", ("#fffbe0", "#ffd45a", "#e08a10"), "#4a1a00"),
    "Huge": ("HUGE WIN", ("#e6fdff", "#5ad8ff", "#1a5ad8"), "#06164a"),
    "Mega": ("MEGA WIN", ("#ffe6ff", "#ff6ad8", "#a0108a"), "#3a0030"),
    "Epic": ("EPIC WIN", ("#fff0c0", "#ff8a2a", "#d8100a"), "#3a0000"),
}


def big_win_title(tier):
    label, cols, edge = WIN_TIERS[tier]
    w, h = 1100, 230
    defs = (lin("tx", [(0, cols[0]), (0.5, cols[1]), (1, cols[2])]) + shadow("sh", 6, 6, 0.7)
            + glow("gl", 14, cols[1], 0.8))
    body = text(w / 2, 178, label, 176, fill=cols[1], extra='filter="url(#gl)" opacity="0.55"')
    body += text(w / 2, 178, label, 176, fill="url(#tx)", stroke=edge, sw=12, extra='filter="url(#sh)"')
    for x, y, r in ((70, 60, 26), (1020, 44, 20), (990, 196, 16), (120, 200, 14)):
        body += poly(star_pts(x, y, 4, r, r / 5), fill="#fffbe0", opacity=0.9)
    return doc(w, h, body, defs)


def big_win_rays():
    # Twenty soft rays round a warm core; the celebration turns it slowly behind the title.
    d = 1000
    c = d / 2
    defs = (rad("ray", [(0, "#fff6c0", 0.9), (0.5, "#ffc83a", 0.35), (1, "#ffc83a", 0)], units="userSpaceOnUse",
                cx=c, cy=c, r=c)
            + rad("core", [(0, "#ffffff", 0.9), (0.35, "#ffe27a", 0.55), (1, "#ff9a10", 0)]))
    body = "".join(path(sector(c, c, c, i * 18 - 4, i * 18 + 4), fill="url(#ray)") for i in range(20))
    body += circle(c, c, c * 0.55, fill="url(#core)")
    return doc(d, d, body, defs)


def big_win_plate():
    w, h = 820, 170
    defs = lin("rim", GOLD_RIM) + lin("in", [(0, "#2a1466"), (0.5, "#12063a"), (1, "#05021a")]) + shadow("sh", 5, 8, 0.6)
    body = rect(4, 4, w - 8, h - 8, h / 2 - 4, fill="url(#rim)", filter="url(#sh)")
    body += rect(14, 14, w - 28, h - 28, h / 2 - 14, fill="url(#in)")
    body += rect(40, 22, w - 80, 4, 2, fill="#fff", opacity=0.2)
    return doc(w, h, body, defs)


def toast():
    w, h = 600, 100
    defs = lin("in", [(0, "#2a1466", 0.95), (1, "#0a0428", 0.95)]) + lin("rim", GOLD_RIM)
    body = rect(0, 0, w, h, 50, fill="url(#rim)") + rect(5, 5, w - 10, h - 10, 45, fill="url(#in)")
    body += text(300, 46, "NO VIDEO AVAILABLE", 28, fill="#fff")
    body += text(300, 76, "please try again later", 20, fill="#ffd45a", weight="normal")
    return doc(w, h, body, defs)


def rate_panel():
    extra = "".join(poly(star_pts(190 + i * 80, 210, 5, 30, 13), fill="url(#gd)", stroke="#6b3a00", stroke_width=2)
                    for i in range(5))
    extra += text(350, 290, "Rate us five stars!", 26, fill="#fff", weight="normal")
    return panel_svg(700, 460, "ENJOYING IT?", 40, extra=extra, extra_defs=lin("gd", GOLD))


def spin_wheel_popup():
    extra = (rect(150, 190, 400, 80, 20, fill="#000", opacity=0.45, stroke="#ffd45a", stroke_width=2)
             + text(350, 176, "YOU WON", 28, fill="#fff", extra='letter-spacing="3"'))
    for x in (110, 590):
        extra += poly(star_pts(x, 230, 4, 22, 5), fill="#fffbe0")
    return panel_svg(700, 460, "BONUS WHEEL", 42, extra=extra)


def congrats_panel():
    extra = (rect(200, 190, 300, 90, 24, fill="#000", opacity=0.45, stroke="#ffd45a", stroke_width=2)
             + text(350, 176, "NEXT SPIN MULTIPLIER", 22, fill="#fff", extra='letter-spacing="2"'))
    return panel_svg(700, 460, "CONGRATULATIONS!", 34, extra=extra)


def don_panel():
    w, h = 1000, 640
    extra = rect(400, 140, 200, 280, 18, fill="#000", opacity=0.35, stroke="#ffd45a", stroke_width=3,
                 stroke_dasharray="10 8")
    extra += rect(90, 240, 260, 84, 18, fill="#000", opacity=0.45, stroke="#ffd45a", stroke_width=2)
    extra += rect(650, 240, 260, 84, 18, fill="#000", opacity=0.45, stroke="#ffd45a", stroke_width=2)
    extra += text(220, 228, "YOUR WIN", 22, fill="#ffd45a", extra='letter-spacing="2"')
    extra += text(780, 228, "WIN IF RIGHT", 22, fill="#ffd45a", extra='letter-spacing="2"')
    extra += text(500, 470, "PICK RED OR BLACK", 28, fill="#fff")
    for x in (150, 850):
        extra += poly(star_pts(x, 160, 4, 18, 4), fill="#fffbe0")
    return panel_svg(w, h, "DOUBLE OR NOTHING", 40, extra=extra)


def mini_game_panel():
    w, h = 1100, 620
    extra = text(550, 160, "PICK A BOX TO REVEAL YOUR MULTIPLIER", 28, fill="#fff")
    for i in range(6):
        x = 90 + i * 160
        extra += ellipse(x + 80, 400, 70, 16, fill="#000", opacity=0.35)
    return panel_svg(w, h, "PICK A BOX", 44, extra=extra)


def all_files():
    f = {
        "spinBtn": spin_btn(), "spinStopBtn": spin_stop_btn(),
        "betMaxBtn": pill(200, 100, GOLD_BTN, "MAX BET", 30, tcol="#fff", tstroke="#7a3a00", r=28),
        "betOneBtn": plus_minus(False), "betOneMinusBtn": plus_minus(True),
        "spinBtnOff": round_btn(220, OFF_BTN, "SPIN", 50, tcol="#d8d8e0", tstroke="#2a2a32", ring=OFF_RIM,
                                bulbs=("#9a9aa4", "#6a6a74")),
        "betMaxBtnOff": pill(200, 100, OFF_BTN, "MAX BET", 30, tcol="#d8d8e0", tstroke="#2a2a32", r=28, rim=OFF_RIM),
        "betOneBtnOff": plus_minus(False, off=True), "betOneMinusBtnOff": plus_minus(True, off=True),
        "videoBtn": video_btn(),
        "panelCredits": panel_label(340, 90, "CREDITS"), "panelBet": panel_label(220, 90, "BET"),
        "panelWin": panel_label(340, 90, "WIN"),
        "winBox1": win_box(0), "winBox2": win_box(1), "winBox3": win_box(2),
        "DONbtn": don_btn(), "payLine": pay_line(), "reelShade": reel_shade(), "symbolHighlight": symbol_highlight(),
        "jackpotLight": reel_light("jackpot"),
        "fastSpinLight1": reel_light("fast", 0), "fastSpinLight2": reel_light("fast", 1),
        "fastSpinLight3": reel_light("fast", 2),
        "jackpotWinLight1": reel_light("win", 0), "jackpotWinLight2": reel_light("win", 1),
        "hundredX": hundred_x(), "timerDisp": timer_disp(),
        "nudgeArrow1": nudge_arrow(False), "nudgeArrow2": nudge_arrow(True),
        "levelBarFrame": level_bar_frame(), "levelBarFill": level_bar_fill(), "levelBadge": level_badge(),
        "diamond": diamond_icon(), "coin": coin(),
        "wheelFace": wheel_face(0), "wheelFaceOffset": wheel_face(15), "wheelFrame": wheel_frame(),
        "wheelLight": wheel_light(), "wheelWinMark": wheel_win_mark(), "wheelHub": wheel_hub(), "wheelPointer": wheel_pointer(),
        "spinWheelPopUp": spin_wheel_popup(),
        "splashBg": splash_bg(), "logo": logo(), "loadingBarFrame": loading_frame(), "loadingBar": loading_fill(),
        "lobbyBg": lobby_bg(), "lobbyHeader": lobby_header(), "lockOverlay": lock_overlay(), "lock": lock_icon(),
        "hourlyBonusBg": hourly_bonus_bg(), "hourlyCollect": hourly_collect(),
        "collectBtn": pill(260, 90, GREEN_BTN, "COLLECT", 34, tstroke="#0a4a0a"),
        "okBtn": pill(260, 90, GOLD_BTN, "COLLECT", 34, tstroke="#7a3a00"),
        "levelUpMsg": level_up_msg(), "newMachineBadge": new_machine_badge(),
        "buttonBase": pill(260, 90, GOLD_BTN), "buttonBaseBlue": pill(260, 90, BLUE_BTN),
        "closeBtn": close_btn(), "panel": panel_svg(700, 460),
        "settingsPanel": settings_sheet(620), "settingsPanelShort": settings_sheet(508),
        "ratePanel": rate_panel(), "toast": toast(), "donPanel": don_panel(),
        "redBtn": pill(240, 90, RED_BTN, "RED", 38, tstroke="#4a0000"),
        "blackBtn": pill(240, 90, BLACK_BTN, "BLACK", 36, tstroke="#000"),
        "card1": card(1), "card2": card(2), "card3": card(3), "card4": card(4), "cardBack": card_back(),
        "miniGamePanel": mini_game_panel(), "box": gift_box(), "boxOpen": gift_box_open(), "congratsPanel": congrats_panel(),
        "payChartBg": pay_chart_bg(), "payChartRow": pay_chart_row(),
        "glaze": glaze(), "whiteGlow": white_glow(), "yellowGlow": yellow_glow(),
        "bigWinRays": big_win_rays(), "bigWinPlate": big_win_plate(),
    }
    for tier in WIN_TIERS:
        f[f"bigWin{tier}"] = big_win_title(tier)
    for name, key in (("lobbyBtn", "lobby"), ("settingBtn", "setting"), ("soundOn", "soundOn"),
                      ("soundOff", "soundOff"), ("leaderBoardBtn", "leaderBoard"), ("payTableBtn", "payTable"),
                      ("notificationOn", "notificationOn"), ("notificationOff", "notificationOff"),
                      ("musicOn", "musicOn"), ("musicOff", "musicOff")):
        f[name] = icon_btn(ICONS[key])
    return {f"ui/{k}.svg": v for k, v in f.items()}
