#!/usr/bin/env bash
# Plays the windowed client for real: a fresh run directory, an Xvfb display
# with Mesa's software GL, keys and mouse from xdotool, all inside a network
# namespace of its own (only loopback exists, so the join screen's queries
# cannot leave the machine). A dedicated server and a bot run on loopback in
# the same namespace. Screenshots of every step go to the output directory.
#
#   client_play.sh RUN_DIR [BOTS_PROGRAM] [OUTPUT_DIR]
#
# RUN_DIR holds rinkgame, rinkserver and the generated assets (build/run).
# Exit status 77 means a needed tool is missing (the test is skipped).
set -u

run_dir=$(cd "$1" && pwd)
bots=${2:-}
out=${3:-$run_dir/client_play}

say() { echo "client_play: $*"; }
fail() { say "FAILED: $*"; exit 1; }

play_stage_tools="xvfb-run xdotool import convert compare"
source "$(dirname "$0")/play_stage.sh" "$0" "$@"

step=0
window=""
shot() {
    step=$((step + 1))
    local file
    file=$(printf '%s/%02d_%s.png' "$out" "$step" "$1")
    import -window "$window" "$file" 2>/dev/null || fail "no screenshot of $1"
    last_shot=$file
}
probe() { import -window "$window" "$play_dir/probe.png" 2>/dev/null; }
# Colour of one pixel of the last probe, as #RRGGBB.
pixel() {
    convert "$play_dir/probe.png" -crop "1x1+$1+$2" -depth 8 txt:- 2>/dev/null |
        tail -1 | grep -o '#[0-9A-F]\{6\}' | head -1
}
# Fraction (0..1) of the region's pixels within 20% of a colour.
colour_share() {
    convert "$1" -crop "$2" +repage -fuzz 20% -fill black +opaque "$3" -fill white -opaque "$3" \
        -colorspace Gray -format '%[fx:mean]' info: 2>/dev/null
}
differing_pixels() {
    compare -metric AE -fuzz 5% "$1" "$2" null: 2>&1 | sed 's/[^0-9.e+].*//'
}
type_text() {
    local text=$1 i c key
    for ((i = 0; i < ${#text}; i++)); do
        c=${text:i:1}
        case "$c" in
            .) key=period ;;
            ' ') key=space ;;
            *) key=$c ;;
        esac
        press "$key"
    done
}
click() {
    xdotool mousemove --window "$window" "$1" "$2"
    sleep 0.15
    xdotool mousedown 1
    sleep 0.3
    xdotool mouseup 1
    sleep 0.1
}
# The main menu: the name field is black, the title picture around it is not.
menu_shown() {
    probe
    [ "$(pixel 760 428)" = "#000000" ] && [ "$(pixel 100 100)" != "#000000" ]
}
# A 3D frame: the menu's name field is gone and the picture is not black.
game_shown() {
    probe
    [ "$(pixel 760 428)" != "#000000" ] && [ "$(pixel 300 500)" != "#000000" ]
}
# A screen on black (join, connecting, options).
black_screen_shown() {
    probe
    [ "$(pixel 100 100)" = "#000000" ] && [ "$(pixel 1000 300)" = "#000000" ]
}
game_running() { kill -0 "$game_pid" 2>/dev/null; }

# 1. A fresh run directory shows the title and the menu.
[ -e "$game_dir/config.txt" ] && fail "the run directory is not fresh"
(cd "$game_dir" && exec ./rinkgame >"$play_dir/game.log" 2>&1) &
game_pid=$!
pids+=("$game_pid")
find_window() { window=$(xdotool search --name "Skarvik" 2>/dev/null | head -1); [ -n "$window" ]; }
wait_until 30 find_window || fail "no game window"
xdotool windowfocus "$window" 2>/dev/null
xdotool mousemove --window "$window" 900 600
wait_until 60 menu_shown || fail "the menu did not appear"
shot menu
say "menu shown"

# 2. Practice: first person on the ice, skating, the stick, the puck.
press a
wait_until 15 game_shown || fail "Practice did not start"
sleep 1.5
shot practice_first_person
before=$last_shot
share=$(colour_share "$before" 256x256+800+4 '#FF0000')
awk "BEGIN { exit !($share > 0.0005) }" || fail "no own skater marker on the overhead map ($share)"
xdotool keydown w
sleep 1.5
xdotool keyup w
sleep 0.3
shot practice_skated_forward
moved=$(differing_pixels "$before" "$last_shot")
awk "BEGIN { exit !($moved > 2000) }" || fail "W did not move the view ($moved pixels)"
before=$last_shot
for i in 1 2 3 4 5 6; do xdotool mousemove_relative -- 40 25; sleep 0.05; done
sleep 0.5
shot practice_stick_swung
swung=$(differing_pixels "$before" "$last_shot")
awk "BEGIN { exit !($swung > 200) }" || fail "the mouse did not move the stick ($swung pixels)"
press r
sleep 1
shot practice_puck_fetched
xdotool keydown x
sleep 0.4
shot practice_side_view
xdotool keyup x
say "practice played"

