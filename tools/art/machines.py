"""The ten machines: palettes, reel symbols, cabinet backgrounds, name plates and lobby tiles."""

import copy
import math
import random
from svg import (FONT, SERIF, GOLD, GOLD_RIM, doc, lin, rad, shadow, glow, blur, rect, circle, ellipse, path,
                 poly, text, g, star_pts, polar, fmt)
import catalogue as C
import symbols as S
import ui as U

SILVER = [(0, "#ffffff"), (0.45, "#c8d2e0"), (1, "#5a6478")]
WINDOWS = (372, 682, 992)
WIN_Y, WIN_W, WIN_H = 65, 280, 490
PAYLINE_Y = 310
WHEEL_C = (1508, 300)

CLASSIC_BAR = dict(fill=[(0, "#3a3a3a"), (1, "#050505")], stroke="#ffd45a", text="#ffd45a")

MACHINES = {
    "one": dict(
        name=("RUBY", "CLASSIC"), serif=True, theme="velvet", plate="ticket",
        bg=[(0, "#5a0610"), (0.6, "#2a0208"), (1, "#120004")], rim=GOLD_RIM, accent="#ffd45a",
        accent2="#ff3b3b", reel=["#d9cbb0", "#fffaf0"], console=[(0, "#3a0710"), (1, "#120003")],
        seven=dict(fill=[(0, "#ff6a6a"), (0.5, "#e0101a"), (1, "#8a0008")], stroke1="#3a0000",
                   stroke2="#ffd45a"),
        bar=CLASSIC_BAR,
        cherry=dict(fill=[(0, "#ff8a8a"), (0.5, "#e0101a"), (1, "#6a0006")], stroke="#4a0004"),
        wild=dict(shape="circle", c1="#ff3b3b", c2="#7a0008", ray="#ffe27a", text="#fff3b0", tstroke="#4a0004",
                  ribbon=[(0, "#ffd45a"), (1, "#b8741a")]),
        wheel=("#e0101a", "#ffd45a"), signature="red7",
        symbols=["jackpot", "red7", "1bar", "cherry", "2bar", "3bar", "spinWheel"]),
    "two": dict(
        name=("NEON", "NIGHTS"), theme="neon", plate="neon",
        bg=[(0, "#1a0630"), (0.6, "#08021a"), (1, "#000008")], rim=[(0, "#ff9af0"), (0.5, "#ff2fd0"), (1, "#5a0a6a")],
        accent="#35f3ff", accent2="#ff2fd0", reel=["#20123a", "#f4eaff"], console=[(0, "#1c0838"), (1, "#04000c")],
        seven=dict(fill=[(0, "#ffd0f4"), (0.5, "#ff3fd4"), (1, "#a0008a")], stroke1="#22002a",
                   stroke2="#ff8af0", fx="glow"),
        bar=dict(shape="slant", fill=[(0, "#5ff8ff"), (1, "#0a7a9c")], stroke="#e8ffff", text="#04202a", glow="#35f3ff"),
        cherry=dict(fill=[(0, "#ffc0f0"), (0.5, "#ff2fd0"), (1, "#6a005a")], stroke="#2a0030",
                    stem="#35f3ff"),
        wild=dict(shape="hex", c1="#35f3ff", c2="#0a3a7a", ray="#ff8af0", text="#ffffff", tstroke="#2a0050",
                  ribbon=[(0, "#ff6ae6"), (1, "#8a0a8a")], inner="#e8ffff"),
        mult=dict(label="100X", c1="#ff5fd2", c2="#5a0a6a"),
        wheel=("#ff2fd0", "#1a9cff"), signature="multiplier",
        symbols=["jackpot", "red7", "1bar", "cherry", "2bar", "3bar", "multiplier", "spinWheel"]),
    "three": dict(
        name=("EMERALD", "NUDGE"), serif=True, theme="felt", plate="ticket",
        bg=[(0, "#0f5a2a"), (0.6, "#053a18"), (1, "#01200b")], rim=GOLD_RIM, accent="#ffd45a",
        accent2="#5dff8a", reel=["#cfe5cf", "#fbfff6"], console=[(0, "#0b4020"), (1, "#011a08")],
        seven=dict(fill=[(0, "#ff6a6a"), (1, "#a00010")], stroke1="#1a0000", stroke2="#ffd45a"),
        bar=dict(fill=[(0, "#2fa85a"), (1, "#0a4a22")], stroke="#ffd45a", text="#fff3b0"),
        bars=dict(highBar=dict(fill=[(0, "#fff0a0"), (0.5, "#e0a82e"), (1, "#8a5a0b")], stroke="#4a2a00",
                               text="#3a1a00"),
                  midBar=dict(fill=[(0, "#ffffff"), (0.5, "#b8c4d4"), (1, "#5a6478")], stroke="#2a3040",
                              text="#1a2030"),
                  lowBar=dict(fill=[(0, "#ffcf9a"), (0.5, "#c77a30"), (1, "#6a3a0a")], stroke="#3a1a00",
                              text="#fff3e0")),
        cherry=dict(fill=[(0, "#ff8a8a"), (0.5, "#e0101a"), (1, "#6a0006")], stroke="#3a0004"),
        wild=dict(shape="shield", c1="#2fd870", c2="#05501e", ray="#ffe27a", text="#fff3b0", tstroke="#02300e",
                  ribbon=[(0, "#ffd45a"), (1, "#a0650f")]),
        wheel=("#1fa84a", "#ffd45a"), signature="topSymbol", top="clover", single="cherry",
        symbols=["jackpot", "topSymbol", "highBar", "midBar", "lowBar", "singlePayer", "spinWheel"]),
    "four": dict(
        name=("SAPPHIRE", "NUDGE"), theme="ice", plate="oct",
        bg=[(0, "#2a64e0"), (0.5, "#123c9c"), (1, "#04164a")], rim=SILVER, accent="#dff4ff",
        accent2="#6ab8ff", reel=["#c8d8f0", "#f6fbff"], console=[(0, "#10368a"), (1, "#031030")],
        seven=dict(fill=[(0, "#ff6a6a"), (1, "#a00010")], stroke1="#0a0a2a", stroke2="#dff4ff"),
        bar=dict(shape="square", fill=[(0, "#5fb0ff"), (1, "#0a2f8a")], stroke="#e8f6ff", text="#ffffff"),
        bars=dict(highBar=dict(fill=[(0, "#e8f6ff"), (0.5, "#6fb8ff"), (1, "#0a3a9c")], stroke="#e8f6ff",
                               text="#02124a"),
                  midBar=dict(fill=[(0, "#ffffff"), (0.5, "#b8c4d4"), (1, "#5a6478")], stroke="#1a2438",
                              text="#0a1428"),
                  lowBar=dict(fill=[(0, "#7a8cff"), (0.5, "#3a3ac0"), (1, "#14105a")], stroke="#dfe4ff",
                              text="#ffffff")),
        cherry=dict(fill=[(0, "#b8c8ff"), (0.5, "#3a5cff"), (1, "#101a7a")], stroke="#08104a",
                    stem="#2a7a3a"),
        wild=dict(shape="oct", c1="#4aa8ff", c2="#08246a", ray="#dff4ff", text="#ffffff", tstroke="#02124a",
                  ribbon=[(0, "#ffffff"), (1, "#7a8aa8")], inner="#e8f6ff"),
        wheel=("#1a5cff", "#dff4ff"), signature="topSymbol", top="star", single="blueberry",
        symbols=["jackpot", "topSymbol", "highBar", "midBar", "lowBar", "singlePayer", "spinWheel"]),
    "five": dict(
        name=("ROYAL", "FORTUNE"), serif=True, theme="royal",
        bg=[(0, "#4a1a86"), (0.6, "#250a52"), (1, "#0e0228")], rim=GOLD_RIM, accent="#ffd45a",
        accent2="#d88aff", reel=["#e0d0f0", "#fffaff"], console=[(0, "#300c60"), (1, "#0c021e")],
        seven=dict(fill=[(0, "#ff7a9a"), (0.5, "#e0104a"), (1, "#7a0028")], stroke1="#2a0030",
                   stroke2="#ffd45a", fx="sparkle"),
        bar=dict(fill=[(0, "#8a4ad8"), (1, "#2a0a5a")], stroke="#ffd45a", text="#fff3b0"),
        cherry=dict(fill=[(0, "#ff8a8a"), (0.5, "#e0101a"), (1, "#6a0006")], stroke="#3a0004"),
        wild=dict(shape="shield", c1="#b060ff", c2="#3a0a7a", ray="#ffe27a", text="#fff3b0", tstroke="#2a0050",
                  ribbon=[(0, "#ffd45a"), (1, "#a0650f")]),
        wheel=("#7a2ad8", "#ffd45a"), signature="high3",
        symbols=["jackpot", "red7", "1bar", "high3", "2bar", "3bar", "high6", "secondWild", "spinWheel",
                 "high9"]),
    "six": dict(
        name=("FROST", "SEVENS"), theme="frost",
        bg=[(0, "#9fd8ff"), (0.5, "#3a8ad8"), (1, "#0a3a7a")], rim=SILVER, accent="#ffffff",
        accent2="#bfe6ff", reel=["#cfe6f6", "#ffffff"], console=[(0, "#2a6ab0"), (1, "#082a5a")],
        seven=dict(fill=[(0, "#ff8a9a"), (0.5, "#e8102a"), (1, "#8a0018")], stroke1="#0a2a5a",
                   stroke2="#e8f8ff", fx="frost"),
        bar=dict(shape="square", fill=[(0, "#ffffff"), (0.5, "#bfe0ff"), (1, "#5a9ad8")], stroke="#1a4a8a", text="#0a2a5a"),
        cherry=dict(fill=[(0, "#ffb0c0"), (0.5, "#e8102a"), (1, "#7a0014")], stroke="#3a0010",
                    stem="#2a6a3a"),
        wild=dict(shape="hex", c1="#7ad0ff", c2="#0a4a9c", ray="#ffffff", text="#ffffff", tstroke="#052a6a",
                  ribbon=[(0, "#ffffff"), (1, "#8ab0d0")], inner="#ffffff"),
        mult=dict(label="100X", c1="#8ad8ff", c2="#0a3a8a"),
        wheel=("#2a8ae8", "#ffffff"), signature="red7",
        symbols=["jackpot", "red7", "1bar", "cherry", "2bar", "3bar", "multiplier", "spinWheel"]),
    "seven": dict(
        name=("INFERNO", ""), theme="fire", plate="slant",
        bg=[(0, "#34302c"), (0.55, "#16130f"), (1, "#050403")], rim=[(0, "#d8d4cc"), (0.45, "#6a655e"), (1, "#1a1714")],
        accent="#ffb020", accent2="#ff5a10", reel=["#e8d8c8", "#fffaf2"], console=[(0, "#2a2622"), (1, "#060504")],
        seven=dict(fill=[(0, "#ffe06a"), (0.45, "#ff6a10"), (1, "#b01000")], stroke1="#2a0400",
                   stroke2="#ffd45a", fx="flame"),
        bar=dict(shape="slant", fill=[(0, "#ff9a3a"), (1, "#8a1a00")], stroke="#ffe08a", text="#fff3b0"),
        cherry=dict(fill=[(0, "#ffb070"), (0.5, "#ff3a10"), (1, "#7a0800")], stroke="#3a0400"),
        wild=dict(shape="star", c1="#ff7a10", c2="#7a1000", ray="#ffd45a", text="#fff3b0", tstroke="#3a0400",
                  ribbon=[(0, "#ffd45a"), (1, "#b8400a")]),
        mult=dict(label="10X", c1="#ffcf3a", c2="#c03a00"),
        wheel=("#ff4a10", "#ffd45a"), signature="red7",
        symbols=["jackpot", "red7", "1bar", "cherry", "2bar", "3bar", "multiplier", "spinWheel"]),
    "eight": dict(
        name=("TWIN", "WILDS"), theme="twin",
        bg=[(0, "#0a4a5a"), (0.55, "#2a1060"), (1, "#0a0420")], rim=[(0, "#b0fff0"), (0.5, "#20c0b0"), (1, "#0a4a50")],
        accent="#4affe0", accent2="#b07aff", reel=["#d0e0ea", "#fbffff"], console=[(0, "#1a1450"), (1, "#050214")],
        seven=dict(fill=[(0, "#ff7a8a"), (0.5, "#e0102a"), (1, "#7a0014")], stroke1="#0a2030",
                   stroke2="#4affe0", skew=-8),
        bar=dict(shape="slant", fill=[(0, "#b07aff"), (1, "#3a0a8a")], stroke="#4affe0", text="#ffffff"),
        cherry=dict(fill=[(0, "#ff9ab0"), (0.5, "#e0103a"), (1, "#6a0018")], stroke="#2a0010"),
        wild=dict(shape="hex", c1="#20d0c0", c2="#06404a", ray="#b07aff", text="#ffffff", tstroke="#062a30",
                  ribbon=[(0, "#c8a0ff"), (1, "#5a1ab0")], inner="#b0fff0"),
        double=dict(c1="#c07aff", c2="#3a0a8a", tstroke="#1a0450"),
        wheel=("#20c0b0", "#8a4aff"), signature="double",
        symbols=["jackpot", "red7", "1bar", "cherry", "2bar", "3bar", "double", "spinWheel"]),
    "nine": dict(
        name=("MIDNIGHT", "MULTI"), serif=True, theme="midnight",
        bg=[(0, "#101a4a"), (0.6, "#060a26"), (1, "#01020c")], rim=[(0, "#ffe8b0"), (0.5, "#ffae2a"), (1, "#6a3a00")],
        accent="#ffb84a", accent2="#3fe0d0", reel=["#d8d2c0", "#fffcf2"], console=[(0, "#0c1238"), (1, "#02030c")],
        seven=dict(fill=[(0, "#ff7a6a"), (0.5, "#e0201a"), (1, "#7a0a08")], stroke1="#0a0a20",
                   stroke2="#ffb84a"),
        bar=dict(shape="square", fill=[(0, "#2a3a7a"), (1, "#050a2a")], stroke="#ffb84a", text="#ffd890"),
        cherry=dict(fill=[(0, "#ff8a8a"), (0.5, "#e0101a"), (1, "#6a0006")], stroke="#2a0004"),
        wild=dict(shape="oct", c1="#ffb84a", c2="#8a3a00", ray="#fff0b0", text="#ffffff", tstroke="#3a1400",
                  ribbon=[(0, "#3fe0d0"), (1, "#0a6a78")]),
        wheel=("#1a2a7a", "#ffb84a"), signature="bigMultiplier",
        symbols=["jackpot", "red7", "1bar", "cherry", "2bar", "3bar", "bigMultiplier", "barSeven",
                 "smallMultiplier", "spinWheel"]),
    "ten": dict(
        name=("COSMIC", "CHERRY"), theme="cosmic", plate="oval",
        bg=[(0, "#0a3050"), (0.6, "#06142e"), (1, "#01040c")], rim=[(0, "#ffe6c0"), (0.5, "#e0803a"), (1, "#4a1a08")],
        accent="#ffb86a", accent2="#ff4a8a", reel=["#d8dcec", "#fbfcff"], console=[(0, "#0a2038"), (1, "#01040c")],
        seven=dict(fill=[(0, "#ff7a9a"), (1, "#a0102a")], stroke1="#200020", stroke2="#ff9af0"),
        bar=dict(fill=[(0, "#ff7ae6"), (1, "#6a0a7a")], stroke="#fff0ff", text="#ffffff"),
        cherry=dict(fill=[(0, "#ffc0e8"), (0.45, "#ff2a8a"), (1, "#5a0040")], stroke="#2a0020",
                    stem="#7af0ff", sparkle="#fff6a0"),
        wild=dict(shape="star", c1="#7a4aff", c2="#1a0650", ray="#ff9af0", text="#ffffff", tstroke="#14023a",
                  ribbon=[(0, "#7af0ff"), (1, "#1a7a9c")], inner="#ffd0ff"),
        wheel=("#ff3a80", "#2a6ac0"), signature="cherry",
        symbols=["jackpot", "1bar", "cherry", "2bar", "3bar", "spinWheel"]),
}

