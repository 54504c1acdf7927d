#!/bin/sh
# The client started from a folder without the game: beside its files it moves
# to them; with no files anywhere it names the folders it looked in and exits
# 1. Either way no config.txt lands in a folder that holds no game.
#
#   game_folder_start.sh RINKGAME
# The window system's dummy driver and no display: nothing is shown, and the
# message box that a desktop would show fails quietly.
set -u
game=$1
scratch=$(mktemp -d /tmp/rink_game_folder.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/elsewhere" "$scratch/lonely"
cp "$game" "$scratch/lonely/rinkgame"
status=0
fail() { echo "FAILED: $*"; status=1; }
run() {  # run PROGRAM: from the empty folder, stderr to err.txt, the exit status echoed
    (cd "$scratch/elsewhere" && env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=dummy "$1" 2>"$scratch/err.txt")
    echo $?
}

# Beside its files: it goes there and gets as far as the window.
code=$(run "$game")
cat "$scratch/err.txt"
grep -q "using the game's files in $(dirname "$game")" "$scratch/err.txt" || fail "did not move to its folder"
grep -q "cannot open the window" "$scratch/err.txt" || fail "did not reach the window"
[ "$code" = 1 ] || fail "exit status $code with the dummy driver"

# Files nowhere: both folders named, status 1.
code=$(run "$scratch/lonely/rinkgame")
cat "$scratch/err.txt"
[ "$code" = 1 ] || fail "exit status $code without the game's files"
grep -q "not found" "$scratch/err.txt" || fail "no word on stderr"
grep -q "^  $scratch/elsewhere\$" "$scratch/err.txt" || fail "the current folder is not named"
grep -q "^  $scratch/lonely/\$" "$scratch/err.txt" || fail "the program's folder is not named"
grep -q "cannot open the window" "$scratch/err.txt" && fail "went on to open a window"

for folder in elsewhere lonely; do
    [ -e "$scratch/$folder/config.txt" ] && fail "config.txt written into $folder"
done
[ $status = 0 ] && echo "game folder: all passed"
exit $status
