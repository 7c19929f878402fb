#!/usr/bin/env python3
"""Writes the layouts of the machine overlays: DONGame, miniGame, congratsPageMc, bigWinCelebration and
a pay chart for every machine of the catalogue (catalogue.py) that shows pictures of its own (a
machine that reuses another's pictures keeps a chart layout that extends that one's). Standard
library only; --check only verifies them."""

import json
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True
sys.path.insert(0, HERE)

import catalogue as C  # noqa: E402
from make_images import ROOT, sync  # noqa: E402

OUT = os.path.join(ROOT, "assets", "layouts")


def veil(alpha="#B0000000"):
    # Covers the machine screen and takes its input: nothing under an overlay can be pressed.
    return {"name": "veil", "type": "rect", "x": 0, "y": 0, "width": 1708, "height": 960, "fill": alpha}


def pic(name, image, x, y, **kw):
    e = {"name": name, "type": "picture", "image": image, "x": x, "y": y}
    e.update(kw)
    return e


def txt(name, x, y, w, h, size, text="", color="#FFFFFF", **kw):
    e = {"name": name, "type": "text", "x": x, "y": y, "width": w, "height": h, "text": text, "size": size,
         "bold": True, "align": "center", "color": color, "input": False}
    e.update(kw)
    return e


def don_game():
    px, py = 354, 150  # the 1000 x 640 panel, centred
    cards = [{"children": [pic("face", f"ui/card{k}.svg", 0, 0)]} for k in range(1, 5)]
    return {"_note": "Double or nothing: currentWin is the stake, possibleWin the prize of a right guess; "
                     "cardSet shows card 1..4 (red, black, red, black) and turns from edge-on at the pick.",
            "children": [
                veil(),
                pic("panel", "ui/donPanel.svg", px, py),
                pic("cardBack", "ui/cardBack.svg", px + 400, py + 140, input=False),
                {"name": "cardSet", "x": px + 500, "y": py + 140, "pivotX": 100, "input": False,
                 "states": cards},
                txt("currentWin", px + 90, py + 252, 260, 60, 46, "0"),
                txt("possibleWin", px + 650, py + 252, 260, 60, 46, "0", color="#FFD45A"),
                pic("redBtn", "ui/redBtn.svg", px + 180, py + 500),
                pic("blackBtn", "ui/blackBtn.svg", px + 580, py + 500),
                # In the buttons' place once the colour is picked.
                txt("resultText", px + 100, py + 510, 800, 70, 54, "", visible=False),
            ]}


def mini_game():
    px, py = 304, 170  # the 1100 x 620 panel, centred
    boxes = [pic(f"box{i + 1}", "ui/box.svg", px + 90 + i * 160 + 10, py + 250, scaleX=0.7, scaleY=0.7)
             for i in range(6)]
    return {"_note": "The streak mini-game: any of the six boxes reveals the next spin's multiplier.",
            "children": [veil(), pic("panel", "ui/miniGamePanel.svg", px, py),
                         txt("hint", px, py + 470, 1100, 50, 34, "EVERY BOX HOLDS x2 TO x20", color="#FFD45A")]
            + boxes}


def congrats():
    px, py = 504, 250
    # The six boxes as they were, above the panel: the picked one opens on its multiplier, the others
    # show theirs dimmed (engine/miniGame.cpp fills the values).
    reveal = {"name": "reveal", "x": 374, "y": 40, "input": False, "children": [
        {"name": f"box{i + 1}", "x": i * 160, "children": [
            pic("closed", "ui/box.svg", 0, 0, scaleX=0.7, scaleY=0.7),
            pic("open", "ui/boxOpen.svg", 0, 0, scaleX=0.7, scaleY=0.7, visible=False),
            txt("value", 0, 76, 140, 50, 40, "", color="#FFFFFF")]} for i in range(6)]}
    return {"_note": "The multiplier won in the mini-game: multiVal shows it (\"6x\"); thankYou closes.",
            "children": [veil(), reveal, pic("panel", "ui/congratsPanel.svg", px, py),
                         txt("multiVal", px + 200, py + 192, 300, 86, 72, "", color="#FFD45A"),
                         {"name": "thankYou", "x": px + 220, "y": py + 320, "children": [
                             pic("base", "ui/buttonBase.svg", 0, 0),
                             txt("label", 0, 22, 260, 46, 36, "THANK YOU", color="#4A2500")]}]}


def pay_chart(art):
    base = f"machines/{art}/"
    return {"_note": "Pay chart: iconHolder is filled from the machine's definition and scrolls in the "
                     "window x 300, y 350, 1094 x 490.",
            "children": [
                pic("background", base + "payChartBg.svg", 0, 0),
                pic("title", base + "title.svg", 694, 40, scaleX=1, scaleY=1, input=False),
                txt("heading", 300, 186, 1094, 56, 44, "PAYS FOR THE BET"),
                # Column heads over the rows' symbols, pay and chance (engine/PayChart.cpp places them).
                txt("symbolsHead", 324, 250, 420, 34, 26, "SYMBOLS", color="#E8E8FF", align="left"),
                txt("payHead", 770, 250, 300, 34, 26, "PAY x BET", color="#E8E8FF"),
                txt("chanceHead", 1080, 250, 290, 34, 26, "CHANCE", color="#E8E8FF", align="right"),
                {"name": "iconHolder", "x": 300, "y": 350},
                pic("closeBtn", "ui/closeBtn.svg", 1470, 60, scaleX=1.3, scaleY=1.3),
            ]}


def big_win():
    tiers = [{"label": t, "children": [pic("picture", f"ui/bigWin{t}.svg", -550, -115, input=False)]}
             for t in ("Big", "Huge", "Mega", "Epic")]
    return {"_note": "The big-win celebration over the whole stage: title shows the tier, amount counts up; "
                     "a tap on the veil skips to the end, a second tap closes (engine/BigWinCelebration.cpp).",
            "children": [
                veil("#C8050218"),
                {"name": "glow", "kind": "glowContainer", "y": 960, "input": False},
                pic("rays", "ui/bigWinRays.svg", 854, 330, pivotX=500, pivotY=500, alpha=0.85, input=False),
                {"name": "title", "x": 854, "y": 250, "input": False, "states": tiers},
                pic("plate", "ui/bigWinPlate.svg", 444, 420, input=False),
                txt("amount", 484, 446, 740, 118, 104, "0", color="#FFE27A"),
                {"name": "coins", "kind": "coinShower", "input": False},
                txt("hint", 454, 640, 800, 50, 34, "TAP TO SKIP", color="#FFFFFF", alpha=0.8),
            ]}


def all_layouts():
    out = {"DONGame.json": don_game(), "miniGame.json": mini_game(), "congratsPageMc.json": congrats(),
           "bigWinCelebration.json": big_win()}
    for r in C.rows():
        if r["art"] == r["name"]:
            out[r["paychart"] + ".json"] = pay_chart(r["art"])
    return {k: json.dumps(v, indent=1) + "\n" for k, v in out.items()}


if __name__ == "__main__":
    sync(all_layouts(), OUT, "--check" in sys.argv, "overlay layouts")