# Per-machine parts of the machine screen: wheel segment colours (edge, centre), wheel frame style and
# its two light colours, the winning-symbol frame's shape and glow, and the badge that says what the
# machine does (shown by `hundredXImg`; "100X" only on the machines whose multiplier pays 100 times).
ART = {
    "one": dict(segs=[("#a0000c", "#ff3a3a"), ("#d8a020", "#ffe27a"), ("#1a0004", "#5a0a14")],
                frame=("bulbs", ("#fffbe0", "#ff3b3b")), hl=("square", "#ffb020"),
                badge=("3X", "JACKPOT WILD", "#ff4a4a", "#7a0008")),
    "two": dict(segs=[("#b0009a", "#ff4ae0"), ("#0060b0", "#35c8ff"), ("#12002a", "#3a1070")],
                frame=("neon", ("#35f3ff", "#ff2fd0")), hl=("round", "#ff2fd0"),
                badge=("100X", "MULTIPLIER", "#ff5fd2", "#5a0a6a")),
    "three": dict(segs=[("#0a6a2a", "#3ad070"), ("#c08a10", "#ffe07a"), ("#032a10", "#0e5a28")],
                  frame=("studs", ("#ffd45a", "#5dff8a")), hl=("square", "#7aff9a"),
                  badge=("NUDGE", "ONTO THE BARS", "#2fd870", "#05501e")),
    "four": dict(segs=[("#0a3ab0", "#4a90ff"), ("#8a9ab8", "#ffffff"), ("#041450", "#1a3a9a")],
                 frame=("gems", ("#dff4ff", "#4a90ff")), hl=("diamond", "#8ee4ff"),
                 badge=("NUDGE", "ONTO THE BARS", "#4aa8ff", "#08246a")),
    "five": dict(segs=[("#4a0a9a", "#a060ff"), ("#c08a10", "#ffe07a"), ("#7a0030", "#e0306a")],
                 frame=("gems", ("#ffd45a", "#d88aff")), hl=("square", "#ffd45a"),
                 badge=("2 WILDS", "3X AND 2X", "#b060ff", "#3a0a7a")),
    "six": dict(segs=[("#1a6ad0", "#6ab8ff"), ("#a8c8e8", "#ffffff"), ("#0a2a6a", "#2a5aa8")],
                frame=("studs", ("#ffffff", "#8ad8ff")), hl=("round", "#bfe6ff"),
                badge=("100X", "MULTIPLIER", "#8ad8ff", "#0a3a8a")),
    "seven": dict(segs=[("#c02a00", "#ff7a10"), ("#2a2622", "#5a544c"), ("#e0a000", "#ffe060")],
                  frame=("bulbs", ("#ffd040", "#ff5a10")), hl=("square", "#ff6a10"),
                  badge=("10X", "MULTIPLIER", "#ffcf3a", "#c03a00")),
    "eight": dict(segs=[("#0a8a80", "#30e0d0"), ("#4a1aa0", "#a070ff"), ("#061a30", "#14405a")],
                  frame=("neon", ("#4affe0", "#b07aff")), hl=("diamond", "#4affe0"),
                  badge=("12X", "TWO WILDS", "#20d0c0", "#06404a")),
    "nine": dict(segs=[("#0a1450", "#2a3aa0"), ("#c07000", "#ffc04a"), ("#0a5a60", "#30c0c0")],
                 frame=("bulbs", ("#ffe8b0", "#3fe0d0")), hl=("round", "#ffb84a"),
                 badge=("10X", "MULTIPLIER REEL", "#ffb02e", "#a34700")),
    "ten": dict(segs=[("#0a2a60", "#2a6ac0"), ("#d0601a", "#ffb060"), ("#900040", "#ff3a80")],
                frame=("gems", ("#ffb86a", "#ff4a8a")), hl=("round", "#ffb86a"),
                badge=("7X", "JACKPOT WILD", "#ff4a8a", "#5a0030")),
}

