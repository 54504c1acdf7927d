#!/usr/bin/env bash
# Key to screen on a joined client, live: a dedicated server, BOTS headless
# bots, and one rinkgame joined through a relay that delays every datagram
# by half of RTT_MS each way, under Xvfb with Mesa's software GL, all in a
# network namespace of its own (loopback only; needs unshare, i.e. root, or
# user namespaces). Nine bots skate and the rest watch. The game joins Red
# (key 1) or else Blue (key 2), then the crouch key (left
# Ctrl) goes down six times; the frame trace (--frame-trace, which names the
# own skater) gives, for each press, the time from the key to the first drawn
# frame with the own waist 3 cm lower. Prints the median of the six.
#
#   bench/prediction_live.sh RUN_DIR OUT_DIR RTT_MS [BOTS] [on|off|hosted]
#
# RUN_DIR holds rinkgame, rinkserver, rinkbots and the assets (build/run);
# "off" runs the game with --no-prediction; "hosted" runs a hosted Practice
# instead of joining (the server and bots still run beside it, for the same load).
set -u

out=$2
rtt=$3
bots=${4:-15}
mode=${5:-on}

play_name=prediction_live
play_keep_out=1
play_stage_tools="xvfb-run xdotool python3"
source "$(dirname "$0")/../tests/play/play_stage.sh" "$0" "$@"

server_port=27585
relay_port=27600
printf 'name=Predictor\r\n' > "$game_dir/config.txt"

# The relay: the game talks to relay_port; each datagram goes on after half
# the round trip, to the server from the game and back to the game from the server.
python3 - "$relay_port" "$server_port" "$rtt" <<'PY' &
import heapq, select, socket, sys, time
relay_port, server_port, rtt = int(sys.argv[1]), int(sys.argv[2]), float(sys.argv[3])
delay = rtt / 2000.0
front = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); front.bind(("127.0.0.1", relay_port))
back = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); back.bind(("127.0.0.1", 0))
game = None
queue = []
order = 0
while True:
    wait = max(0.0, queue[0][0] - time.monotonic()) if queue else 1.0
    ready, _, _ = select.select([front, back], [], [], wait)
    now = time.monotonic()
    for s in ready:
        data, sender = s.recvfrom(65536)
        if s is front:
            game = sender
            heapq.heappush(queue, (now + delay, order, back, ("127.0.0.1", server_port), data))
        elif game is not None:
            heapq.heappush(queue, (now + delay, order, front, game, data))
        order += 1
    while queue and queue[0][0] <= time.monotonic():
        _, _, s, to, data = heapq.heappop(queue)
        s.sendto(data, to)
PY
pids+=($!)
(cd "$play_dir/server" && exec "$run_dir/rinkserver" 2>server.log) &
pids+=($!)
sleep 1
if [ "$bots" -gt 0 ]; then
    # Nine skate (a place stays free on one team), the rest watch.
    skating=$((bots > 9 ? 9 : bots))
    "$run_dir/rinkbots" -a 127.0.0.1 -p $server_port -n "$skating" -name Bot -t 120 >"$play_dir/bots.log" 2>&1 &
    pids+=($!)
    if [ "$bots" -gt 9 ]; then
        "$run_dir/rinkbots" -a 127.0.0.1 -p $server_port -n $((bots - 9)) -watch 1 -name Onlooker -t 120 \
            >"$play_dir/onlookers.log" 2>&1 &
    fi
    pids+=($!)
fi
sleep 3
trace="$out/trace_${rtt}_${mode}.txt"
extra=()
[ "$mode" = off ] && extra=(--no-prediction)
# "hosted": the game hosts Practice itself (key A on the menu), the figure
# the joined game is compared with.
[ "$mode" != hosted ] && extra+=(--connect 127.0.0.1:$relay_port)
(cd "$play_dir/game" && exec ./rinkgame --frame-trace "$trace" "${extra[@]}") \
    2>"$out/game_${rtt}_${mode}.log" &
game=$!
pids+=($game)
sleep 8
window=$(xdotool search --name Skarvik 2>/dev/null | head -1)
[ -n "$window" ] || { echo "prediction_live: no game window"; exit 1; }
xdotool windowfocus "$window" 2>/dev/null
if [ "$mode" = hosted ]; then
    xdotool keydown a; sleep 0.3; xdotool keyup a
    sleep 5
fi
# Red, or Blue when Red is full.
xdotool keydown 1; sleep 0.3; xdotool keyup 1
sleep 0.5
xdotool keydown 2; sleep 0.3; xdotool keyup 2
sleep 5
# Each press: the trace's clock of the frame written just before the key, and
# the wall clock around the key, so the key's time is known on the trace's clock.
presses="$out/presses_${rtt}_${mode}.txt"
: > "$presses"
for i in 1 2 3 4 5 6; do
    # Just after a frame was written, so the key is within a few ms of it.
    seen=$(tail -n 1 "$trace" | cut -d' ' -f1)
    last=$seen
    while [ "$last" = "$seen" ]; do last=$(tail -n 1 "$trace" | cut -d' ' -f1); done
    before=$(date +%s%N)
    xdotool keydown Control_L
    after=$(date +%s%N)
    echo "$last $before $after" >> "$presses"
    sleep 0.7
    xdotool keyup Control_L
    sleep 1.0
done
kill -TERM "$game"
wait "$game" 2>/dev/null

python3 - "$trace" "$presses" "$rtt" "$mode" <<'PY'
import sys
frames = []  # (ms, {object: (x, y, z)}, own)
own = None
current = None
for line in open(sys.argv[1]):
    f = line.split()
    ms = float(f[0])
    if len(f) == 3 and f[1] == "own":
        own = f[2]
        continue
    if len(f) != 5:
        continue
    if current is None or current[0] != ms:
        current = (ms, {}, own)
        frames.append(current)
    current[1][f[1]] = (float(f[2]), float(f[3]), float(f[4]))
responses = []
wall_offset = None
for line in open(sys.argv[2]):
    last, before, after = line.split()
    last, before, after = float(last), int(before) / 1e6, int(after) / 1e6
    # The last frame written was drawn at most a frame before `before`.
    key = last + (after - before) / 2
    waists = [(ms, objs[o][1]) for ms, objs, o in frames if o is not None and o in objs]
    base = [y for ms, y in waists if ms <= key]
    if not base:
        continue
    y0 = base[-1]
    hit = [ms for ms, y in waists if ms > key and y <= y0 - 0.03]
    if hit:
        responses.append(hit[0] - key)
responses.sort()
median = responses[len(responses) // 2] if responses else float("nan")
print("round trip %s ms, prediction %s: key to screen %.0f ms (median of %d: %s)"
      % (sys.argv[3], sys.argv[4], median, len(responses), " ".join("%.0f" % r for r in responses)))
PY
