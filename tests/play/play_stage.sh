# Sourced by the play scripts (client_play.sh, connection_play.sh) after they
# define say and fail and set run_dir and out. It runs the calling script
# again inside a network namespace of its own (only loopback, brought up),
# then once more inside an Xvfb display of its own; in that last run it makes
# a fresh play directory with a server and a game directory (the game's files
# linked from run_dir), starts the pids list that the exit trap stops, and
# defines wait_until and press.
#
#   play_stage_tools="xvfb-run xdotool ..."; source play_stage.sh "$0" "$@"
#
# A missing tool or namespace ends the script with status 77 (skipped).

play_script=$1
shift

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
rm -rf "$out"
mkdir -p "$out"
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
