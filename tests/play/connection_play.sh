#!/usr/bin/env bash
# Lost and unanswered connections played for real: `rinkgame --connect` under
# Xvfb with Mesa's software GL, inside a network namespace of its own (only
# loopback exists). A dedicated server on loopback is joined, the in-game
# menu's key list is shown, then the server is killed: the game must say
# "Connection lost" and be back on the join screen, saying why, within 15 s,
# and still be running. Then --connect to a port where nobody answers must
# give up within 20 s, saying so. The times are those of the game's own lines
# on stderr; every screen is waited for by polling the window's pixels, and
# screenshots go to the output directory.
#
#   connection_play.sh RUN_DIR [OUTPUT_DIR]
#
# Exit status 77 means a needed tool is missing (the test is skipped).
out=${2:-}

play_name=connection_play
play_stage_tools="xvfb-run xdotool import convert od"
source "$(dirname "$0")/play_stage.sh" "$0" "$@"

port=27585

# The window as a binary PPM: its pixels are read straight from the file, so
# a probe costs one capture however many pixels are looked at.
probe_header=0
probe_width=0
probe() {
    import -window "$window" -depth 8 "$play_dir/probe.ppm" 2>/dev/null || return 1
    probe_header=$(head -n 3 "$play_dir/probe.ppm" | wc -c)
    probe_width=$(head -n 2 "$play_dir/probe.ppm" | tail -1 | cut -d' ' -f1)
}
# Red, green and blue (0..255) of one pixel of the last probe.
rgb() {
    local offset=$((probe_header + ($2 * probe_width + $1) * 3))
    od -An -tu1 -j "$offset" -N3 "$play_dir/probe.ppm" 2>/dev/null | awk '{ print $1, $2, $3 }'
}
keep_probe() { convert "$play_dir/probe.ppm" "$out/$1.png" 2>/dev/null; }
# A dark red pixel: the band or box of a connection notice.
is_red() {
    local r g b
    read -r r g b <<<"$(rgb "$1" "$2")"
    [ -n "$r" ] && [ "$r" -ge 70 ] && [ "$g" -le 50 ] && [ "$b" -le 50 ]
}
is_black() { [ "$(rgb "$1" "$2")" = "0 0 0" ]; }
game_running() { kill -0 "$game_pid" 2>/dev/null; }
# A 3D frame of the joined game: neither black nor the title picture (its
# pixels are taken once the title shows).
title_a=""
title_b=""
game_shown() {
    probe
    ! is_black 100 100 && ! is_black 300 500 &&
        [ "$(rgb 100 100)" != "$title_a" ] && [ "$(rgb 300 500)" != "$title_b" ]
}
# The in-game menu: its key list darkens the right half of the picture.
key_list_shown() { probe; [ "$(rgb 1000 200)" != "$key_list_before" ]; }
# "Connection lost": a dark red band across the game.
connection_lost_shown() { probe; is_red 8 170 && is_red 1010 220; }
# The title while everything loads (the window is black before it).
title_shown() {
    probe && ! is_black 100 100 || return 1
    title_a=$(rgb 100 100)
    title_b=$(rgb 300 500)
}
# The connecting screen (black, no notice yet).
connecting_shown() { probe; is_black 100 100 && is_black 1000 300 && ! is_red 170 524; }
# The join screen (black) with its red notice box.
join_notice_shown() { probe; is_black 100 100 && is_black 1000 300 && is_red 170 524 && is_red 850 548; }

# Every line the game writes, behind the clock's second when it came.
stamp() { while IFS= read -r line; do printf '%s %s\n' "$(date +%s)" "$line"; done; }
# The second of the game's first line that holds the text.
logged_at() { grep -m1 "$1" "$play_dir/game.log" | cut -d' ' -f1; }
logged() { [ -n "$(logged_at "$1")" ]; }
start_game() {
    (cd "$game_dir" && exec ./rinkgame --connect "127.0.0.1:$1" > >(stamp >>"$play_dir/game.log") 2>&1) &
    game_pid=$!
    pids+=("$game_pid")
    window=""
    wait_until 30 find_window || fail "no game window"
    xdotool windowfocus "$window" 2>/dev/null
}

# 1. --connect joins a running server straight away.
printf 'port=%s\r\nservername=Loopback Rink\r\n' "$port" >"$server_dir/config.txt"
(cd "$server_dir" && exec "$run_dir/rinkserver" >"$play_dir/server.log" 2>&1) &
server_pid=$!
pids+=("$server_pid")
start_game "$port"
wait_until 60 title_shown || fail "no title"
wait_until 90 game_shown || { probe; keep_probe not_joined; fail "--connect did not reach the game"; }
sleep 1
shot joined_game
say "joined with --connect"

# 2. The in-game menu lists the keys.
probe
key_list_before=$(rgb 1000 200)
press Escape
wait_until 15 key_list_shown || { keep_probe no_key_list; fail "the in-game menu's key list did not appear (pixel $(rgb 1000 200), before $key_list_before)"; }
sleep 0.5
shot ingame_menu_keys
press Escape
say "in-game menu shown"

# 3. The server goes away: "Connection lost", then the join screen saying why.
#    The game says on stderr when it gives up, and that line is timed: a
#    busy machine may show a frame, or this script see it, seconds late.
kill -KILL "$server_pid"
killed_at=$(date +%s)
wait_until 60 connection_lost_shown || fail "no \"Connection lost\" after the server went away"
shot connection_lost
say "\"Connection lost\" seen $(($(date +%s) - killed_at)) s after the server went away"
wait_until 60 logged "rinkgame: Connection lost" || fail "the game did not leave the lost game"
left_after=$(($(logged_at "rinkgame: Connection lost") - killed_at))
[ $left_after -le 15 ] || fail "the game left the lost game only after $left_after s"
wait_until 60 join_notice_shown ||
    { probe; keep_probe no_join_screen; fail "the join screen does not say why"; }
shot join_screen_connection_lost
say "back on the join screen $left_after s after the server went away, saying why"
sleep 1
game_running || fail "the game did not keep running"
press Escape   # Back: the main menu
press Escape   # Exit
wait_until 15 eval '! game_running' || fail "the game did not exit from the menu"

# 4. Nobody answers: the connecting screen gives up within 20 s.
: >"$play_dir/game.log"
start_game 28499
wait_until 90 logged "rinkgame: joining 127.0.0.1:28499" || fail "the game did not start joining"
wait_until 10 connecting_shown && shot connecting
wait_until 60 logged "rinkgame: The server did not answer" || fail "the connecting screen did not give up"
gave_up_after=$(($(logged_at "rinkgame: The server did not answer") - $(logged_at "rinkgame: joining")))
[ $gave_up_after -le 20 ] || fail "gave up only after $gave_up_after s"
wait_until 60 join_notice_shown || { probe; keep_probe no_give_up_notice; fail "the join screen does not say why"; }
shot join_screen_no_answer
say "gave up $gave_up_after s after it began to connect, saying why"
game_running || fail "the game did not keep running after giving up"
press Escape
press Escape
wait_until 15 eval '! game_running' || fail "the game did not exit from the menu"

if grep -E "ERROR: AddressSanitizer|runtime error:" "$play_dir/game.log"; then
    fail "the game reported a sanitizer fault"
fi
say "screenshots in $out"
say "passed"
