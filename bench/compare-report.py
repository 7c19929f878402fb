#!/usr/bin/env python3
"""Writes docs/performance.md from the rows bench/compare gathered (see bench/compare)."""
import fnmatch
import os
import statistics
import sys
from collections import OrderedDict

rows_file, out, when, machine, load_before, load_after, rounds, quick, seconds = sys.argv[1:10]
goals_file = os.path.join(os.path.dirname(os.path.abspath(__file__)), "compare-goals.tsv")

sections = OrderedDict()
for line in open(rows_file, encoding="utf-8"):
    parts = line.rstrip("\n").split("\t")
    if len(parts) < 3:
        continue
    section = sections.setdefault(parts[0], {"figures": OrderedDict(), "notes": []})
    if parts[1] == "note":
        if parts[2] not in section["notes"]:
            section["notes"].append(parts[2])
        continue
    if len(parts) < 8:
        continue
    _, figure, unit, better, ours, peer, peer_value = parts[:7]
    try:
        ours_v, peer_v = float(ours), float(peer_value)
    except ValueError:
        continue
    key = (figure, peer)
    fig = section["figures"].setdefault(key, {"unit": unit, "better": better, "ours": [], "peer": []})
    fig["ours"].append(ours_v)
    fig["peer"].append(peer_v)


def num(v):
    a = abs(v)
    if a >= 100:
        return f"{v:,.0f}"
    if a >= 10:
        return f"{v:.1f}"
    return f"{v:.2f}"


def spread(values):
    med = statistics.median(values)
    if len(values) == 1:
        return num(med)
    return f"{num(med)} ({num(min(values))} to {num(max(values))})"


lines = [
    "# Performance side by side",
    "",
    "Written by `bench/compare`" + (" `--quick` (a smoke run: small boards, short runs; not for quoting)" if quick == "1" else "") + ".",
    "Every figure of ours comes from the release build (`build/release`, `-O3 -DNDEBUG`, the binaries",
    "`scripts/run` starts). Each row is the median of its rounds with the range in brackets; in each round",
    "ours and the peer run one after the other on the same cores. The ratio is ours ÷ the peer's medians:",
    "for a figure where lower is better (CPU time per request) 1.5 means 1.5 times the peer's cost; where",
    "higher is better (requests or spins per second) 0.6 means 60 % of the peer's rate.",
    "",
    f"- When: {when}, {rounds} round(s), {int(seconds) // 60} min {int(seconds) % 60} s in all",
    f"- Machine: {machine}; shared with other developers' builds and tests, so rates are low and noisy",
    f"- Load average (1, 5, 15 min) before: {load_before}; after: {load_after}",
    "",
]


def goal_lines():
    """The goals table: for each goal the worst of the rows it covers, against its target."""
    goals = []
    for line in open(goals_file, encoding="utf-8"):
        if line.startswith("#") or not line.strip():
            continue
        parts = line.rstrip("\n").split("\t")
        if len(parts) != 7 or parts[3] not in ("ratio", "ours", "worst") or parts[4] not in ("<=", ">=", "<", ">"):
            raise SystemExit(f"compare-report: bad goal line in {goals_file}: {line.strip()}")
        goals.append(parts)
    if not goals:
        return []
    out = ["## Goals", "",
           "Each goal against the worst row it covers (the rows are in the sections below).", "",
           "| Goal | Before | Now | Target | Met | Worst row |", "|---|---:|---:|---:|---|---|"]
    for goal, fig_pat, peer_pat, measure, op, target, before in goals:
        values = []
        for section in sections.values():
            for (figure, peer), f in section["figures"].items():
                if not (fnmatch.fnmatchcase(f"{figure}", fig_pat) and fnmatch.fnmatchcase(peer, peer_pat)):
                    continue
                om, pm = statistics.median(f["ours"]), statistics.median(f["peer"])
                # worst: ours in its worst round, for a goal every round must meet.
                if measure == "worst":
                    om = max(f["ours"]) if op.startswith("<") else min(f["ours"])
                v = om if measure != "ratio" else (om / pm if pm else float("nan"))
                values.append((v, f"{figure} ({f['unit']}) against {peer}" if measure == "ratio" else f"{figure} ({f['unit']})"))
        t = float(target)
        shown = f"{op} {num(t)}" if measure != "ratio" else f"{op} {target}x the peer's"
        if not values:
            out.append(f"| {goal} | {before} | not measured | {shown} | | |")
            continue
        worst = max(values) if op.startswith("<") else min(values)
        met = {"<=": worst[0] <= t, ">=": worst[0] >= t, "<": worst[0] < t, ">": worst[0] > t}[op]
        now = f"{worst[0]:.2f}" if measure == "ratio" else num(worst[0])
        out.append(f"| {goal} | {before} | {now} | {shown} | {'yes' if met else '**no**'} | {worst[1]} |")
    return out + [""]


lines += goal_lines()
for name, section in sections.items():
    lines.append(f"## {name}")
    lines.append("")
    if section["figures"]:
        lines.append("| Figure | Ours | Peer | Peer's | Ratio | Better |")
        lines.append("|---|---:|---|---:|---:|---|")
        for (figure, peer), f in section["figures"].items():
            om, pm = statistics.median(f["ours"]), statistics.median(f["peer"])
            ratio = om / pm if pm else float("nan")
            lines.append(
                f"| {figure} ({f['unit']}) | {spread(f['ours'])} | {peer} | {spread(f['peer'])} | {ratio:.2f} | {f['better']} |"
            )
        lines.append("")
    for note in section["notes"]:
        lines.append(f"- {note}")
    if section["notes"]:
        lines.append("")
if not sections:
    lines.append("No section produced figures (see build/release/compare.log).")
    lines.append("")
with open(out, "w", encoding="utf-8") as fh:
    fh.write("\n".join(lines).rstrip("\n") + "\n")
