#!/usr/bin/env bash
# Resolution and full-screen changes from the options screen, several in a
# row: after each, a windowed game has the chosen size, and a click on the
# main menu's "Options" button, placed by the window's size now, opens the
# options screen (the picture and the mouse follow the window every time).
# Full screen keeps whatever size the display grants. Xvfb with Mesa's
# software GL, xdotool, a network namespace of its own; screenshots of every
# step go to the output directory.
#
#   window_modes_play.sh RUN_DIR [OUTPUT_DIR]
# Exit status 77 means a needed tool is missing (the test is skipped).
out=${2:-}

play_name=window_modes_play
play_shots=numbered
play_stage_tools="xvfb-run xdotool import convert compare xwininfo"
source "$(dirname "$0")/play_stage.sh" "$0" "$@"

window_size() { xwininfo -id "$window" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w "x" h }'; }
# Window pixel of a UI point (1024 x 640), for the window's size now.
to_pixels() {
    local size
    size=$(window_size)
    px=$(($1 * ${size%x*} / 1024))
    py=$(($2 * ${size#*x} / 640))
}
# Colour of the window pixel under a UI point in the last probe, as #RRGGBB.
ui_pixel() {
    to_pixels "$1" "$2"
    convert "$play_dir/probe.png" -crop "1x1+$px+$py" -depth 8 txt:- 2>/dev/null | tail -1 | grep -o '#[0-9A-F]\{6\}' | head -1
}
differs_from() {
    probe
    [ "$(compare -metric AE -fuzz 5% "$1" "$play_dir/probe.png" null: 2>&1 | sed 's/[^0-9.e+].*//')" != 0 ]
}
# The pointer to a window pixel (or 2 px right of it, whichever moves it),
# then the frame that shows it moved: the game sampled the mouse there. A
# window that was just resized or made full screen may miss the motion that
# the X server reported while it was being reconfigured; the pointer is then
# moved again, between the two places, a few times before giving up.
nudge=0
POINTER_TRIES=4
pointer_to() {
    probe
    cp "$play_dir/probe.png" "$play_dir/sync.png"
    local try
    for try in $(seq "$POINTER_TRIES"); do
        nudge=$((1 - nudge))
        xdotool mousemove --window "$window" $(($1 + 2 * nudge)) "$2"
        wait_until 10 differs_from "$play_dir/sync.png" && return 0
        say "no frame showed the pointer at ($1, $2) after 10 s (try $try), moving it again"
    done
    fail "no frame drawn after the pointer moved"
}
# A click on a UI point, placed by the window's size now.
click_ui() {
    to_pixels "$1" "$2"
    pointer_to "$px" "$py"
    xdotool mousedown 1
    pointer_to "$px" "$py"
    xdotool mouseup 1
    pointer_to "$px" "$py"
}
# The main menu: the name field is black, the title picture above it is not.
menu_shown() { probe; [ "$(ui_pixel 700 424)" = "#000000" ] && [ "$(ui_pixel 100 100)" != "#000000" ]; }
# The options screen: black, with the Video page's buttons.
options_shown() { probe; [ "$(ui_pixel 700 424)" = "#000000" ] && [ "$(ui_pixel 500 100)" = "#000000" ]; }
# The box beside "Fullscreen" is filled while the choice is on.
fullscreen_box_filled() { probe; [ "$(ui_pixel 190 74)" = "#FFFFFF" ]; }
fullscreen_box_empty() { ! fullscreen_box_filled; }
window_is() { [ "$(window_size)" = "$1" ]; }

start_game
wait_until 120 menu_shown || fail "the main menu did not show"
shot menu_at_start

# Each change: (full screen 0 or 1, the resolution's row on the options
# screen, the windowed size it gives). Xvfb offers its screen's size and the
# default 1024x640, in that order.
screen=$(xwininfo -root | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w "x" h }')
# A full-screen game changing its resolution is the case that went wrong.
changes=("1 1 -" "1 0 -" "0 1 1024x640" "0 0 $screen" "1 1 -" "0 1 1024x640")
fullscreen=0
for change in "${changes[@]}"; do
    read -r want_full row want_size <<<"$change"
    click_ui 512 499  # Options
    wait_until 30 options_shown || fail "Options did not open the options screen ($change)"
    if [ "$want_full" != "$fullscreen" ]; then
        click_ui 96 74  # Fullscreen
        if [ "$want_full" = 1 ]; then
            wait_until 30 fullscreen_box_filled || fail "the Fullscreen box does not show it on"
        else
            wait_until 30 fullscreen_box_empty || fail "the Fullscreen box does not show it off"
        fi
        fullscreen=$want_full
    fi
    shot "options_full${want_full}_row${row}"
    click_ui 80 $((212 + 16 * row))  # the resolution
    click_ui 576 470                 # Apply
    wait_until 30 menu_shown || fail "Apply did not return to the menu ($change)"
    if [ "$want_size" != - ]; then
        wait_until 10 window_is "$want_size" || fail "window $(window_size), not $want_size ($change)"
    fi
    shot "menu_full${want_full}_$(window_size)"
    say "full screen $want_full, row $row: window $(window_size)"
done
click_ui 512 499
wait_until 30 options_shown || fail "Options did not open the options screen after the last change"
say "all changes passed"
