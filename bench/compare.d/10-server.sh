# velmora-server against nginx on the same cores, both driven by wrk from other cores: the game's
# static files, the leaderboard page and the score post on SQLite (both durabilities) and Redis.
# CPU per request is the servers' own user + system time over wrk's count of answers.
#   COMPARE_BOARD_SIZES="10000 1000000"   boards (players) to measure; COMPARE_STORES to pick stores
#   COMPARE_BIG_BOARD=10000000            the large board: score posts at sync=full only (0: none;
#                                         --quick skips it). Filled once into the build folder and
#                                         copied for every run, so later runs skip the fill. Also the
#                                         first ranked page after a start (with and without the
#                                         board's snapshot) and after a kill -9 under posts, bytes a
#                                         player, posts at 256 connections and at 5,000/s, and the
#                                         share of the disk's own sync rate used.
# nginx runs twice: as configured before (no sendfile, no open file cache) and tuned as nginx is
# run in production (sendfile, tcp_nopush, open_file_cache); static files and pages are set
# against both. The Redis rows count Redis's own CPU with the server's.
set -euo pipefail
. "$COMPARE_ROOT/bench/lib.sh"
W=$COMPARE_WORK
SCPU=$COMPARE_SERVER_CPUS
CCPU=$COMPARE_CLIENT_CPUS
REDIS_CPU=${COMPARE_REDIS_CPUS:-6}
SERVER=${COMPARE_SERVER_BIN:-$COMPARE_BUILD/server/velmora-server}   # another binary, to compare two builds
LOADER=$COMPARE_BUILD/bench/server/velmora-bench-load
if [ "$COMPARE_QUICK" = 1 ]; then DUR=2; SIZES=${COMPARE_BOARD_SIZES:-10000}; BIG=0; else DUR=6; SIZES=${COMPARE_BOARD_SIZES:-10000 1000000}; BIG=${COMPARE_BIG_BOARD:-10000000}; fi
STORES=${COMPARE_STORES:-sqlite-full sqlite-normal redis}
CONN=64
TICK=$(getconf CLK_TCK)
for tool in wrk nginx redis-server redis-cli taskset timeout curl; do
  command -v "$tool" >/dev/null || { echo "server section: $tool is missing (scripts/bootstrap installs it)" >&2; exit 1; }
done

PIDS=()
cleanup() {
  for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
}
trap cleanup EXIT

# The files both servers serve: a 16-byte answer and a 15 KB page (the size of a leaderboard page).
mkdir -p "$W/web"
echo '{"status":"ok"}' >"$W/web/small.txt"
head -c 11000 /dev/urandom | base64 -w 100 >"$W/web/page.html"

# nginx with two workers on the same cores: one without an access log, one writing one line per
# request to a file (against ours at --log-level info, writing to a file too), and one tuned
# (sendfile, tcp_nopush and an open file cache, no access log).
start_nginx() {
  local name=$1 log=$2 tuning=${3:-} port; port=$(free_port)
  mkdir -p "$W/$name/tmp"
  cat >"$W/$name/nginx.conf" <<NGINX
worker_processes 2;
pid $W/$name/nginx.pid;
error_log stderr warn;
events { worker_connections 4096; }
http {
  access_log $log;
  client_body_temp_path $W/$name/tmp; proxy_temp_path $W/$name/tmp; fastcgi_temp_path $W/$name/tmp;
  uwsgi_temp_path $W/$name/tmp; scgi_temp_path $W/$name/tmp;
  keepalive_requests 1000000;
  $tuning
  types { text/html html; text/plain txt; }
  server { listen 127.0.0.1:$port; root $W/web; }
}
NGINX
  taskset -c "$SCPU" nginx -e stderr -p "$W/$name" -c "$W/$name/nginx.conf" -g 'daemon off;' &
  PIDS+=($!)
  local master=$!
  wait_port "$port"
  eval "${name}_PORT=$port"
  eval "${name}_PIDS=\"$master $(child_pids "$master" | tr '\n' ' ')\""
}

