#!/bin/bash
# By hand: a player starts "Play vs Computer" (normal) from the main menu of a
# fresh run directory under Xvfb, in a network namespace of its own, skates
# into its own goal and falls; screenshots show the get-up hint,
# then the skater up again after holding G.
#   bash tests/play/get_up_hint.sh build/run /tmp/get_up_hint
out=${2:-/tmp/get_up_hint}
play_name=get_up_hint
play_shots=numbered
play_stage_tools="xvfb-run xdotool import"
source "$(dirname "$0")/play_stage.sh" "$0" "$@"

start_vs_computer
sleep 3
shot start
# turned round toward its own goal, away from the face-off, a skater holding
# W crashes into the goal and lies there (headless, one holding W from its
# spawn point on an empty rink crashes into the goal after some 9 s)
hold d 2.9
hold w 40
sleep 2
shot down
hold g 6
sleep 1
shot up
hold Escape 0.3
sleep 1
shot menu_keys
echo "screenshots in $out"
