#!/usr/bin/env bash
# Network-fault test of a dedicated server and its players, inside a network
# namespace of its own (only loopback exists there).
#
#   fault_test.sh PROFILE SERVER_DIR FAULT_TOOLS_DIR SECONDS
#
# Four players reach the server through rink_fault_relay (delay, jitter,
# reordering) on 127.0.0.1:27600; nftables drops and duplicates what passes
# between the players and the relay; an onlooker talks to the server directly.
# Profiles:
#   clean   no faults
#   lossy   5% loss and 5% duplicates each way, 50 +- 20 ms, 2% reordered
#   heavy   20% loss and 10% duplicates each way, 100 +- 50 ms
#   outage  all traffic dropped for 1.5 s in the second match
#   silent  one player stops sending after 5 s; the others carry on
# rink_fault_players checks what must hold (see its header); this script adds
# that the faults were really made (nftables counters, the relay's figures).
# It needs root (unshare -n, nft) and fails, saying so, without it.
set -uo pipefail
source "$(dirname "$0")/../udp_ready.sh"
in_own_netns RINK_FAULTS_NETNS 1 "FAILED: cannot make a network namespace (unshare -n needs root); the fault tests cannot run" "$0" "$@"
profile=$1
server_dir=$2
tools=$3
seconds=$4
ip link set lo up
if ! nft list ruleset >/dev/null 2>&1; then
  echo "FAILED: nft does not work here (package nftables, root); the fault tests cannot run"
  exit 1
fi

loss=0 dup=0 delay=0 jitter=0 reorder=0 outage=0 silent=()
case $profile in
  clean) ;;
  lossy) loss=5 dup=5 delay=50 jitter=20 reorder=2 ;;
  heavy) loss=20 dup=10 delay=100 jitter=50 ;;
  outage) outage=1 ;;
  silent) silent=(-silent 3 -silent-at 5) ;;
  *) echo "FAILED: unknown profile $profile"; exit 1 ;;
esac
echo "profile $profile: ${seconds} s, loss ${loss}%, duplicates ${dup}%, delay ${delay} +- ${jitter} ms, reordered ${reorder}%, outage ${outage}, ${silent[*]:-nobody silent}"

port=27585
relay_port=27600
work=$(mktemp -d)
server_pid=""
relay_pid=""
outage_pid=""
cleanup() {
  for pid in $outage_pid $relay_pid $server_pid; do
    kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  done
  rm -rf "$work"
}
trap cleanup EXIT
password="rink-$RANDOM$RANDOM-faults"
printf 'port=%d\r\nservername=Fault test\r\nserverpassword=%s\r\n' "$port" "$password" >"$work/config.txt"

# Real-time priorities where allowed (as in the load test): the machine is
# shared, and a server kept waiting loses ticks, which says nothing about the
# network.
rt=() rt_relay=() rt_players=()
if chrt -f 5 true 2>/dev/null; then
  rt=(chrt -f 5)
  rt_relay=(chrt -f 5)
  rt_players=(chrt -f 4)
fi

# Loss and duplicates between the players and the relay, both ways. Copies are
# made on the way out (never copied again), drops on the way in, so a sender
# never learns of a drop; the outage chain drops every datagram while it has a
# rule.
nft -f - <<EOF || { echo "FAILED: the nftables rules were refused"; exit 1; }
table ip faults {
  chain outage { }
  chain out {
    type filter hook output priority 0; policy accept;
    udp dport $relay_port counter
    udp sport $relay_port counter
    udp dport $relay_port numgen random mod 100 < $dup counter dup to 127.0.0.1 device "lo"
    udp sport $relay_port numgen random mod 100 < $dup counter dup to 127.0.0.1 device "lo"
  }
  chain in {
    type filter hook input priority 0; policy accept;
    jump outage
    udp dport $relay_port counter
    udp sport $relay_port counter
    udp dport $relay_port numgen random mod 100 < $loss counter drop
    udp sport $relay_port numgen random mod 100 < $loss counter drop
  }
}
EOF

# Every player reaches the server through the relay's sockets on 127.0.0.1:
# no cap of players per address.
(cd "$work" && exec "${rt[@]}" "$server_dir/rinkserver" --clients-per-address 0 >"$work/server.out" 2>"$work/server.err") &
server_pid=$!
"${rt_relay[@]}" "$tools/rink_fault_relay" -listen $relay_port -server $port -delay $delay -jitter $jitter \
  -reorder $reorder -seed 27 -t $((seconds + 3)) >"$work/relay.txt" &