# Our server on one store; its stderr (the request log at info) goes to a file.
start_ours() {
  local name=$1 store=$2 level=$3 port; port=$(free_port)
  taskset -c "$SCPU" "$SERVER" --listen "127.0.0.1:$port" --store "$store" --web "$W/web" --threads 2 \
    --log-level "$level" --post-rate 0 2>"$W/$name.log" &
  PIDS+=($!)
  eval "${name}_PID=$!"
  wait_port "$port" 1800
  eval "${name}_PORT=$port"
}

# Ours with one request thread on the first of the server's cores, against two on both: each
# thread has its own event loop, so two should serve about twice what one does.
start_one_thread() {
  local name=$1 port; port=$(free_port)
  taskset -c "${SCPU%%[,-]*}" "$SERVER" --listen "127.0.0.1:$port" --store "sqlite:$W/$name.db" --web "$W/web" \
    --threads 1 --log-level warn --post-rate 0 2>"$W/$name.log" &
  PIDS+=($!)
  eval "${name}_PID=$!"
  wait_port "$port" 1800
  eval "${name}_PORT=$port"
}

write_scripts() {
  local players=$1
  cat >"$W/post-$players.lua" <<LUA
local players = $players
math.randomseed(os.time() + tonumber(tostring({}):sub(8), 16) % 1000)
request = function()
  local body = "status=postScore&deviceID=bench-" .. math.random(1, math.floor(players * 1.1)) ..
    "&score=" .. math.random(0, 100000000) .. "&userData=%7B%22levelNumber%22%3A%20" .. math.random(1, 40) .. "%7D"
  return wrk.format("POST", "/post/korvex/score/", {["Content-Type"] = "application/x-www-form-urlencoded"}, body)
end
LUA
  cat >"$W/page-$players.lua" <<LUA
local players = $players
math.randomseed(os.time() + tonumber(tostring({}):sub(8), 16) % 1000)
request = function()
  return wrk.format("GET", "/get/korvex/webviewleaderboard/alltime/" .. math.random(0, 1000000) .. "/bench-" .. math.random(1, players))
end
LUA
}

# One wrk run against the processes $PIDS_UNDER_TEST; sets RPS, P99 (ms), CPU (us per request).
measure() {
  local url=$1 script=$2 before after out reqs bad
  before=$(cpu_ticks $PIDS_UNDER_TEST)
  out=$(taskset -c "$CCPU" wrk -t4 -c"$CONN" -d"${DUR}s" --latency ${script:+-s "$script"} "$url" 2>&1)
  after=$(cpu_ticks $PIDS_UNDER_TEST)
  reqs=$(awk '/requests in/ {print $1}' <<<"$out")
  RPS=$(awk '/^Requests\/sec/ {print $2}' <<<"$out")
  P99=$(wrk_ms "$(awk '$1=="99%" {print $2}' <<<"$out")")
  CPU=$(awk -v t=$((after - before)) -v n="${reqs:-0}" -v hz="$TICK" 'BEGIN { print (n > 0 ? t / hz * 1e6 / n : 0) }')
  bad=$(awk '/Non-2xx|Socket errors/' <<<"$out")
  [ -z "$bad" ] || echo "server section: $url: $bad" >&2
}

row() { printf 'row\t%s\t%s\t%s\t%s\t%s\t%s\n' "$@"; }

