#!/usr/bin/env python3
"""Puts each machine's own pictures into its layout and places the bonus wheels' prize labels.

The machines are the catalogue's (catalogue.py). The prize texts, the reel strips and the highlight
states are not in the layouts: the game adds them from the definitions when it builds a screen.

Run from anywhere: python3 tools/art/layout_art.py [--check]
It changes only art properties (pictures, label placement and colour), never names, texts or the
order of elements. Prize label i keeps its face angle (taken from its current place); it moves to the
common label radius, turns so that its top faces the rim (so it reads upright when it rests under the
pointer) and takes dark or white letters after the segment colour under it.
"""

import json
import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True
sys.path.insert(0, HERE)

import catalogue as C  # noqa: E402
import machines as M  # noqa: E402
import ui as U  # noqa: E402
from make_images import sync  # noqa: E402

LAYOUTS = os.path.abspath(os.path.join(HERE, "..", "..", "assets", "layouts"))
FACE = 330  # a machine's wheel face


def place_labels(labels, scale, colour_of):
    """Moves each label to the common radius (scaled to the face) at its own angle."""
    for t in labels:
        w, h = t["width"], t["height"]
        px, py = t.get("pivotX", 0), t.get("pivotY", 0)
        cx, cy = t["x"] - px + w / 2, t["y"] - py + h / 2
        angle = math.degrees(math.atan2(cx, -cy)) % 360
        angle = round(angle / 15) * 15  # faces have segments every 30 degrees, offset 0 or 15
        r = U.LABEL_RADIUS * scale
        t["pivotX"], t["pivotY"] = w / 2, h / 2
        t["x"] = round(r * math.sin(math.radians(angle)), 1)
        t["y"] = round(-r * math.cos(math.radians(angle)), 1)
        t["rotation"] = angle if angle <= 180 else angle - 360
        t["size"] = round(U.LABEL_SIZE * scale)
        t["color"] = colour_of(angle)


def set_images(node, old, new):
    if isinstance(node, dict):
        for k, v in node.items():
            if k == "image" and v == old:
                node[k] = new
            else:
                set_images(v, old, new)
    elif isinstance(node, list):
        for v in node:
            set_images(v, old, new)


def machine_layout(key, d):
    base = f"machines/{key}/"
    s = d["set"]
    s["wheel.face"] = {"image": base + "wheelFace.svg"}
    s["wheelFrame"] = {"image": base + "wheelFrame.svg"}
    s["payLine"] = {"image": base + "payLine.svg"}
    s["creditPanel"] = {"image": base + "panelCredits.svg"}
    s["betPanel"] = {"image": base + "panelBet.svg"}
    s["winPanel"] = {"image": base + "panelWin.svg"}
    # the badge: 200 x 120, centred where the template puts it
    s["hundredXImg"] = {"image": base + "badge.svg", "width": 200, "height": 120, "pivotX": 100, "pivotY": 60,
                        "y": 360}
    place_labels(s["wheel"]["children"], 1.0, lambda a: M.wheel_label_colour(key, a))
    set_images(d["children"], "ui/symbolHighlight.svg", base + "symbolHighlight.svg")
    return d


def spin_wheel_layout(d):
    wheel = next(c for c in d["children"] if c.get("name") == "wheel")
    face = next(c for c in wheel["children"] if c.get("name") == "face")
    offset = 15 if face["image"].endswith("Offset.svg") else 0
    labels = [c for c in wheel["children"] if c.get("type") == "text"]
    place_labels(labels, face["width"] / FACE,
                 lambda a: U.label_colour_on(U.segment_at(a, offset, U.SEG_COLS)))
    return d


def main():
    # Every machine of the catalogue whose layout sets art of its own (a layout that only extends
    # another machine's shows that one's art as it is).
    jobs = []
    for r in C.rows():
        src = json.load(open(os.path.join(LAYOUTS, r["screen"] + ".json"), encoding="utf-8"))
        if "set" in src:
            jobs.append((r["screen"], lambda d, art=r["art"]: machine_layout(art, d)))
    jobs.append(("spinWheel", spin_wheel_layout))
    files = {}
    for screen, fn in jobs:
        src = open(os.path.join(LAYOUTS, screen + ".json"), encoding="utf-8").read()
        out = json.dumps(fn(json.loads(src)), indent=1, ensure_ascii=False) + ("\n" if src.endswith("\n") else "")
        files[screen + ".json"] = out
    sync(files, LAYOUTS, "--check" in sys.argv, "layouts")


if __name__ == "__main__":
    main()
