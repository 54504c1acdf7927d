#!/bin/bash
# By hand: a player starts "Play vs Computer" (normal) from the main menu of a
# fresh run directory under Xvfb, in a network namespace of its own, skates
# into its own goal and falls; screenshots show the get-up hint,
# then the skater up again after holding G.
#   bash tests/play/get_up_hint.sh build/run /tmp/get_up_hint
set -u
run_dir=$(cd "$1" && pwd)
out=${2:-/tmp/get_up_hint}
if [ -z "${HINT_STAGE:-}" ]; then
    export HINT_STAGE=namespace
    exec unshare -n "$0" "$@"
fi
if [ "$HINT_STAGE" = namespace ]; then
    ip link set lo up
    export HINT_STAGE=display
    exec xvfb-run -a -s "-screen 0 1280x800x24" "$0" "$@"
fi
mkdir -p "$out"
game_dir=$(mktemp -d /tmp/get_up_hint.XXXXXX)
for item in rinkgame data texture skarvik.bmp; do ln -s "$run_dir/$item" "$game_dir/$item"; done
cd "$game_dir"
LP_NUM_THREADS=0 ./rinkgame >"$out/game.log" 2>&1 &
game=$!
window=""
for i in $(seq 1 120); do
    window=$(xdotool search --name "Skarvik" 2>/dev/null | head -1)
    [ -n "$window" ] && break
    sleep 0.5
done
[ -n "$window" ] || { echo "no window"; kill $game; exit 1; }
sleep 20
xdotool keydown c; sleep 0.3; xdotool keyup c
sleep 1
import -window "$window" "$out/01_level.png"
xdotool keydown n; sleep 0.3; xdotool keyup n
sleep 3
import -window "$window" "$out/02_start.png"
# turned round toward its own goal, away from the face-off, a skater holding
# W crashes into the goal and lies there (headless, one holding W from its
# spawn point on an empty rink crashes into the goal after some 9 s)
xdotool keydown d; sleep 2.9; xdotool keyup d
xdotool keydown w; sleep 40; xdotool keyup w
sleep 2
import -window "$window" "$out/03_down.png"
xdotool keydown g; sleep 6; xdotool keyup g
sleep 1
import -window "$window" "$out/04_up.png"
xdotool keydown Escape; sleep 0.3; xdotool keyup Escape
sleep 1
import -window "$window" "$out/05_menu_keys.png"
kill $game
wait
rm -rf "$game_dir"
echo "screenshots in $out"