# Machines whose wheel segments are centred at 15 + 30 i degrees (the others at 30 i).


def wheel_label_colour(key, angle):
    """Letters for a prize label at a face angle: read against the segment colour where the label sits."""
    return U.label_colour_on(U.segment_at(angle, C.wheel_offset(key), ART[key]["segs"]))


def machine_ui(key):
    """The machine's own wheel face, wheel frame, highlight frame, badge, pay line ends and console panels."""
    P, A = MACHINES[key], ART[key]
    dark = P["rim"][-1][1]
    style, bulbs = A["frame"]
    shape, glow_col = A["hl"]
    label, sub, c1, c2 = A["badge"]
    inner = (P["console"][-1][1], P["console"][0][1])
    tag = P["bg"][0][1]
    return {
        "wheelFace": U.wheel_face(C.wheel_offset(key), A["segs"], divider=bulbs[0], rim=bulbs[0]),
        "wheelFrame": U.wheel_frame(P["rim"], bulbs, inner=dark, style=style),
        "symbolHighlight": U.symbol_highlight(P["rim"], glow_col, spark=bulbs[0], shape=shape),
        "badge": U.feature_badge(label, sub, c1, c2, rim=P["rim"], ring=bulbs[0], tstroke=dark),
        "payLine": U.pay_line(P["accent2"], P["accent"]),
        "panelCredits": U.panel_label(340, 90, "CREDITS", P["rim"], inner, tag, P["accent"]),
        "panelBet": U.panel_label(220, 90, "BET", P["rim"], inner, tag, P["accent"]),
        "panelWin": U.panel_label(340, 90, "WIN", P["rim"], inner, tag, P["accent"]),
        "payChartBg": U.machine_pay_chart_bg(P["bg"], P["rim"], P["accent"], P["accent2"]),
        "payChartRow": U.pay_chart_row((P["console"][0][1], P["console"][-1][1]), P["rim"]),
    }



