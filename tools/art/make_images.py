#!/usr/bin/env python3
"""Writes every game picture (SVG) under assets/images/. Standard library only.

Run from anywhere: python3 tools/art/make_images.py [--check]
With --check it only verifies that the committed files match what it would write.
"""

import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True  # keep the source tree free of __pycache__
sys.path.insert(0, HERE)

import machines  # noqa: E402
import ui  # noqa: E402

ROOT = os.path.abspath(os.path.join(HERE, "..", ".."))
OUT = os.path.join(ROOT, "assets", "images")


def sync(files, root, check, what):
    """Writes each file (path relative to root -> text), or with check only lists those that differ;
    a check with differences exits with status 1."""
    stale = []
    for rel, body in sorted(files.items()):
        dest = os.path.join(root, rel)
        current = open(dest, encoding="utf-8").read() if os.path.exists(dest) else None
        if current == body:
            continue
        stale.append(rel)
        if not check:
            os.makedirs(os.path.dirname(dest), exist_ok=True)
            with open(dest, "w", encoding="utf-8") as f:
                f.write(body)
    if check and stale:
        print(f"{what} out of date:", *stale, sep="\n  ")
        sys.exit(1)
    print(f"{len(files)} {what} {'checked' if check else 'written'} under {root}")


def main():
    files = {}
    files.update(machines.all_files())
    files.update(ui.all_files())
    for rel, svg in files.items():
        m = re.match(r'<svg [^>]*width="(\d+)" height="(\d+)" viewBox="0 0 (\d+) (\d+)"', svg)
        assert m and m.group(1) == m.group(3) and m.group(2) == m.group(4), rel
        assert len(svg.encode()) < 20000, f"{rel} is {len(svg)} bytes"
    sync(files, OUT, "--check" in sys.argv, "pictures")


if __name__ == "__main__":
    main()