# 3. The in-game menu, back to the menu, then a Game: warm-up, Red, F1.
press Escape
sleep 0.4
shot practice_ingame_menu
press e
wait_until 15 menu_shown || fail "E did not return to the menu"
press g
wait_until 15 game_shown || fail "Game did not start"
sleep 1
shot game_warmup_team_prompt
press 1
sleep 1.5
shot game_joined_red
press F1
sleep 0.5
shot game_starting
press Escape
press e
wait_until 15 menu_shown || fail "leaving the Game did not return to the menu"
say "hosted game played"

# 4. Join a dedicated server on loopback by its typed address; a bot on it
#    hears the chat line.
join_server() {
    printf 'port=27585\r\nservername=Loopback Rink\r\n' >"$server_dir/config.txt"
    (cd "$server_dir" && exec "$run_dir/rinkserver" >"$play_dir/server.log" 2>&1) &
    pids+=($!)
    bot_log="$play_dir/bots.log"
    if [ -n "$bots" ] && [ -x "$bots" ]; then
        mkfifo "$play_dir/bots.in"
        # Line-buffered output through stdbuf's preloaded library, which a
        # sanitizer build accepts only when told not to insist on coming first.
        (ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0" \
            exec stdbuf -oL "$bots" -a 127.0.0.1 -p 27585 -n 1 -name Bot -t 120 <"$play_dir/bots.in" >"$bot_log" 2>&1) &
        pids+=($!)
        exec 7>"$play_dir/bots.in"
    fi
    press j
    wait_until 15 black_screen_shown || fail "the join screen did not open"
    press Return
    type_text 127.0.0.1
    press Return
    server_listed() { probe; [ "$(pixel 900 60)" != "#000000" ]; }
    wait_until 20 server_listed || { shot join_screen_empty; fail "the server was not listed"; }
    sleep 0.5
    shot join_screen_listed
    click 300 64
    sleep 0.3
    shot join_screen_selected
    press j
    sleep 0.2
    shot connecting
    wait_until 20 game_shown || fail "the joined game did not start"
    sleep 1.5
    shot joined_game
    press Return
    type_text "hello rink"
    press Return
    sleep 1
    shot joined_chat_sent
    if [ -n "$bots" ] && [ -x "$bots" ]; then
        chat_arrived() { grep -q "text .*hello rink" "$bot_log"; }
        wait_until 10 chat_arrived || fail "the chat line did not reach the bot"
        say "chat reached the bot"
    fi
    press Escape
    press e
    wait_until 15 menu_shown || fail "leaving the joined game did not return to the menu"
    say "joined game played"
}
if [ -n "$bots" ] && [ -x "$bots" ]; then
    join_server
else
    say "joining skipped: no bots program given"
fi

# 5. Options: both pages, Escape returns; Escape on the menu exits.
press o
wait_until 10 black_screen_shown || fail "the options screen did not open"
sleep 0.3
shot options_video
click 336 26
sleep 0.5
shot options_other
press Escape
wait_until 10 menu_shown || fail "Escape did not leave the options"
press Escape
wait_until 10 eval '! game_running' || fail "Escape on the menu did not exit"

# A sanitizer build reports memory and undefined-behaviour faults on stderr.
if grep -E "ERROR: AddressSanitizer|runtime error:" "$play_dir/game.log"; then
    fail "the game reported a sanitizer fault"
fi

config="$game_dir/config.txt"
[ -f "$config" ] || fail "no config.txt written"
keys=$(tr -d '\r' <"$config" | sed 's/=.*//' | tr '\n' ' ')
expected="screenwidth screenheight colordepth depthbits stencilbits fullscreen joystick sound port servermaxbytespersecond teammax name servername serverpassword "
[ "$keys" = "$expected" ] || fail "config.txt keys: $keys"
[ "$(grep -c $'\r$' "$config")" = 14 ] || fail "config.txt lines do not end in CR LF"
say "config.txt holds the fourteen keys"
say "screenshots in $out"
say "passed"
