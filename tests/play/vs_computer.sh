#!/bin/bash
# By hand: a player starts "Play vs Computer" from the main menu of a fresh
# run directory under Xvfb, in a network namespace of its own, and
# screenshots show the computer players at play.
#   bash tests/play/vs_computer.sh build/run /tmp/vs_computer
out=${2:-/tmp/vs_computer}
play_name=vs_computer
play_stage_tools="xvfb-run xdotool import"
source "$(dirname "$0")/play_stage.sh" "$0" "$@"

start_vs_computer
for s in 15 30 45 60; do
    # knocked over in the rush at the face-off? crouching gets a skater up
    hold Control_L 3
    sleep 7
    shot "play_$s"
    xdotool keydown x
    sleep 1
    shot "side_$s"
    xdotool keyup x
done
hold m 0.3
sleep 2
shot play_nomap
hold Escape 0.3
sleep 2
shot menu_in_game
echo "screenshots in $out"
