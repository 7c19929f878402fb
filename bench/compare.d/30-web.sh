# The web comparisons in headless Chromium: tweens against GSAP and tween.js, drawing against PixiJS
# (canvas and WebGL) and a hand-written canvas floor, turning and pulsing pictures against sliding
# ones, start-up against minimal PixiJS and Phaser apps. Each script runs its own interleaved rounds
# and prints TSV (figure, ours, peer, peer's value, unit, our median, min, max); this turns each
# line into a row of the report.
set -euo pipefail
cd "$COMPARE_ROOT"
if [ ! -f build/web/index.html ] || [ ! -f build/web-test/index.html ]; then
  printf 'note\tno web builds (build/web, build/web-test): run scripts/build first; the web comparisons were skipped\n'
  exit 0
fi
ROUNDS=$COMPARE_ROUNDS
scripts=(web-tweens web-draw web-motion web-startup)
printf 'note\theadless Chromium (software rendering), %s rounds inside each script, interleaved; ours is the median of the rounds, the range is in the log\n' "$ROUNDS"
step=0
for s in "${scripts[@]}"; do
  node "bench/compare.d/$s.mjs" --rounds "$ROUNDS" |
    while IFS=$'\t' read -r figure ours peer peerValue unit median min max; do
      [ -n "$peerValue" ] || continue
      printf 'row\t%s\t%s\tlower\t%s\t%s\t%s\n' "$figure" "$unit" "$ours" "$peer" "$peerValue"
      echo "web: $figure: ours median $median (min $min, max $max) against $peer $peerValue $unit" >&2
    done
  step=$((step + 1)); printf 'progress\t%d\t%d\n' "$step" "${#scripts[@]}"
done
