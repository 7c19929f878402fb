# Shell helpers of the benchmarks (sourced by bench/server/run and bench/compare.d sections).

# A port nobody answers on, from the range above the usual ephemeral ones.
free_port() {
  local port
  for _ in $(seq 1 200); do
    port=$((20000 + RANDOM % 12000))
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null || { echo "$port"; return 0; }
  done
  echo "bench: no free port found" >&2; return 1
}

# Waits up to a minute (or $2 tenths of a second) for something to listen on port $1.
wait_port() {
  for _ in $(seq 1 "${2:-600}"); do
    (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null && return 0
    sleep 0.1
  done
  echo "bench: nothing listening on port $1" >&2; return 1
}

# User plus system CPU time of the given processes, in clock ticks (threads included).
cpu_ticks() {
  local total=0 p t
  for p in "$@"; do
    t=$(awk '{print $14 + $15}' "/proc/$p/stat" 2>/dev/null || echo 0)
    total=$((total + t))
  done
  echo "$total"
}

# wrk's latency ("850.00us", "1.23ms", "1.02s") in milliseconds.
wrk_ms() {
  awk -v v="$1" 'BEGIN { n = v + 0; if (v ~ /us$/) n /= 1000; else if (v ~ /[0-9]s$/ && v !~ /ms$/) n *= 1000; print n }'
}

# The process ids whose parent is $1 (from /proc, so that nothing beyond coreutils is needed).
child_pids() {
  local f
  for f in /proc/[0-9]*/stat; do
    awk -v parent="$1" '$4 == parent {print $1}' "$f" 2>/dev/null
  done
}
