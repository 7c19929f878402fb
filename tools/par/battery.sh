#!/usr/bin/env bash
# The rules' generator under dieharder's whole battery (-a, reading the raw stream of
# `velmora-par rng` through -g 200), then every WEAK test once more with ten times the p-samples
# (-p 1000), as dieharder's authors advise: a sound generator shows a WEAK now and then, a real
# fault stays and turns to FAILED. Prints the battery and the reruns; exits 1 on a FAILED.
#   tools/par/battery.sh [SEED] [VELMORA_PAR=path/to/velmora-par]
# Takes about half an hour (dieharder runs on one core), the reruns a few minutes more.
set -euo pipefail
cd "$(dirname "$0")/../.."
command -v dieharder >/dev/null || scripts/bootstrap  # Debian's dieharder, listed there
par=${VELMORA_PAR:-build/release/tools/par/velmora-par}
[ -x "$par" ] || { echo "battery: no $par (cmake --preset release && cmake --build --preset release)" >&2; exit 2; }
seed=${1:-1}
log=$(mktemp)
trap 'rm -f "$log" "$log.rerun"' EXIT

echo "# velmora-par rng --seed $seed | dieharder -a -g 200"
"$par" rng --seed "$seed" | dieharder -a -g 200 | tee "$log"

weak=$(grep -E '\|\s*WEAK\s*$' "$log" || true)
if [ -n "$weak" ]; then
  echo
  echo "# every WEAK again with -p 1000"
  while IFS='|' read -r name ntup _ _ _ _; do
    name=${name// /}
    ntup=${ntup// /}
    args=(-g 200 -d "$name" -p 1000)
    [ "$ntup" != 0 ] && args+=(-n "$ntup")
    echo "# velmora-par rng --seed $seed | dieharder ${args[*]}"
    "$par" rng --seed "$seed" | dieharder "${args[@]}" | grep -E '^ *[a-z_0-9]+\|' | tee -a "$log.rerun"
  done <<<"$weak"
fi
failed=$(cat "$log" "$log.rerun" 2>/dev/null | grep -c 'FAILED' || true)
rm -f "$log.rerun"
[ "$failed" = 0 ]
