# Helpers of the UDP test scripts: sourced, not run.
#
#   in_own_netns MARKER STATUS MESSAGE SCRIPT ARGS...
#                             runs SCRIPT ARGS again with bash inside a network
#                             namespace of its own, MARKER=1 set there; returns
#                             at once where MARKER is set already. Where no
#                             namespace can be made, prints MESSAGE and exits
#                             with STATUS.
#   wait_udp_bound PORT PID   waits (at most 30 s) until PORT is bound in this
#                             network namespace; fails at once when PID ends first.
udp_bound() { grep -qi ":$(printf '%04X' "$1") " /proc/net/udp; }
wait_udp_bound() {
  local i
  for i in $(seq 1 600); do
    udp_bound "$1" && return 0
    kill -0 "$2" 2>/dev/null || return 1
    sleep 0.05
  done
  return 1
}
in_own_netns() {
  local marker=$1 status=$2 message=$3
  shift 3
  [ -n "${!marker:-}" ] && return 0
  if ! unshare -n true 2>/dev/null; then
    echo "$message"
    exit "$status"
  fi
  exec unshare -n env "$marker=1" bash "$@"
}