def symbol(key, sym, p="s"):
    P = MACHINES[key]
    if sym in P.get("bars", {}):
        P = copy.deepcopy(P)
        P["bar"] = P["bars"][sym]
    if sym == "topSymbol":
        return (S.clover if P["top"] == "clover" else S.star_gem)(P, p)
    if sym == "singlePayer":
        return (S.cherry if P["single"] == "cherry" else S.blueberry)(P, p)
    return S.SYMBOLS[sym](P, p)


# ---------------------------------------------------------------- theme patterns

def pattern(theme, P, w, h, seed=1):
    rnd = random.Random(seed)
    a, a2 = P["accent"], P["accent2"]
    if theme == "velvet":
        d = (f'<pattern id="pt" width="80" height="80" patternUnits="userSpaceOnUse">'
             f'{poly([(40, 4), (76, 40), (40, 76), (4, 40)], fill="none", stroke=a, stroke_width=1.5, opacity=0.16)}'
             f'{circle(40, 40, 3, fill=a, opacity=0.25)}</pattern>')
        return d, rect(0, 0, w, h, fill="url(#pt)")
    if theme == "royal":
        d = (f'<pattern id="pt" width="90" height="90" patternUnits="userSpaceOnUse">'
             f'{poly(star_pts(45, 45, 4, 14, 4), fill=a, opacity=0.22)}'
             f'{circle(0, 0, 4, fill=a2, opacity=0.25)}{circle(90, 90, 4, fill=a2, opacity=0.25)}'
             f'{circle(0, 90, 4, fill=a2, opacity=0.25)}{circle(90, 0, 4, fill=a2, opacity=0.25)}</pattern>')
        return d, rect(0, 0, w, h, fill="url(#pt)")
    if theme == "felt":
        d = (f'<pattern id="pt" width="60" height="60" patternUnits="userSpaceOnUse">'
             f'{path("M0 30 H60 M30 0 V60", stroke="#000", stroke_width=1, opacity=0.12)}'
             f'{circle(30, 30, 2.5, fill=a, opacity=0.25)}</pattern>')
        return d, rect(0, 0, w, h, fill="url(#pt)")
    if theme == "neon":
        body = ""
        hy = h * 0.62
        for i in range(-12, 13):
            body += path(f"M{w / 2 + i * 30} {hy} L{w / 2 + i * 260} {h}", stroke=a2, stroke_width=2, opacity=0.35)
        y = hy
        k = 8
        while y < h:
            body += path(f"M0 {fmt(y)} H{w}", stroke=a, stroke_width=2, opacity=0.3)
            y += k
            k *= 1.45
        return "", body
    if theme == "ice":  # a lattice of cut facets, like the table of a gem
        d = (f'<pattern id="pt" width="120" height="80" patternUnits="userSpaceOnUse">'
             f'{poly([(60, 0), (120, 40), (60, 80), (0, 40)], fill="#ffffff", opacity=0.06)}'
             f'{path("M0 40 L60 0 L120 40 L60 80 Z M60 0 V80 M0 40 H120", fill="none", stroke=a, stroke_width=1.2, opacity=0.18)}'
             f'</pattern>')
        return d, rect(0, 0, w, h, fill="url(#pt)")
    if theme == "frost":
        flake = "".join(path(f"M0 -14 V14 M-4 -10 L0 -6 L4 -10 M-4 10 L0 6 L4 10", stroke="#fff", stroke_width=2,
                             transform=f"rotate({r})", fill="none", stroke_linecap="round") for r in (0, 60, 120))
        d = f'<symbol id="fk" overflow="visible">{flake}</symbol>'
        body = ""
        for _ in range(46):
            x, y, s = rnd.uniform(0, w), rnd.uniform(0, h), rnd.uniform(0.6, 2.2)
            body += (f'<use href="#fk" transform="translate({fmt(round(x))} {fmt(round(y))}) scale({fmt(round(s, 2))})" '
                     f'opacity="{fmt(round(rnd.uniform(0.25, 0.6), 2))}"/>')
        return d, body
    if theme == "fire":
        body = ""
        d = lin("fire", [(0, "#ffd040", 0), (0.6, "#ff5a00", 0.45), (1, "#ff2a00", 0.8)])
        x = -40
        while x < w:
            hh = rnd.uniform(120, 300)
            ww = rnd.uniform(90, 160)
            body += path(f"M{fmt(round(x))} {h} Q{fmt(round(x + ww * 0.1))} {fmt(round(h - hh * 0.6))} "
                         f"{fmt(round(x + ww / 2))} {fmt(round(h - hh))} Q{fmt(round(x + ww * 0.9))} "
                         f"{fmt(round(h - hh * 0.5))} {fmt(round(x + ww))} {h} Z", fill="url(#fire)")
            x += ww * 0.7
        for _ in range(40):
            body += circle(round(rnd.uniform(0, w)), round(rnd.uniform(0, h)), round(rnd.uniform(1.5, 4), 1),
                           fill="#ffb020", opacity=round(rnd.uniform(0.3, 0.8), 2))
        return d, body
    if theme == "twin":
        body = path(f"M0 0 L{w * 0.62} 0 L{w * 0.38} {h} L0 {h} Z", fill=a, opacity=0.08)
        for i, (cx, cy) in enumerate(((w * 0.2, h * 0.3), (w * 0.8, h * 0.7))):
            for r in (120, 200, 280):
                body += circle(round(cx), round(cy), r, fill="none", stroke=a if i == 0 else a2, stroke_width=3,
                               opacity=0.18)
        return "", body
    if theme in ("midnight", "cosmic"):
        body = ""
        for _ in range(110):
            body += circle(round(rnd.uniform(0, w)), round(rnd.uniform(0, h)), round(rnd.uniform(0.8, 2.6), 1),
                           fill="#fff", opacity=round(rnd.uniform(0.3, 0.95), 2))
        d = ""
        if theme == "midnight":
            for i in range(9):
                ang = -70 + i * 17.5
                x, y = polar(w / 2, h + 200, 1400, ang)
                body += path(f"M{fmt(w / 2)} {h + 200} L{x} {y}", stroke=a, stroke_width=3, opacity=0.12)
        else:
            d = rad("neb", [(0, a, 0.35), (1, a, 0)]) + rad("neb2", [(0, a2, 0.25), (1, a2, 0)])
            body = (ellipse(w * 0.25, h * 0.35, 420, 260, fill="url(#neb)")
                    + ellipse(w * 0.8, h * 0.7, 380, 240, fill="url(#neb2)") + body)
        return d, body
    return "", ""


