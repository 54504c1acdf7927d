#!/usr/bin/env bash
# Load and flood test of the dedicated server, inside a network namespace of its
# own (only loopback exists there).
#
#   load_test.sh SERVER_DIR LOAD_TOOLS_DIR SECONDS [optimised|sanitized]
#
# 1. amplification: 1000 InfoQuery datagrams from one address in one second;
# 2. sixteen bots at full rate chatting 200-character lines, one of them trying
#    "/admin " six times wrong and then right, for SECONDS;
# 3. the same under a flood of 30000 garbage datagrams a second from 512
#    loopback addresses.
# Holds: 100 ticks a second within 1% in 2 and 3 (at least 80 in the sanitizer
# build, whose server is slow code near a full core), every bot keeps getting
# snapshots under the flood (at least 90% of what they got without it), the
# server's memory stays flat, the password appears nowhere (server output, what
# players see), no admin after the fifth attempt, and replies to one unverified
# sender stay within the per-address limit.
set -uo pipefail
if [ -z "${RINK_LOAD_NETNS:-}" ]; then
  if ! unshare -n true 2>/dev/null; then
    echo "cannot make a network namespace (unshare -n); skipped"
    exit 77
  fi
  exec unshare -n env RINK_LOAD_NETNS=1 bash "$0" "$@"
fi
ip link set lo up
server_dir=$1
tools=$2
seconds=$3
build=${4:-optimised}
port=27585
work=$(mktemp -d)
server_pid=""
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
password="rink-$RANDOM$RANDOM-secret"
printf 'port=%d\r\nservername=Load test\r\nserverpassword=%s\r\n' "$port" "$password" >"$work/config.txt"
# The machine is shared (other tests, builds): a server that sleeps 1 ms a
# pass loses ticks whenever the scheduler keeps it waiting 40 ms or more, which
# says nothing about the flood. Where allowed it runs with a real-time
# priority; it uses about a tenth of a processor, so this takes little from the
# others. Without it, a busy machine only asks for 90 ticks a second.
rt=()
rt_client=(nice -n 5)
strict=1
if chrt -f 5 true 2>/dev/null; then
  rt=(chrt -f 5)
  rt_client=(chrt -f 4)  # the players' clock measures the server's ticks
else
  load=$(awk '{print int($1)}' /proc/loadavg)
  [ "$load" -ge "$(nproc)" ] && strict=0
fi
(cd "$work" && exec "${rt[@]}" "$server_dir/rinkserver" >"$work/server.out" 2>"$work/server.err") &
server_pid=$!
sleep 1
rss() { awk '/VmRSS/{print $2}' "/proc/$server_pid/status"; }
cpu_ticks() { awk '{print $14 + $15}' "/proc/$server_pid/stat"; }
fail=0
check() {  # check DESCRIPTION CONDITION...
  local what=$1
  shift
  if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; fail=1; fi
}
field() { grep -o "$2 [-0-9.]*" "$1" | tail -1 | awk '{print $2}'; }
within() { awk -v v="$1" -v lo="$2" -v hi="$3" 'BEGIN { exit !(v >= lo && v <= hi) }'; }
at_least() { awk -v v="$1" -v lo="$2" 'BEGIN { exit !(v >= lo) }'; }

"$tools/rink_flood" -p $port -measure 1000 >"$work/amplification.txt"
cat "$work/amplification.txt"
replies=$(field "$work/amplification.txt" replies)
check "replies to one unverified sender limited (got $replies for 1000 queries)" within "$replies" 1 64

rss_start=$(rss)
cpu_0=$(cpu_ticks)
"${rt_client[@]}" "$tools/rink_load_client" -p $port -n 16 -t "$seconds" -w 5 -admin "$password" >"$work/load.txt"
rss_load=$(rss)
cpu_1=$(cpu_ticks)
grep '^load ' "$work/load.txt"

# The flood stands for other machines: it must not take the server's share of
# this one's processors.
nice -n 15 "$tools/rink_flood" -p $port -r 30000 -t $((seconds + 7)) -s 512 >"$work/flood.txt" &
flood_pid=$!
"${rt_client[@]}" "$tools/rink_load_client" -p $port -n 16 -t "$seconds" -w 5 >"$work/flooded.txt"
wait $flood_pid
rss_end=$(rss)
cpu_2=$(cpu_ticks)
hz=$(getconf CLK_TCK)
echo "server processor time: $(( (cpu_1 - cpu_0) * 1000 / hz )) ms under load, $(( (cpu_2 - cpu_1) * 1000 / hz )) ms under the flood ($((seconds + 5)) s each)"
grep '^load ' "$work/flooded.txt"
cat "$work/flood.txt"

for phase in load flooded; do
  rate=$(field "$work/$phase.txt" ticks_per_second)
  least=$(field "$work/$phase.txt" snapshots_min)
  if [ "$build" = sanitized ]; then
    # Instrumented, unoptimised code spends most of a core on each tick (85% of
    # one here), so slow ticks cost the clock resynchronisations: the tick rate
    # is held to 100 within 1% in the optimised build only; here it only has to
    # show that the flood does not starve the tick.
    check "$phase: server ticks $rate a second (at least 80 in the sanitizer build)" within "$rate" 80 101
  elif [ $strict = 1 ]; then
    check "$phase: server ticks $rate a second (100 within 1%)" within "$rate" 99 101
  else
    echo "note: the machine is busy and the server has no real-time priority"
    check "$phase: server ticks $rate a second (at least 90 on a busy machine)" within "$rate" 90 101
  fi
  check "$phase: every bot got snapshots (least $least)" at_least "$least" 1
done
mean_load=$(field "$work/load.txt" snapshots_mean)
mean_flooded=$(field "$work/flooded.txt" snapshots_mean)
check "snapshots under the flood $mean_flooded vs $mean_load without (at least 90%)" \
  awk -v a="$mean_flooded" -v b="$mean_load" 'BEGIN { exit !(a >= 0.9 * b) }'
growth=$((rss_end - rss_load))
echo "server memory: ${rss_start} kB at start, ${rss_load} kB after load, ${rss_end} kB after the flood"
check "server memory flat under the flood (grew ${growth} kB)" within "$growth" -100000 2048
check "server still running" kill -0 "$server_pid"
check "password not in the server's output" bash -c "! grep -qF -- '$password' '$work/server.out' '$work/server.err'"
check "password not in anything the players saw" bash -c "! grep -qF -- '$password' '$work/load.txt' '$work/flooded.txt'"
check "no admin after the fifth /admin attempt" bash -c "! grep -q 'Load0 admin' '$work/load.txt'"
check "wrong passwords shown to nobody" bash -c "! grep -q 'wrong[0-9]' '$work/load.txt'"
exit $fail
