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
bots=${2:-}
out=${3:-}

play_name=client_play
play_shots=numbered
play_stage_tools="xvfb-run xdotool import convert compare"
source "$(dirname "$0")/play_stage.sh" "$0" "$@"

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
changed_from() {  # changed_from IMAGE: the screen now differs from it
    probe
    [ "$(differing_pixels "$1" "$play_dir/probe.png")" != 0 ]
}
# The game samples its keys and the mouse once a frame, and a software
# renderer may take long over one: a key counts only when a frame sampled it
# held, and again released. On screens with a pointer (menu, join, options,
# connecting, the in-game menu) a frame that sampled the input after a moment
# shows the pointer moved a little at that moment; frame_sync waits for it.
nudge=0
frame_sync() {
    probe
    cp "$play_dir/probe.png" "$play_dir/sync.png"
    nudge=$((1 - nudge))
    xdotool mousemove --window "$window" $((1000 + 4 * nudge)) 300
    wait_until 30 changed_from "$play_dir/sync.png" || fail "no frame drawn after the pointer moved"
}
press() {
    xdotool keydown "$1"
    frame_sync
    xdotool keyup "$1"
    frame_sync
}
# On the ice (no pointer): hold a key until the frame that shows its result.
hold_until() {  # hold_until KEY SECONDS CONDITION...
    local key=$1 limit=$2
    shift 2
    xdotool keydown "$key"
    wait_until "$limit" "$@"
    local shown=$?
    xdotool keyup "$key"
    return $shown
}
# Keys on the ice whose result no pixel tells: held for three times the
# longest wait from a key to the frame that shows it, measured on the ice
# with W (see step 2); at least 0.3 s.
frame_gap=0.3
hold_frames() {
    xdotool keydown "$1"
    sleep "$(awk -v g="$frame_gap" 'BEGIN { printf "%.2f", 3 * g }')"
    xdotool keyup "$1"
    sleep "$(awk -v g="$frame_gap" 'BEGIN { printf "%.2f", 3 * g }')"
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
click() {  # the pointer goes to (x, y) or two pixels right of it, whichever moves it
    frame_sync_at "$1" "$2"
    xdotool mousedown 1
    frame_sync_at "$1" "$2"
    xdotool mouseup 1
    frame_sync_at "$1" "$2"
}
# frame_sync with the pointer kept near (x, y): it goes to x and x + 2 in
# turn, so every call moves it (a pointer elsewhere moves in any case).
frame_sync_at() {
    probe
    cp "$play_dir/probe.png" "$play_dir/sync.png"
    nudge=$((1 - nudge))
    xdotool mousemove --window "$window" $(($1 + 2 * nudge)) "$2"
    wait_until 30 changed_from "$play_dir/sync.png" || fail "no frame drawn after the pointer moved"
}
# The in-game menu: "Press E to exit" in white at the centre.
ingame_menu_shown() {
    probe
    local share
    share=$(colour_share "$play_dir/probe.png" 300x24+362+242 '#FFFFFF')
    awk "BEGIN { exit !($share > 0.02) }"
}
# After a first E the menu asks "E again to leave", in yellow above the exit line.
leave_question_shown() {
    probe
    local share
    share=$(colour_share "$play_dir/probe.png" 200x26+412+204 '#FFD933')
    awk "BEGIN { exit !($share > 0.02) }"
}
# From the in-game menu back to the main menu: E, then E again. The game
# samples its keys once a frame, so between the two a frame must see E up
# (the in-game menu has a pointer: frame_sync waits for that frame), or the
# second press reads as the first one still held.
leave_game() {
    hold_until e 30 leave_question_shown || fail "E did not ask before leaving"
    frame_sync
    hold_until e 30 menu_shown || fail "$1"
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
# A screen on black (join, connecting, options). Clear of (1000, 300), where
# frame_sync parks the pointer: its picture would cover the pixel looked at.
black_screen_shown() {
    probe
    [ "$(pixel 100 100)" = "#000000" ] && [ "$(pixel 1000 200)" = "#000000" ]
}
game_running() { kill -0 "$game_pid" 2>/dev/null; }

# 1. A fresh run directory shows the title and the menu.
[ -e "$game_dir/config.txt" ] && fail "the run directory is not fresh"
start_game
xdotool windowfocus "$window" 2>/dev/null
xdotool mousemove --window "$window" 900 600
wait_until 60 menu_shown || fail "the menu did not appear"
shot menu
say "menu shown"

# 2. Practice: first person on the ice, skating, the stick, the puck.
hold_until a 30 game_shown || fail "Practice did not start"
shot practice_first_person
before=$last_shot
share=$(colour_share "$before" 256x256+800+4 '#FF0000')
awk "BEGIN { exit !($share > 0.0005) }" || fail "no own skater marker on the overhead map ($share)"
view_moved() { probe; [ "$(differing_pixels "$before" "$play_dir/probe.png")" -gt "$1" ]; }
t0=$(date +%s.%N)
xdotool keydown w
wait_until 30 view_moved 0
frame_gap=$(awk -v a="$t0" -v b="$(date +%s.%N)" 'BEGIN { g = b - a; if (g < 0.1) g = 0.1; printf "%.2f", g }')
say "a key's result shows on the ice within $frame_gap s"
wait_until 30 view_moved 2000
xdotool keyup w
shot practice_skated_forward
moved=$(differing_pixels "$before" "$last_shot")
awk "BEGIN { exit !($moved > 2000) }" || fail "W did not move the view ($moved pixels)"
before=$last_shot
for i in 1 2 3 4 5 6; do xdotool mousemove_relative -- 40 25; done
wait_until 30 view_moved 200
shot practice_stick_swung
swung=$(differing_pixels "$before" "$last_shot")
awk "BEGIN { exit !($swung > 200) }" || fail "the mouse did not move the stick ($swung pixels)"
hold_frames r
shot practice_puck_fetched
before=$last_shot
side_view_shown() { probe; [ "$(differing_pixels "$before" "$play_dir/probe.png")" -gt 20000 ]; }
xdotool keydown x
wait_until 20 side_view_shown || { xdotool keyup x; fail "X did not show the side view"; }
shot practice_side_view
xdotool keyup x
say "practice played"

# 3. The in-game menu, back to the menu, then a Game: warm-up, Red, F1.
hold_until Escape 20 ingame_menu_shown || fail "Escape did not open the in-game menu"
shot practice_ingame_menu
leave_game "E did not return to the menu"
hold_until g 30 game_shown || fail "Game did not start"
shot game_warmup_team_prompt
hold_frames 1
shot game_joined_red
hold_frames F1
shot game_starting
hold_until Escape 20 ingame_menu_shown || fail "Escape did not open the in-game menu"
leave_game "leaving the Game did not return to the menu"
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
            exec stdbuf -oL "$bots" -a 127.0.0.1 -p 27585 -n 1 -name Bot -t 900 <"$play_dir/bots.in" >"$bot_log" 2>&1) &
        pids+=($!)
        exec 7>"$play_dir/bots.in"
    fi
    hold_until j 30 black_screen_shown || fail "the join screen did not open"
    press Return
    type_text 127.0.0.1
    press Return
    server_listed() { probe; [ "$(pixel 900 60)" != "#000000" ]; }
    wait_until 20 server_listed || { shot join_screen_empty; fail "the server was not listed"; }
    shot join_screen_listed
    click 300 64
    shot join_screen_selected
    xdotool keydown j
    frame_sync
    shot connecting
    xdotool keyup j
    wait_until 30 game_shown || fail "the joined game did not start"
    shot joined_game
    # The chat field (256 x 20 at the lower left) shows every key typed into it.
    chat_field_changed() {
        probe
        convert "$play_dir/probe.png" -crop 256x20+0+456 +repage "$play_dir/field_now.png" 2>/dev/null
        [ "$(differing_pixels "$play_dir/field.png" "$play_dir/field_now.png")" != 0 ]
    }
    type_on_ice() {  # type_on_ice KEY: held until the field shows it, released as long again
        probe
        convert "$play_dir/probe.png" -crop 256x20+0+456 +repage "$play_dir/field.png" 2>/dev/null
        local t0 dt
        t0=$(date +%s.%N)
        xdotool keydown "$1"
        wait_until 60 chat_field_changed || { xdotool keyup "$1"; fail "the chat field did not show $1"; }
        dt=$(awk -v a="$t0" -v b="$(date +%s.%N)" 'BEGIN { printf "%.2f", b - a }')
        sleep "$dt"
        xdotool keyup "$1"
        sleep "$dt"
    }
    type_on_ice Return
    for key in h e l l o space r i n k; do type_on_ice "$key"; done
    type_on_ice Return  # sent: the field empties
    shot joined_chat_sent
    if [ -n "$bots" ] && [ -x "$bots" ]; then
        chat_arrived() { grep -q "text .*hello rink" "$bot_log"; }
        wait_until 10 chat_arrived || fail "the chat line did not reach the bot"
        say "chat reached the bot"
    fi
    hold_until Escape 20 ingame_menu_shown || fail "Escape did not open the in-game menu"
    leave_game "leaving the joined game did not return to the menu"
    say "joined game played"
}
if [ -n "$bots" ] && [ -x "$bots" ]; then
    join_server
else
    say "joining skipped: no bots program given"
fi

# 5. Options: both pages; a port outside 1-65535 is not taken and the page
#    says so; Escape returns; Escape on the menu exits.
hold_until o 30 black_screen_shown || fail "the options screen did not open"
shot options_video
click 336 26
shot options_other
click 60 151
type_text 70000
press Return
# The line under the fields is black but for the word in red.
port_refused() { probe; awk "BEGIN { exit !($(colour_share "$play_dir/probe.png" 380x20+16+238 '#FF6666') > 0.001) }"; }
wait_until 20 port_refused || { shot options_port_refused; fail "no word that port 70000 was not taken"; }
shot options_port_refused
hold_until Escape 30 menu_shown || fail "Escape did not leave the options"
frame_sync  # a frame sees Escape up before it goes down again
xdotool keydown Escape
wait_until 30 eval '! game_running' || fail "Escape on the menu did not exit"
xdotool keyup Escape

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
tr -d '\r' <"$config" | grep -qx 'port=27585' || fail "config.txt: $(grep port= "$config") (70000 was typed)"
say "port 70000 was not taken"
say "screenshots in $out"
say "passed"
