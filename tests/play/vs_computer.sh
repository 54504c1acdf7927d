#!/bin/bash
# By hand: a player starts "Play vs Computer" from the main menu of a fresh
# run directory under Xvfb, in a network namespace of its own, and
# screenshots show the computer players at play.
#   bash tests/play/vs_computer.sh build/run /tmp/vs_computer
set -u
run_dir=$(cd "$1" && pwd)
out=${2:-/tmp/vs_computer}
if [ -z "${VS_STAGE:-}" ]; then
    export VS_STAGE=namespace
    exec unshare -n "$0" "$@"
fi
if [ "$VS_STAGE" = namespace ]; then
    ip link set lo up
    export VS_STAGE=display
    exec xvfb-run -a -s "-screen 0 1280x800x24" "$0" "$@"
fi
mkdir -p "$out"
game_dir=$(mktemp -d /tmp/vs_computer.XXXXXX)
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
sleep 8
import -window "$window" "$out/01_menu.png"
xdotool keydown c; sleep 0.3; xdotool keyup c
sleep 1
import -window "$window" "$out/02_level.png"
xdotool keydown n; sleep 0.3; xdotool keyup n
for s in 15 30 45 60; do
    # knocked over in the rush at the face-off? crouching gets a skater up
    xdotool keydown Control_L; sleep 3; xdotool keyup Control_L
    sleep 7
    import -window "$window" "$out/play_$s.png"
    xdotool keydown x; sleep 1
    import -window "$window" "$out/side_$s.png"
    xdotool keyup x
done
xdotool keydown m; sleep 0.3; xdotool keyup m
sleep 2
import -window "$window" "$out/play_nomap.png"
xdotool keydown Escape; sleep 0.3; xdotool keyup Escape
sleep 2
import -window "$window" "$out/menu_in_game.png"
kill $game
wait
rm -rf "$game_dir"
echo "screenshots in $out"