# ---------------------------------------------------------------- pictures

def background(key):
    P = MACHINES[key]
    W, H = 1708, 960
    defs = (lin("bg", P["bg"]) + lin("rim", P["rim"]) + lin("rimh", P["rim"], 0, 0, 1, 0)
            + lin("con", P["console"]) + lin("reel", [(0, P["reel"][0]), (0.3, P["reel"][1]), (0.7, P["reel"][1]),
                                                       (1, P["reel"][0])])
            + lin("rsh", [(0, "#000", 0.55), (0.18, "#000", 0), (0.82, "#000", 0), (1, "#000", 0.55)])
            + rad("bay", [(0, "#000", 0.1), (0.8, "#000", 0.55), (1, "#000", 0.75)])
            + rad("halo", [(0, P["accent"], 0.35), (1, P["accent"], 0)])
            + shadow("sh", 6, 8, 0.6))
    pd, pb = pattern(P["theme"], P, W, H)
    defs += pd + f'<g id="pat">{pb}</g>'
    body = rect(0, 0, W, H, fill="url(#bg)") + '<use href="#pat"/>'
    # left bay
    body += rect(10, 20, 318, 570, 26, fill="#000", opacity=0.35, stroke="url(#rim)", stroke_width=4)
    # wheel bay: its rim stays 9 units inside the stage's right edge and its glow fades out by the edge,
    # since the page carries the picture's edge pixels out over the margins of a wide window (a rim
    # touching the edge was drawn out into a gold band)
    cx, cy = WHEEL_C
    body += circle(cx, cy, 210, fill="url(#halo)")
    body += circle(cx, cy, 188, fill="url(#bay)", stroke="url(#rim)", stroke_width=6)
    body += rect(cx - 130, 520, 260, 44, 22, fill="#000", opacity=0.5, stroke="url(#rim)", stroke_width=3)
    body += text(cx, 551, "BONUS WHEEL", 24, fill=P["accent"], extra='letter-spacing="3"')
    # cabinet
    body += rect(342, 35, 960, 550, 30, fill="#000", opacity=0.6, filter="url(#sh)")
    body += rect(342, 35, 960, 550, 30, fill="none", stroke="url(#rim)", stroke_width=14)
    body += rect(356, 49, 932, 522, 20, fill="none", stroke="#000", stroke_width=3, opacity=0.5)
    for i, x in enumerate(WINDOWS):
        body += rect(x - 6, WIN_Y - 6, WIN_W + 12, WIN_H + 12, 10, fill="url(#rim)")
        body += rect(x, WIN_Y, WIN_W, WIN_H, 4, fill="url(#reel)")
        body += rect(x, WIN_Y, WIN_W, WIN_H, 4, fill="url(#rsh)")
    # bulbs along the cabinet top and bottom
    for i in range(24):
        x = 372 + i * 39
        c = P["accent"] if i % 2 == 0 else P["accent2"]
        body += circle(x, 42, 5, fill=c, stroke="#fff", stroke_width=1.5, opacity=0.95)
        body += circle(x, 578, 5, fill=c if i % 2 else P["accent2"], stroke="#fff", stroke_width=1.5, opacity=0.95)
    # pay line with end markers
    body += path(f"M352 {PAYLINE_Y} H1292", stroke=P["accent2"], stroke_width=5, opacity=0.8)
    body += poly([(344, PAYLINE_Y - 16), (370, PAYLINE_Y), (344, PAYLINE_Y + 16)], fill=P["accent"],
                 stroke="#000", stroke_width=2)
    body += poly([(1300, PAYLINE_Y - 16), (1274, PAYLINE_Y), (1300, PAYLINE_Y + 16)], fill=P["accent"],
                 stroke="#000", stroke_width=2)
    # console
    body += rect(0, 600, W, 360, fill="url(#con)")
    body += rect(0, 600, W, 8, fill="url(#rimh)")
    body += rect(0, 612, W, 2, fill="#fff", opacity=0.15)
    defs += '<clipPath id="cc"><rect x="0" y="614" width="1708" height="346"/></clipPath>'
    body += g('<use href="#pat"/>', **{"clip-path": "url(#cc)", "opacity": 0.75})
    body += rect(24, 632, W - 48, 300, 28, fill="#000", opacity=0.28, stroke="url(#rim)", stroke_width=2)
    body += console_trim(P["theme"], P, W)
    # corner ornaments of the cabinet
    for x, y in ((342, 35), (1302, 35), (342, 585), (1302, 585)):
        body += circle(x, y, 16, fill="url(#rim)", stroke="#000", stroke_width=2)
        body += poly(star_pts(x, y, 4, 11, 3), fill="#fff", opacity=0.9)
    return doc(W, H, body, defs)


