#!/usr/bin/env bash
# Makes the game's bundled font: DejaVu Sans and DejaVu Sans Bold (Debian's fonts-dejavu-core, a free
# licence, copied to assets/fonts/LICENSE) cut down to the characters the game draws, as WOFF files
# the page loads before its first frame (web/host.css, web/js/main.js). Needs python3-fonttools
# (scripts/bootstrap installs it). Run again when a text needs a character outside the set.
set -euo pipefail
cd "$(dirname "$0")/../.."
src=/usr/share/fonts/truetype/dejavu
# Printable ASCII, Latin-1, and the few signs of our texts (… – — • × ✓ €).
unicodes="U+0020-007E,U+00A0-00FF,U+2026,U+2013,U+2014,U+2022,U+00D7,U+2713,U+20AC"
for pair in "DejaVuSans.ttf:VelmoraSans.woff" "DejaVuSans-Bold.ttf:VelmoraSans-Bold.woff"; do
  /usr/bin/python3 -m fontTools.subset "$src/${pair%%:*}" --unicodes="$unicodes" --flavor=woff \
    --layout-features='kern,liga' --no-hinting --desubroutinize --output-file="assets/fonts/${pair##*:}"
done
cp /usr/share/doc/fonts-dejavu-core/copyright assets/fonts/LICENSE
