"""The machine catalogue as the game reads it, from the project's own `velmora-par catalogue --json`.

The art tools take every machine list from here: which machines there are, their layouts and pay
charts, the picture folder each one shows and its wheel's landing angles. The tool is the one the
native build makes (build/native/tools/par/velmora-par), or the one VELMORA_PAR names.
"""

import functools
import json
import os
import subprocess

ROOT = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))


@functools.lru_cache(maxsize=None)
def rows():
    exe = os.environ.get("VELMORA_PAR") or os.path.join(ROOT, "build", "native", "tools", "par", "velmora-par")
    if not os.path.exists(exe):
        raise SystemExit(f"art: {exe} not found: build it first (scripts/build) or set VELMORA_PAR")
    out = subprocess.run([exe, "catalogue", "--json"], check=True, capture_output=True, text=True).stdout
    return tuple(json.loads(out)["machines"])


def wheel_offset(art):
    """Where the segments of a wheel face drawn in this folder are centred: 0 or 15 degrees."""
    for r in rows():
        if r["art"] == art:
            return int(r["wheelAngles"][0]) % 30
    return 0
