# velmora-par simulate on one core against its generator alone drawing the same values the same
# way (velmora-bench-par runs both, one after the other, in each round).
set -euo pipefail
BIN=$COMPARE_BUILD/bench/tools/velmora-bench-par
CORE=${COMPARE_SERVER_CPUS%%[,-]*}
SPINS=$((COMPARE_QUICK == 1 ? 20000000 : 200000000))
MACHINES=(one two five nine ten)   # two draws two values per reel
total=$((COMPARE_ROUNDS * ${#MACHINES[@]})) step=0
printf 'note\tone thread pinned to core %s; %s spins per run; the peer is the pcg64 generator of the simulation alone (its four lanes drawing side by side into registers, every draw read), counted at the machine'"'"'s draws per spin\n' "$CORE" "$SPINS"
for round in $(seq 1 "$COMPARE_ROUNDS"); do
  for m in "${MACHINES[@]}"; do
    out=$(taskset -c "$CORE" "$BIN" "$m" "$SPINS")
    sim=$(awk '$1=="simulate_spins_per_s" {print $2 / 1e6}' <<<"$out")
    draw=$(awk '$1=="draw_spins_per_s" {print $2 / 1e6}' <<<"$out")
    printf 'row\tsimulate, machine %s\tM spins/s\thigher\t%s\tgenerator alone\t%s\n' "$m" "$sim" "$draw"
    step=$((step + 1)); printf 'progress\t%d\t%d\n' "$step" "$total"
  done
done
