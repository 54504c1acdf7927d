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
# Holds, measured in the server's own ticks (its snapshots carry its tick
# counter) and its processor time, so a busy machine does not fail it: the
# flood does not starve the tick (the server's processor time per tick under
# the flood stays below 5 ms, so a core of its own would keep 100 ticks a
# second; in the instrumented sanitizer build, at most twice its time a tick
# without the flood), every bot keeps getting snapshots under the flood (per
# server tick at least 90% of what it got without, 75% instrumented), the
# server's memory stays flat, the password appears nowhere (server output, what
# players see), no admin after the fifth attempt, and replies to one unverified
# sender stay within the per-address limit. The tick rate against the wall
# clock is printed as a figure.
set -uo pipefail
source "$(dirname "$0")/../udp_ready.sh"
in_own_netns RINK_LOAD_NETNS 77 "cannot make a network namespace (unshare -n); skipped" "$0" "$@"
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
# Ready once its game port is bound.
wait_udp_bound $port "$server_pid" || { echo "FAILED: the server never bound port $port"; exit 1; }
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
"${rt_client[@]}" "$tools/rink_load_client" -p $port -n 16 -t "$seconds" -w 5 -admin "$password" \
  -server-pid "$server_pid" >"$work/load.txt"
rss_load=$(rss)
cpu_1=$(cpu_ticks)
grep '^load ' "$work/load.txt"

# The flood stands for other machines: it must not take the server's share of
# this one's processors.
nice -n 15 "$tools/rink_flood" -p $port -r 30000 -t $((seconds + 7)) -s 512 >"$work/flood.txt" &
flood_pid=$!
"${rt_client[@]}" "$tools/rink_load_client" -p $port -n 16 -t "$seconds" -w 5 -server-pid "$server_pid" \
  >"$work/flooded.txt"
wait $flood_pid
rss_end=$(rss)
cpu_2=$(cpu_ticks)
hz=$(getconf CLK_TCK)
echo "server processor time: $(( (cpu_1 - cpu_0) * 1000 / hz )) ms under load, $(( (cpu_2 - cpu_1) * 1000 / hz )) ms under the flood ($((seconds + 5)) s each)"
grep '^load ' "$work/flooded.txt"
cat "$work/flood.txt"

# Instrumented, unoptimised code needs more than a core for the ticks (16.6 ms
# a tick under load, 19.3 under the flood, measured here): there the limit
# is on the flood's share, at most twice the processor time a tick without it.
# The optimised build holds the absolute budget.
cpu_limit=5
[ $strict = 1 ] || echo "note: the machine is busy and the server has no real-time priority"
for phase in load flooded; do
  rate=$(field "$work/$phase.txt" ticks_per_second)
  least=$(field "$work/$phase.txt" snapshots_min)
  ticks=$(field "$work/$phase.txt" server_ticks)
  cpu=$(field "$work/$phase.txt" server_cpu_ms)
  per_tick=$(awk -v c="$cpu" -v t="$ticks" 'BEGIN { printf "%.3f", (t > 0 ? c / t : 999) }')
  echo "figures $phase: server ticks $rate a second by the wall clock, $ticks ticks counted, ${per_tick} ms of processor time a tick"
  check "$phase: the server ticked ($ticks ticks counted)" at_least "$ticks" $((seconds * 10))
  if [ "$build" = sanitized ] && [ "$phase" = load ]; then
    cpu_limit=$(awk -v t="$per_tick" 'BEGIN { printf "%.3f", 2 * t }')
  else
    check "$phase: ${per_tick} ms of server processor time a tick (at most $cpu_limit)" within "$per_tick" 0 "$cpu_limit"
  fi
  check "$phase: every bot got snapshots (least $least)" at_least "$least" 1
done
per_tick() { awk -v m="$(field "$1" snapshots_mean)" -v t="$(field "$1" server_ticks)" 'BEGIN { printf "%.4f", (t > 0 ? m / t : 0) }'; }
mean_load=$(per_tick "$work/load.txt")
mean_flooded=$(per_tick "$work/flooded.txt")
# In the instrumented build neither the server nor the players keep up with
# the wall clock, and the share varies more (94% measured here): 75% there.
least_share=0.9
[ "$build" = sanitized ] && least_share=0.75
check "snapshots a server tick under the flood $mean_flooded vs $mean_load without (at least $least_share of it)" \
  awk -v a="$mean_flooded" -v b="$mean_load" -v s="$least_share" 'BEGIN { exit !(a >= s * b) }'
growth=$((rss_end - rss_load))
echo "server memory: ${rss_start} kB at start, ${rss_load} kB after load, ${rss_end} kB after the flood"
check "server memory flat under the flood (grew ${growth} kB)" within "$growth" -100000 2048
check "server still running" kill -0 "$server_pid"
check "password not in the server's output" bash -c "! grep -qF -- '$password' '$work/server.out' '$work/server.err'"
check "password not in anything the players saw" bash -c "! grep -qF -- '$password' '$work/load.txt' '$work/flooded.txt'"
check "no admin after the fifth /admin attempt" bash -c "! grep -q 'Load0 admin' '$work/load.txt'"
check "wrong passwords shown to nobody" bash -c "! grep -q 'wrong[0-9]' '$work/load.txt'"
exit $fail