def plate(style, W, H, P):
    """The name plate's frame (fill url(#rim)) and face (url(#in)) in one of several shapes."""
    if style == "ticket":  # notched corners, like a classic cabinet's glass
        def notched(i, n):
            return (f"M{i + n} {i} H{W - i - n} A{n} {n} 0 0 0 {W - i} {i + n} V{H - i - n} "
                    f"A{n} {n} 0 0 0 {W - i - n} {H - i} H{i + n} A{n} {n} 0 0 0 {i} {H - i - n} "
                    f"V{i + n} A{n} {n} 0 0 0 {i + n} {i} Z")
        return (path(notched(4, 22), fill="url(#rim)") + path(notched(12, 16), fill="url(#in)")
                + path(notched(18, 10), fill="none", stroke=P["accent"], stroke_width=1.5, opacity=0.6))
    if style == "neon":  # a dark plate with a glowing tube round it
        return (rect(4, 4, W - 8, H - 8, 30, fill="#05010c")
                + rect(12, 12, W - 24, H - 24, 24, fill="none", stroke=P["accent2"], stroke_width=10, opacity=0.35)
                + rect(12, 12, W - 24, H - 24, 24, fill="none", stroke=P["accent2"], stroke_width=4)
                + rect(20, 20, W - 40, H - 40, 18, fill="none", stroke=P["accent"], stroke_width=2, opacity=0.8))
    if style == "slant":
        return (poly([(30, 4), (W - 4, 4), (W - 30, H - 4), (4, H - 4)], fill="url(#rim)", stroke_linejoin="round")
                + poly([(38, 12), (W - 16, 12), (W - 38, H - 12), (16, H - 12)], fill="url(#in)")
                + path(f"M40 {H - 20} H{W - 44}", stroke=P["accent2"], stroke_width=3, opacity=0.8))
    if style == "oval":
        return (ellipse(W / 2, H / 2, W / 2 - 4, H / 2 - 4, fill="url(#rim)")
                + ellipse(W / 2, H / 2, W / 2 - 12, H / 2 - 12, fill="url(#in)")
                + ellipse(W / 2, H / 2, W / 2 - 20, H / 2 - 20, fill="none", stroke=P["accent"], stroke_width=1.5,
                          opacity=0.6, stroke_dasharray="2 6"))
    if style == "oct":  # cut corners, like a faceted stone
        def oct_(i, n):
            return [(i + n, i), (W - i - n, i), (W - i, i + n), (W - i, H - i - n), (W - i - n, H - i), (i + n, H - i),
                    (i, H - i - n), (i, i + n)]
        return (poly(oct_(4, 30), fill="url(#rim)") + poly(oct_(12, 24), fill="url(#in)")
                + poly([(36, 12), (W - 36, 12), (W - 60, 40), (60, 40)], fill="#fff", opacity=0.12))
    return (rect(4, 4, W - 8, H - 8, 22, fill="url(#rim)") + rect(12, 12, W - 24, H - 24, 16, fill="url(#in)")
            + rect(12, 12, W - 24, (H - 24) / 2, 16, fill="#fff", opacity=0.08))