# Ours and one or two peers on one path, in an order that turns with the round; prints CPU per
# request and rate rows against each peer. Arguments after the script: a second peer's name,
# processes and address.
pair() {
  local label=$1 round=$2 peer=$3 peer_pids=$4 peer_url=$5 ours_pids=$6 ours_url=$7 script=${8:-}
  local peer2=${9:-} peer2_pids=${10:-} peer2_url=${11:-}
  local o_rps o_cpu o_p99 p_rps p_cpu p_p99 q_rps q_cpu q_p99 sides=(0 1) side
  [ -n "$peer2" ] && sides=(0 1 2)
  local n=${#sides[@]} i
  for i in $(seq 0 $((n - 1))); do
    side=${sides[$(( (i + round) % n ))]}
    if [ "$side" = 0 ]; then
      PIDS_UNDER_TEST=$peer_pids measure "$peer_url" ""; p_rps=$RPS p_cpu=$CPU p_p99=$P99
    elif [ "$side" = 2 ]; then
      PIDS_UNDER_TEST=$peer2_pids measure "$peer2_url" ""; q_rps=$RPS q_cpu=$CPU q_p99=$P99
    else
      PIDS_UNDER_TEST=$ours_pids measure "$ours_url" "$script"; o_rps=$RPS o_cpu=$CPU o_p99=$P99
    fi
  done
  row "$label: CPU per request" "us" lower "$o_cpu" "$peer" "$p_cpu"
  row "$label: requests/s" "req/s" higher "$o_rps" "$peer" "$p_rps"
  row "$label: p99" "ms" lower "$o_p99" "$peer" "$p_p99"
  [ -n "$peer2" ] || return 0
  row "$label: CPU per request" "us" lower "$o_cpu" "$peer2" "$q_cpu"
  row "$label: requests/s" "req/s" higher "$o_rps" "$peer2" "$q_rps"
  row "$label: p99" "ms" lower "$o_p99" "$peer2" "$q_p99"
}

echo "server section: setting up" >&2
start_nginx nginx off
start_nginx nginxlog "$W/nginxlog/access.log"
start_nginx nginxtuned off "sendfile on; tcp_nopush on; open_file_cache max=100 inactive=600s; open_file_cache_valid 600s;"
start_ours web "sqlite:$W/web.db" warn
start_ours weblog "sqlite:$W/weblog.db" info
start_one_thread webone

# The boards: SQLite filled once per size through the store (the normal-durability server opens a
# copy of the same file), Redis in one database per size.
REDIS_PORT=""
if [[ " $STORES " == *" redis "* ]]; then
  REDIS_PORT=$(free_port)
  mkdir -p "$W/redis"
  taskset -c "$REDIS_CPU" redis-server --port "$REDIS_PORT" --bind 127.0.0.1 --dir "$W/redis" --appendonly yes \
    --appendfsync always --save "" --daemonize no --logfile "$W/redis.log" --databases 4 &
  PIDS+=($!)
  REDIS_PID=$!
  wait_port "$REDIS_PORT"
fi
configs=()
db=0
for n in $SIZES; do
  write_scripts "$n"
  if [[ " $STORES " == *" sqlite"* ]]; then
    echo "server section: filling SQLite with $n players" >&2
    taskset -c "$CCPU" "$LOADER" --store "sqlite:$W/board-$n.db" --players "$n" >&2
    cp "$W/board-$n.db" "$W/board-$n-normal.db"
  fi
  [[ " $STORES " == *" sqlite-full "* ]] && { start_ours "full$n" "sqlite:$W/board-$n.db" warn; configs+=("full$n:$n:SQLite sync=full"); }
  [[ " $STORES " == *" sqlite-normal "* ]] && { start_ours "normal$n" "sqlite:$W/board-$n-normal.db?sync=normal" warn; configs+=("normal$n:$n:SQLite sync=normal"); }
  if [ -n "$REDIS_PORT" ]; then
    echo "server section: filling Redis with $n players" >&2
    redis-cli -p "$REDIS_PORT" CONFIG SET appendfsync no >/dev/null
    taskset -c "$CCPU" "$LOADER" --store "redis://127.0.0.1:$REDIS_PORT/$db" --players "$n" >&2
    redis-cli -p "$REDIS_PORT" CONFIG SET appendfsync always >/dev/null
    start_ours "redis$n" "redis://127.0.0.1:$REDIS_PORT/$db" warn
    eval "redis${n}_PID=\"\$redis${n}_PID $REDIS_PID\""  # Redis's own CPU counts in these rows
    configs+=("redis$n:$n:Redis appendfsync=always")
    db=$((db + 1))
  fi
done

# The large board: filled once through the store (about two minutes for 10 M players; the fill's
# progress goes to the terminal when there is one) and kept in the build folder, then copied for
# this run. Posts only, at full durability: the figure the board's size changes most.
if [ "$BIG" != 0 ] && [[ " $STORES " == *" sqlite-full "* ]]; then
  write_scripts "$BIG"
  cached="$COMPARE_BUILD/bench-boards/board-$BIG.db"
  # The loader's store leaves the board's snapshot beside it at its clean stop (FILE-board); a board
  # filled before there were snapshots is filled again.
  if [ ! -f "$cached" ] || [ ! -f "$cached-board" ]; then
    echo "server section: filling SQLite with $BIG players (kept in $cached)" >&2
    mkdir -p "$(dirname "$cached")"
    rm -f "$cached.part" "$cached.part-wal" "$cached.part-shm" "$cached.part-board"
    # Its summary line to the log; on a terminal, its progress line there (the loader draws it
    # only when its stderr is a terminal).
    if [ "${COMPARE_TTY:-0}" = 1 ] && [ -w /dev/tty ]; then
      taskset -c "$CCPU" "$LOADER" --store "sqlite:$cached.part" --players "$BIG" >&2 2>/dev/tty
    else
      taskset -c "$CCPU" "$LOADER" --store "sqlite:$cached.part" --players "$BIG" >&2
    fi
    mv "$cached.part" "$cached"
    mv "$cached.part-board" "$cached-board"
  fi
  cp "$cached" "$W/board-$BIG.db"
  cp "$cached-board" "$W/board-$BIG.db-board"
  echo "server section: starting on $BIG players" >&2
  start_ours "full$BIG" "sqlite:$W/board-$BIG.db" warn
  configs+=("full$BIG:$BIG:SQLite sync=full:posts")
fi

printf 'note\ttuned nginx: sendfile on, tcp_nopush on, open_file_cache max=100 inactive=600s, open_file_cache_valid 600s, no access log; the Redis rows count Redis'"'"'s own CPU with the server'"'"'s\n'
printf 'note\tserver and nginx (2 workers) pinned to cores %s, wrk -t4 -c%d on cores %s, %d s per run; ours at --threads 2 --post-rate 0; Redis on core %s\n' \
  "$SCPU" "$CONN" "$CCPU" "$DUR" "$REDIS_CPU"
printf 'note\tstatic files and pages are answered from memory by both; "with a log line" rows: nginx access_log to a file, ours --log-level info to a file; the other rows log nothing per request on either side\n'
printf 'note\tposts and pages are set against nginx serving a static file of the answer'"'"'s size (16 bytes, 15 KB): the cost of an HTTP exchange with nothing behind it\n'

steps_per_round=4
for c in "${configs[@]}"; do [[ $c == *:posts ]] && steps_per_round=$((steps_per_round + 1)) || steps_per_round=$((steps_per_round + 2)); done
[ "$BIG" != 0 ] && [[ " $STORES " == *" sqlite-full "* ]] && steps_per_round=$((steps_per_round + 1))
total=$((COMPARE_ROUNDS * steps_per_round)) step=0
tick() { step=$((step + 1)); printf 'progress\t%d\t%d\n' "$step" "$total"; }
N="http://127.0.0.1:$nginx_PORT" L="http://127.0.0.1:$nginxlog_PORT" T="http://127.0.0.1:$nginxtuned_PORT"
O="http://127.0.0.1:$web_PORT" OL="http://127.0.0.1:$weblog_PORT" O1="http://127.0.0.1:$webone_PORT"
for round in $(seq 1 "$COMPARE_ROUNDS"); do
  pair "static 16-byte file" "$round" nginx "$nginx_PIDS" "$N/small.txt" "$web_PID" "$O/small.txt" "" \
    "tuned nginx" "$nginxtuned_PIDS" "$T/small.txt"; tick
  pair "static 15 KB file" "$round" nginx "$nginx_PIDS" "$N/page.html" "$web_PID" "$O/page.html" "" \
    "tuned nginx" "$nginxtuned_PIDS" "$T/page.html"; tick
  pair "static 15 KB file, with a log line" "$round" nginx "$nginxlog_PIDS" "$L/page.html" "$weblog_PID" "$OL/page.html"; tick
  for side in $(( round % 2 ? 0 : 1 )) $(( round % 2 ? 1 : 0 )); do
    if [ "$side" = 0 ]; then
      PIDS_UNDER_TEST=$webone_PID measure "$O1/small.txt" ""; one_rps=$RPS one_cpu=$CPU
    else
      PIDS_UNDER_TEST=$web_PID measure "$O/small.txt" ""; two_rps=$RPS two_cpu=$CPU
    fi
  done
  row "static 16-byte file, two threads on two cores: requests/s" "req/s" higher "$two_rps" "ours, one thread on one core" "$one_rps"
  row "static 16-byte file, two threads on two cores: CPU per request" "us" lower "$two_cpu" "ours, one thread on one core" "$one_cpu"
  tick
  for c in "${configs[@]}"; do
    IFS=: read -r name n label only <<<"$c"
    eval "pid=\$${name}_PID port=\$${name}_PORT"
    pair "$label, $n players: score post" "$round" "nginx 16-byte file" "$nginx_PIDS" "$N/small.txt" \
      "$pid" "http://127.0.0.1:$port/" "$W/post-$n.lua"; tick
    [ "$only" = posts ] && continue
    pair "$label, $n players: leaderboard page" "$round" "nginx 15 KB file" "$nginx_PIDS" "$N/page.html" \
      "$pid" "http://127.0.0.1:$port/" "$W/page-$n.lua" "tuned nginx 15 KB file" "$nginxtuned_PIDS" "$T/page.html"; tick
  done
done

# The large board's own figures, in rounds after the others: the first ranked page after a start
# on a fresh copy and after a kill -9 under posts, resident bytes a player after posts, posts at
# 256 connections against the disk's own sync rate (velmora-bench-sync in the same folder just
# before), and the p99 of posts paced to about 5,000/s (52 connections, 10 ms pause after each answer).
if [ "$BIG" != 0 ] && [[ " $STORES " == *" sqlite-full "* ]]; then
  kill "$(eval echo "\$full${BIG}_PID")" 2>/dev/null || true
  B="SQLite sync=full, $BIG players"
  cp "$W/post-$BIG.lua" "$W/post-$BIG-paced.lua"
  printf 'delay = function() return 10 end\n' >>"$W/post-$BIG-paced.lua"
  metric() { curl -s "http://127.0.0.1:$1/metrics" | awk -v m="$2" '$1 == m {print $2}'; }
  # Seconds from $1 (date +%s.%N) to the first page that shows the asking player's rank.
  first_page() {
    local since=$1 port=$2 pid=$3
    until curl -s -m 2 "http://127.0.0.1:$port/get/korvex/webviewleaderboard/alltime/1/bench-7" | grep -q 'Your rank <b>'; do
      kill -0 "$pid" 2>/dev/null || { echo "server section: the server on $BIG players ended" >&2; echo 999; return; }
      sleep 0.02
    done
    awk -v a="$since" -v b="$(date +%s.%N)" 'BEGIN { printf "%.2f", b - a }'
  }
  launch_big() {
    BIG_PORT=$1
    BIG_SINCE=$(date +%s.%N)
    taskset -c "$SCPU" "$SERVER" --listen "127.0.0.1:$BIG_PORT" --store "sqlite:$W/big-run.db" --web "$W/web" \
      --threads 2 --log-level warn --post-rate 0 2>>"$W/big.log" &
    BIG_PID=$!
    PIDS+=($BIG_PID)
  }
  printf 'note\tthe large board, in rounds of its own: a fresh copy of the board each round; wrk -t4 on cores %s; 256 connections for the sync share; paced: 52 connections, each pausing 10 ms after an answer; resident memory is VmRSS over the players\n' "$CCPU"
  for round in $(seq 1 "$COMPARE_ROUNDS"); do
    # A start on the board without its snapshot reads the whole table (the first start of a board
    # from before snapshots, or after its snapshot was lost).
    rm -f "$W/big-run.db" "$W/big-run.db-wal" "$W/big-run.db-shm" "$W/big-run.db-board"
    cp "$W/board-$BIG.db" "$W/big-run.db"
    sync
    port=$(free_port)
    launch_big "$port"
    row "$B: first ranked page after a start without the snapshot" "s" lower "$(first_page "$BIG_SINCE" "$port" "$BIG_PID")" "goal" 2
    kill -9 "$BIG_PID"
    wait "$BIG_PID" 2>/dev/null || true
    rm -f "$W/big-run.db" "$W/big-run.db-wal" "$W/big-run.db-shm" "$W/big-run.db-board"
    cp "$W/board-$BIG.db" "$W/big-run.db"
    cp "$W/board-$BIG.db-board" "$W/big-run.db-board"
    sync  # the copies' write-back is not the server's
    port=$(free_port)
    launch_big "$port"
    row "$B: first ranked page after a start" "s" lower "$(first_page "$BIG_SINCE" "$port" "$BIG_PID")" "goal" 2

    disk=$("$COMPARE_BUILD/bench/server/velmora-bench-sync" --dir "$W" --seconds 2 | awk '{print $2}')
    syncs0=$(metric "$port" velmora_store_syncs_total)
    s0=$(date +%s.%N)
    PIDS_UNDER_TEST=$BIG_PID CONN=256 measure "http://127.0.0.1:$port/" "$W/post-$BIG.lua"
    s1=$(date +%s.%N)
    syncs1=$(metric "$port" velmora_store_syncs_total)
    rate=$(awk -v a="$syncs0" -v b="$syncs1" -v t0="$s0" -v t1="$s1" 'BEGIN { printf "%.0f", (b - a) / (t1 - t0) }')
    row "$B: score post, 256 connections: requests/s" "req/s" higher "$RPS" "goal" 30000
    row "$B: score post, 256 connections: p99" "ms" lower "$P99" "goal" 10
    row "$B: score post, 256 connections: log syncs/s" "syncs/s" higher "$rate" "the disk's own syncs" "$disk"
    row "$B: score post, 256 connections: posts a sync" "posts" higher \
      "$(awk -v r="$RPS" -v s="$rate" 'BEGIN { printf "%.1f", (s > 0 ? r / s : 0) }')" \
      "30,000/s at the disk's sync rate" "$(awk -v d="$disk" 'BEGIN { printf "%.1f", 30000 / d }')"
    PIDS_UNDER_TEST=$BIG_PID CONN=52 measure "http://127.0.0.1:$port/" "$W/post-$BIG-paced.lua"
    row "$B: score post, paced: requests/s" "req/s" higher "$RPS" "goal" 5000
    row "$B: score post, paced: p99" "ms" lower "$P99" "goal" 5
    players=$(metric "$port" velmora_players)
    rss=$(awk '/^VmRSS/ {print $2 * 1024}' "/proc/$BIG_PID/status")
    row "$B: resident memory a player after posts" "bytes" lower \
      "$(awk -v r="$rss" -v n="$players" 'BEGIN { printf "%.1f", r / n }')" "goal" 100

    # kill -9 while posts stream in, then a start on what it left.
    taskset -c "$CCPU" wrk -t2 -c64 -d4s -s "$W/post-$BIG.lua" "http://127.0.0.1:$port/" >/dev/null 2>&1 &
    load=$!
    sleep 2
    kill -9 "$BIG_PID"
    wait "$BIG_PID" 2>/dev/null || true
    port=$(free_port)
    launch_big "$port"
    row "$B: first ranked page after a kill -9 under posts" "s" lower "$(first_page "$BIG_SINCE" "$port" "$BIG_PID")" "goal" 2
    wait "$load" 2>/dev/null || true
    kill "$BIG_PID"
    wait "$BIG_PID" 2>/dev/null || true
    tick
  done
fi
