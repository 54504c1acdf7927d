#!/usr/bin/env bash
# Figures of a joined client's drawn motion from a live run: a dedicated
# server, BOTS headless bots and one rinkgame joined with --connect and
# --frame-trace, under Xvfb with Mesa's software GL, all in a network
# namespace of its own (loopback only; needs unshare, i.e. root, or user
# namespaces). After SECONDS of play two screenshots are taken back to back
# and the game is stopped; the trace gives frames a second, the share of
# frozen frames of moving skaters and the 99th percentile of a frame's step
# against the mean of the surrounding half second; the game's last words give
# the render delay it chose.
#
#   bench/smooth_live.sh RUN_DIR OUT_DIR [BOTS] [SECONDS]
#
# RUN_DIR holds rinkgame, rinkserver, rinkbots and the assets (build/run).
set -u

out=$2
bots=${3:-15}
seconds=${4:-30}

play_name=smooth_live
play_keep_out=1
play_stage_tools="xvfb-run xdotool xwd convert python3"
source "$(dirname "$0")/../tests/play/play_stage.sh" "$0" "$@"

printf 'name=Watcher\r\n' > "$game_dir/config.txt"

(cd "$play_dir/server" && exec "$run_dir/rinkserver" 2>server.log) &
pids+=($!)
sleep 1
"$run_dir/rinkbots" -a 127.0.0.1 -p 27585 -n "$bots" -name Bot -from 127.0.1.1 -t $((seconds + 30)) >"$play_dir/bots.log" 2>&1 &
pids+=($!)
sleep 3
trace="$out/trace_$bots.txt"
(cd "$play_dir/game" && exec ./rinkgame --connect 127.0.0.1 --frame-trace "$trace") 2>"$out/game_$bots.log" &
game=$!
sleep "$seconds"
window=$(xdotool search --name Skarvik 2>/dev/null | head -1)
[ -n "$window" ] || { echo "smooth_live: no game window"; exit 1; }
# xwd grabs the window in a few milliseconds, so the two are a frame or two apart.
xwd -silent -id "$window" -out "$play_dir/a.xwd" 2>/dev/null
xwd -silent -id "$window" -out "$play_dir/b.xwd" 2>/dev/null
convert "xwd:$play_dir/a.xwd" "$out/shot_${bots}_a.png" 2>/dev/null
convert "xwd:$play_dir/b.xwd" "$out/shot_${bots}_b.png" 2>/dev/null
kill -TERM "$game"
wait "$game" 2>/dev/null

python3 - "$trace" "$bots" <<'PY'
import sys, collections
frames = collections.OrderedDict()
for line in open(sys.argv[1]):
    fields = line.split()
    if len(fields) != 5:
        continue  # "MS own sN" names the own skater
    ms, obj, x, y, z = fields
    frames.setdefault(float(ms), {})[obj] = (float(x), float(y), float(z))
times = list(frames)
# Leave out the first ten seconds (joining, skaters spawning).
start = times[0] + 10000.0
times = [t for t in times if t >= start]
seconds = (times[-1] - times[0]) / 1000.0
fps = (len(times) - 1) / seconds
skaters = sorted({o for t in times for o in frames[t] if o.startswith('s')})
moving = frozen = 0
ratios = []
for s in skaters:
    steps = []
    for a, b in zip(times, times[1:]):
        pa, pb = frames[a].get(s), frames[b].get(s)
        steps.append(None if pa is None or pb is None else
                     ((pb[0]-pa[0])**2 + (pb[1]-pa[1])**2 + (pb[2]-pa[2])**2) ** 0.5)
    for i, d in enumerate(steps):
        if d is None:
            continue
        # The surrounding half second: frames within 250 ms either side.
        window = [steps[j] for j in range(len(steps)) if steps[j] is not None and abs(times[j] - times[i]) <= 250.0]
        mean = sum(window) / len(window)
        dt = (times[i + 1] - times[i]) / 1000.0
        if mean < 1.0 * dt:      # slower than 1 m/s: not moving
            continue
        moving += 1
        if d == 0.0:
            frozen += 1
        ratios.append(d / mean)
ratios.sort()
p99 = ratios[int(0.99 * (len(ratios) - 1))] if ratios else 0.0
print("bots %s: %.1f frames a second over %.0f s, %d moving skater frames, frozen %.2f %%, 99th percentile step / mean %.2f"
      % (sys.argv[2], fps, seconds, moving, 100.0 * frozen / max(moving, 1), p99))
PY
cat "$out/game_$bots.log"