def console_trim(theme, P, W):
    """A strip in the machine's own style along the top of the console (y 614 .. 632)."""
    a, a2 = P["accent"], P["accent2"]

    def row(step, cell, h=18):
        return (f'<pattern id="ct" x="0" y="614" width="{step}" height="{h}" patternUnits="userSpaceOnUse">'
                f'{cell}</pattern>' + rect(0, 614, W, h, fill="url(#ct)"))
    if theme in ("velvet", "royal"):  # a rope of beads
        return row(48, circle(12, 8, 4, fill=a, opacity=0.85) + circle(36, 8, 4, fill=a2, opacity=0.85))
    if theme in ("neon", "twin"):  # two glowing tubes
        return (path(f"M0 618 H{W}", stroke=a, stroke_width=3, opacity=0.9)
                + path(f"M0 626 H{W}", stroke=a2, stroke_width=3, opacity=0.9))
    if theme == "felt":  # stitched seam
        return path(f"M0 622 H{W}", stroke=a, stroke_width=2, stroke_dasharray="10 8", opacity=0.7)
    if theme in ("ice", "frost"):  # icicles hanging from the rim
        return row(56, poly([(0, 0), (18, 0), (9, 14)], fill="#fff", opacity=0.7)
                   + poly([(28, 0), (44, 0), (36, 9)], fill="#fff", opacity=0.6))
    if theme == "fire":  # embers glowing along a dark seam
        return (rect(0, 616, W, 10, fill="#000", opacity=0.5)
                + row(72, ellipse(14, 7, 10, 3, fill=a, opacity=0.9) + ellipse(50, 7, 10, 3, fill=a2, opacity=0.9)))
    # midnight, cosmic: a row of little stars
    return row(80, poly(star_pts(20, 8, 4, 6, 1.8), fill=a, opacity=0.8)
               + poly(star_pts(60, 8, 4, 5, 1.5), fill="#fff", opacity=0.8))


