#!/usr/bin/env bash
# The goal replay played for real: rinkgame under Xvfb with Mesa's software
# GL, inside a network namespace of its own. A hosted Game is started with F1
# and five computer players put on Red (in-game menu, R five times) against
# an empty Blue, so a goal comes soon. The game's frame trace says which
# frames show the replay ("MS replay TICK"): the script waits for the first,
# takes screenshots of the replay at normal speed and in slow motion, checks
# that the slow part shows play again from its start, then presses a key and
# checks that the replay stops at once and the game goes on live. A second
# goal is not waited for. Should no goal come in 200 s, a new Game is
# started, up to three. Screenshots go to the output directory.
#
#   goal_replay_play.sh RUN_DIR [OUTPUT_DIR]
#
# Exit status 77 means a needed tool is missing (the test is skipped).
out=${2:-}

play_name=goal_replay_play
play_stage_tools="xvfb-run xdotool import"
source "$(dirname "$0")/play_stage.sh" "$0" "$@"

trace="$play_dir/frames.log"
game_running() { kill -0 "$game_pid" 2>/dev/null; }
count_lines() { awk -v word=" $1 " 'index($0, word) { n++ } END { print n + 0 }' "$trace" 2>/dev/null; }
replay_lines() { count_lines replay; }
replaying() { [ "$(replay_lines)" -gt 0 ]; }
# The tick of play in the newest replay frame.
replay_tick() { grep ' replay ' "$trace" | tail -1 | awk '{ print $3 }'; }
# Frames traced since the script last looked (live frames carry "puck").
frames_now() { count_lines puck; }
frames_past() { [ "$(frames_now)" -gt "$1" ]; }

LP_NUM_THREADS=0 start_game --frame-trace "$trace"
sleep 8
shot 01_menu
press g
wait_until 60 frames_past 20 || { shot 02_no_game; fail "the game did not start"; }
sleep 2
# The in-game menu takes letters a moment after it opens.
press Escape
sleep 2
for i in 1 2 3 4 5; do press r; done
sleep 1
shot 02_menu_five_on_red
press Escape
sleep 1
press F1
sleep 2
shot 03_game
game_running || fail "the game stopped"

# The break, the face-off hold, then Red's attack on an empty goal. Now and
# then the puck sticks behind the goal for minutes (the computer players do
# not always get it out): then a new Game (F5, F1) and another wait, three
# in all.
attempt=1
until wait_until 200 replaying; do
    [ $attempt -lt 3 ] || {
        shot 04_no_goal
        fail "no goal replay in three Games of 200 s each (no goal scored?)"
    }
    say "no goal in 200 s: a new Game"
    press F5
    sleep 2
    press F1
    sleep 2
    attempt=$((attempt + 1))
done
say "a goal: replay frames from tick $(replay_tick)"
first_tick=$(grep ' replay ' "$trace" | head -1 | awk '{ print $3 }')
sleep 1
shot 04_replay_normal_speed
# Slow motion: the replayed tick goes back to where it began, once.
went_back() {
    awk '/ replay / { if (seen && $3 < last - 50) { print "back"; exit } seen = 1; last = $3 }' \
        "$trace" | grep -q back
}
wait_until 30 went_back || fail "the replay did not start again slower"
sleep 1.5
shot 05_replay_slow
# Any key: back to the game.
press m
sleep 0.5
before=$(replay_lines)
frames_before=$(frames_now)
wait_until 60 frames_past $((frames_before + 10)) || fail "no frames after the skip"
after=$(replay_lines)
[ "$after" = "$before" ] || fail "replay frames went on after a key ($before then $after)"
shot 06_after_skip
game_running || fail "the game stopped"
say "passed: $before replay frames, first shown tick $first_tick; screenshots in $out"
