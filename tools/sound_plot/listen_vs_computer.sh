#!/bin/bash
# Listens to a Play vs Computer game: the client runs from a fresh run
# directory under Xvfb, in a network namespace of its own, with SDL's disk
# audio driver writing everything it plays to a file; then the loudness of
# that file is plotted over time with the sounds started marked on it.
#   bash tools/sound_plot/listen_vs_computer.sh build/run docs/sound_vs_computer.png [SECONDS]
# Leaves game.pcm (48 kHz float stereo), sound.trace and game.log in
# /tmp/listen_vs_computer.
set -u
run_dir=$(cd "$1" && pwd)
picture=$(realpath -m "$2")
seconds=${3:-90}
here=$(cd "$(dirname "$0")" && pwd)
if [ -z "${LISTEN_STAGE:-}" ]; then
    export LISTEN_STAGE=namespace
    exec unshare -n "$0" "$@"
fi
if [ "$LISTEN_STAGE" = namespace ]; then
    ip link set lo up
    export LISTEN_STAGE=display
    exec xvfb-run -a -s "-screen 0 1280x800x24" "$0" "$@"
fi
out=/tmp/listen_vs_computer
rm -rf "$out"
mkdir -p "$out"
game_dir=$(mktemp -d /tmp/listen_game.XXXXXX)
for item in rinkgame data texture skarvik.bmp; do ln -s "$run_dir/$item" "$game_dir/$item"; done
cd "$game_dir"
SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$out/game.pcm" LP_NUM_THREADS=0 \
    ./rinkgame --sound-trace "$out/sound.trace" >"$out/game.log" 2>&1 &
game=$!
window=""
for i in $(seq 1 240); do
    window=$(xdotool search --name "Skarvik" 2>/dev/null | head -1)
    [ -n "$window" ] && break
    sleep 0.5
done
[ -n "$window" ] || { echo "no window"; kill $game; exit 1; }
# The main menu's "Play vs Computer" is the C key; the player then watches
# from the first person while the computer players play. A busy machine may
# show the menu late: the key is pressed until the crowd is heard.
for i in $(seq 1 60); do
    xdotool keydown c; sleep 0.3; xdotool keyup c
    sleep 2
    grep -q crowd_bed "$out/sound.trace" && break
done
grep -q crowd_bed "$out/sound.trace" || { echo "the game never started"; kill $game; exit 1; }
end=$((SECONDS + seconds))
while [ $SECONDS -lt $end ]; do
    # knocked over in the rush? crouching gets a skater up
    xdotool keydown Control_L; sleep 2; xdotool keyup Control_L
    sleep 8
done
kill $game
wait
cd /
rm -rf "$game_dir"
# Debian's python has the plotting package (python3-matplotlib).
python=python3
[ -x /usr/bin/python3 ] && python=/usr/bin/python3
cd "$out"
"$python" "$here/loudness_plot.py" "$out/game.pcm" "$out/sound.trace" "$picture"
