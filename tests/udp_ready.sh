# Readiness of a UDP program for the test scripts: sourced, not run.
#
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