def title(key):
    P = MACHINES[key]
    W, H = 320, 140
    fam = SERIF if P.get("serif") else FONT
    defs = (lin("rim", P["rim"]) + lin("in", P["bg"]) + shadow("sh", 3, 3, 0.6)
            + lin("tx", [(0, "#ffffff"), (0.5, P["accent"]), (1, P["accent"])]))
    l1, l2 = P["name"]
    body = plate(P.get("plate", "classic"), W, H, P)
    if P.get("plate", "classic") in ("classic", "ticket"):
        for x in (28, W - 28):
            body += poly(star_pts(x, H / 2, 4, 12, 3), fill=P["accent"])
    if l2:
        body += text(W / 2, 64, l1, 42, fill="url(#tx)", family=fam, stroke="#000", sw=4,
                     extra='filter="url(#sh)"')
        body += text(W / 2, 110, l2, 34, fill="#fff", family=fam, stroke="#000", sw=4,
                     extra='letter-spacing="4" filter="url(#sh)"')
    else:
        body += text(W / 2, 86, l1, 44, fill="url(#tx)", family=fam, stroke="#000", sw=4,
                     extra='filter="url(#sh)"')
    return doc(W, H, body, defs)


def tile(key):
    P = MACHINES[key]
    W, H = 300, 340
    fam = SERIF if P.get("serif") else FONT
    defs = (lin("rim", P["rim"]) + lin("in", P["bg"]) + rad("halo", [(0, P["accent"], 0.55), (1, P["accent"], 0)])
            + shadow("sh", 3, 3, 0.6) + '<clipPath id="cl"><rect x="12" y="12" width="276" height="316" rx="20"/></clipPath>')
    pd, pb = pattern(P["theme"], P, W, H, seed=7)
    defs += pd
    sd, sb = symbol(key, P["signature"], "t")
    defs += sd
    l1, l2 = P["name"]
    inner = rect(0, 0, W, H, fill="url(#in)") + pb + circle(150, 130, 130, fill="url(#halo)")
    inner += poly(star_pts(150, 130, 16, 150, 60), fill=P["accent"], opacity=0.12)
    inner += g(sb, "translate(50 28)")
    inner += rect(12, 236, 276, 92, fill="#000", opacity=0.55)
    body = rect(2, 2, W - 4, H - 4, 26, fill="url(#rim)") + g(inner, **{"clip-path": "url(#cl)"})
    body += path("M12 236 H288", stroke="url(#rim)", stroke_width=3)
    if l2:
        body += text(150, 276, l1, 34, fill=P["accent"], family=fam, stroke="#000", sw=4)
        body += text(150, 314, l2, 28, fill="#fff", family=fam, stroke="#000", sw=4, extra='letter-spacing="3"')
    else:
        body += text(150, 298, l1, 40, fill=P["accent"], family=fam, stroke="#000", sw=4)
    for i in range(7):
        body += circle(48 + i * 34, 20, 3.5, fill=P["accent"] if i % 2 else "#fff", opacity=0.9)
    return doc(W, H, body, defs)


def symbol_svg(key, sym):
    d, b = symbol(key, sym)
    return doc(200, 200, b, d)


def all_files():
    out = {}
    for key, P in MACHINES.items():
        base = f"machines/{key}/"
        for sym in P["symbols"]:
            out[base + sym + ".svg"] = symbol_svg(key, sym)
        out[base + "background.svg"] = background(key)
        out[base + "title.svg"] = title(key)
        out[base + "tile.svg"] = tile(key)
        for name, svg in machine_ui(key).items():
            out[base + name + ".svg"] = svg
    return out
