# Sourced by the play scripts (client_play.sh, connection_play.sh, ...) and the
# live benchmarks (bench/*_live.sh) after
# they set play_name and out (empty for RUN_DIR/play_name); the script's first
# argument is the run directory, RUN_DIR, kept whole in run_dir. It defines
# say and fail (their lines begin with play_name), runs the calling script
# again inside a network namespace of its own (only loopback, brought up),
# then once more inside an Xvfb display of its own; in that last run it makes
# a fresh play directory with a server and a game directory (the game's files
# linked from run_dir), starts the pids list that the exit trap stops, and
# defines wait_until, press, hold, find_window, start_game, start_vs_computer,
# shot and probe.
#
#   play_name=NAME; out=${2:-}; play_stage_tools="xvfb-run xdotool ..."
#   source "$(dirname "$0")/play_stage.sh" "$0" "$@"
#
# A missing tool or namespace ends the script with status 77 (skipped).

set -u
play_script=$1
shift
run_dir=$(cd "$1" && pwd) || exit 1
out=${out:-$run_dir/$play_name}

say() { echo "$play_name: $*"; }
fail() {
    say "FAILED: $*"
    exit 1
}

# ---- stage 1: a network namespace of our own --------------------------------
if [ -z "${PLAY_STAGE:-}" ]; then
    for tool in $play_stage_tools unshare ip; do
        command -v "$tool" >/dev/null 2>&1 || { say "skipped: $tool is missing"; exit 77; }
    done
    export PLAY_STAGE=namespace
    if [ "$(id -u)" = 0 ]; then
        unshare -n "$play_script" "$@"
    else
        unshare -rn "$play_script" "$@"
    fi
    status=$?
    [ $status = 99 ] && { say "skipped: no network namespace could be made"; exit 77; }
    exit $status
fi

# ---- stage 2: loopback up, then a display of our own -------------------------
if [ "$PLAY_STAGE" = namespace ]; then
    ip link set lo up || exit 99
    export PLAY_STAGE=display
    exec xvfb-run -a -s "-screen 0 1280x800x24" "$play_script" "$@"
fi

# ---- stage 3: the play directories --------------------------------------------
# out starts empty, or keeps what earlier runs left there with play_keep_out=1.
[ "${play_keep_out:-}" = 1 ] || rm -rf "$out"
mkdir -p "$out"
out=$(cd "$out" && pwd)
play_dir=$(mktemp -d /tmp/play.XXXXXX)
server_dir="$play_dir/server"
game_dir="$play_dir/game"
mkdir -p "$server_dir" "$game_dir"
for item in rinkgame data texture skarvik.bmp; do
    [ -e "$run_dir/$item" ] || fail "$run_dir/$item is missing"
    ln -s "$run_dir/$item" "$game_dir/$item"
done
[ -x "$run_dir/rinkserver" ] || fail "$run_dir/rinkserver is missing"

pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
    wait 2>/dev/null
    cp "$play_dir"/*.log "$out"/ 2>/dev/null
    rm -rf "$play_dir"
}
trap cleanup EXIT

# The game samples its keys once a frame: hold each key for a few frames.
press() {
    xdotool keydown "$1"
    sleep 0.3
    xdotool keyup "$1"
    sleep 0.15
}
# shot NAME: the game's window saved as out/NAME.png, or as out/NN_NAME.png
# numbered in the order taken where play_shots=numbered; last_shot names it.
window=""
shot_count=0
shot() {
    local file="$out/$1.png"
    if [ "${play_shots:-}" = numbered ]; then
        shot_count=$((shot_count + 1))
        file=$(printf '%s/%02d_%s.png' "$out" "$shot_count" "$1")
    fi
    import -window "$window" "$file" 2>/dev/null || fail "no screenshot of $1"
    last_shot=$file
}
# A capture of the window as play_dir/probe.png, for its pixels.
probe() { import -window "$window" "$play_dir/probe.png" 2>/dev/null; }
# hold KEY SECONDS: the key held down that long.
hold() {
    xdotool keydown "$1"
    sleep "$2"
    xdotool keyup "$1"
}
# Sets window to the game's window; false while there is none.
find_window() {
    window=$(xdotool search --name "Skarvik" 2>/dev/null | head -1)
    [ -n "$window" ]
}
# start_game ARGS...: rinkgame from the game directory, its output in
# game.log of the play directory (copied to out at the end), its pid in
# game_pid and in the pids list; then waits up to 120 s for its window.
# LP_NUM_THREADS=0 start_game ... keeps Mesa to one thread.
start_game() {
    (cd "$game_dir" && exec ./rinkgame "$@") >"$play_dir/game.log" 2>&1 &
    game_pid=$!
    pids+=("$game_pid")
    window=""
    wait_until 120 find_window || fail "no game window"
}
# A fresh game's main menu, then Play vs Computer at the normal level, with
# screenshots menu and level on the way.
start_vs_computer() {
    LP_NUM_THREADS=0 start_game
    sleep 20
    shot menu
    hold c 0.3
    sleep 1
    shot level
    hold n 0.3
}
# wait_until SECONDS CONDITION...: polls the condition every 0.2 s.
wait_until() {
    local limit=$1
    shift
    local end=$((SECONDS + limit))
    while [ $SECONDS -lt $end ]; do
        "$@" && return 0
        sleep 0.2
    done
    return 1
}
