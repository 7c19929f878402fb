# The web comparisons in headless Chromium: tweens against GSAP and tween.js, drawing against PixiJS
# (canvas and WebGL) and a hand-written canvas floor, turning and pulsing pictures against sliding
# ones, start-up against minimal PixiJS and Phaser apps, and the longest frame while each machine or its
# pay chart opens at 844x390 3x against 50 ms. Each script runs its own interleaved rounds and prints
# TSV (figure, ours, peer, peer's value, unit, our median, min, max), one line a round, and note
# lines; this turns each into a row or a note of the report.
set -euo pipefail
cd "$COMPARE_ROOT"
if [ ! -f build/web/index.html ] || [ ! -f build/web-test/index.html ]; then
  printf 'note\tno web builds (build/web, build/web-test): run scripts/build first; the web comparisons were skipped\n'
  exit 0
fi
# Every web row over at least five rounds (a smoke run: what it asks for).
ROUNDS=$COMPARE_ROUNDS
[ "$COMPARE_QUICK" = 1 ] || [ "$ROUNDS" -ge 5 ] || ROUNDS=5
scripts=(compare.d/web-tweens.mjs compare.d/web-draw.mjs compare.d/web-motion.mjs compare.d/web-startup.mjs "web/opening.mjs --tsv --machines all")
printf 'note\theadless Chromium (software rendering), %s rounds inside each script, interleaved; each row is one round, so the report gives each side its median and range; the machine is shared with other builds and tests, so figures are noisy\n' "$ROUNDS"
printf 'note\tPixiJS WebGL runs on software GL (SwiftShader) on this machine without a GPU: reported, but no goal counts it\n'
step=0
for s in "${scripts[@]}"; do
  # shellcheck disable=SC2086  # the entry's words: the script and its options
  node bench/$s --rounds "$ROUNDS" |
    while IFS=$'\t' read -r figure ours peer peerValue unit median min max; do
      if [ "$figure" = note ]; then printf 'note\t%s\n' "$ours"; continue; fi
      [ -n "$peerValue" ] || continue
      printf 'row\t%s\t%s\tlower\t%s\t%s\t%s\n' "$figure" "$unit" "$ours" "$peer" "$peerValue"
      echo "web: $figure: ours median $median (min $min, max $max) against $peer $peerValue $unit" >&2
    done
  step=$((step + 1)); printf 'progress\t%d\t%d\n' "$step" "${#scripts[@]}"
done