relay_pid=$!
wait_udp_bound $port "$server_pid" || { echo "FAILED: the server never bound port $port"; exit 1; }
wait_udp_bound $relay_port "$relay_pid" || { echo "FAILED: the relay never bound port $relay_port"; exit 1; }
if [ $outage = 1 ]; then
  (
    sleep "$(awk -v s="$seconds" 'BEGIN { printf "%.1f", s * 0.7 }')"
    nft add rule ip faults outage meta l4proto udp drop
    echo "outage from $(date +%s.%N)"
    sleep 1.5
    nft flush chain ip faults outage
    echo "outage to $(date +%s.%N)"
  ) >"$work/outage.txt" 2>&1 &
  outage_pid=$!
fi
"${rt_players[@]}" "$tools/rink_fault_players" -p $relay_port -sp $port -n 4 -t "$seconds" -admin "$password" \
  "${silent[@]}" >"$work/players.txt" 2>&1
status=$?
wait $relay_pid
relay_pid=""
[ -n "$outage_pid" ] && { wait $outage_pid; outage_pid=""; cat "$work/outage.txt"; }

grep -E '^(report|figures|ok|FAILED|fault players)' "$work/players.txt"
grep -i -E 'runtime error|AddressSanitizer' "$work/players.txt" && status=1
cat "$work/relay.txt"

fail=0
[ $status = 0 ] || fail=1
check() {  # check DESCRIPTION CONDITION...
  local what=$1
  shift
  if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; fail=1; fi
}
within() { awk -v v="$1" -v lo="$2" -v hi="$3" 'BEGIN { exit !(v >= lo && v <= hi) }'; }

# The nftables counters, in rule order: out (to relay, from relay, copies to,
# copies from), in (to relay, from relay, drops to, drops from).
mapfile -t counts < <(nft list table ip faults | grep -o 'packets [0-9]*' | awk '{print $2}')
if [ "${#counts[@]}" -ge 8 ]; then
  sent=$((counts[0] + counts[1]))
  copies=$((counts[2] + counts[3]))
  arrived=$((counts[4] + counts[5]))
  dropped=$((counts[6] + counts[7]))
  dup_pct=$(awk -v c="$copies" -v s="$sent" 'BEGIN { printf "%.2f", s ? 100 * c / s : 0 }')
  loss_pct=$(awk -v d="$dropped" -v a="$arrived" 'BEGIN { printf "%.2f", a ? 100 * d / a : 0 }')
  echo "figures network sent $sent copies $copies ($dup_pct%) arrived $arrived dropped $dropped ($loss_pct%)"
  check "datagrams passed the fault rules ($sent)" within "$sent" 1000 100000000
  check "duplicates made: $dup_pct% (asked $dup%)" within "$dup_pct" "$(awk -v d=$dup 'BEGIN{print d*0.6}')" "$(awk -v d=$dup 'BEGIN{print d*1.4+0.01}')"
  check "datagrams dropped: $loss_pct% (asked $loss%)" within "$loss_pct" "$(awk -v d=$loss 'BEGIN{print d*0.6}')" "$(awk -v d=$loss 'BEGIN{print d*1.4+0.01}')"
else
  check "nftables counters readable" false
fi
if [ "$reorder" != 0 ]; then
  reordered=$(grep -o 'reordered [0-9]*' "$work/relay.txt" | awk '{print $2}')
  check "the relay reordered datagrams (${reordered:-0})" within "${reordered:-0}" 1 100000000
fi
if [ "$delay" != 0 ]; then
  # What was drawn is held to the profile; what was really held only from
  # below, since a busy machine makes the relay late, never early.
  mean=$(grep -o 'delay_mean_ms [0-9.]*' "$work/relay.txt" | awk '{print $2}')
  drawn=$(grep -o 'drawn_mean_ms [0-9.]*' "$work/relay.txt" | awk '{print $2}')
  check "the relay drew delays of ${drawn:-0} ms on average (asked $delay)" within "${drawn:-0}" "$((delay * 9 / 10))" "$((delay * 11 / 10))"
  check "the relay held datagrams ${mean:-0} ms on average (at least $((delay * 9 / 10)))" within "${mean:-0}" "$((delay * 9 / 10))" 1000000
fi
check "server still running" kill -0 "$server_pid"
if [ -s "$work/server.err" ]; then
  echo "server errors:"
  cat "$work/server.err"
  grep -q -i -E 'runtime error|AddressSanitizer' "$work/server.err" && fail=1
fi
if [ $fail != 0 ]; then
  echo "--- last lines of the players' output"
  tail -40 "$work/players.txt"
fi
exit $fail
