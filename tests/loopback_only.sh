#!/usr/bin/env bash
# Runs a test program under strace and fails when any datagram or connection
# went to an address outside 127.0.0.0/8.
# Usage: loopback_only.sh PROGRAM [ARGS...]
set -uo pipefail
if ! command -v strace >/dev/null; then
  echo "strace is not installed; skipped"
  exit 77
fi
trace="$(mktemp)"
trap 'rm -f "$trace"' EXIT
# LeakSanitizer cannot run under a tracer; the same tests check leaks untraced.
ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
  strace -f -qq -e trace=sendto,sendmsg,connect -o "$trace" "$@" >/dev/null 2>&1
status=$?
if ! grep -q 'inet_addr("127\.' "$trace"; then
  echo "the trace shows no traffic at all; is strace working here?"
  exit 1
fi
outside="$(grep -o 'inet_addr("[0-9.]*")\|inet_pton(AF_INET6, "[^"]*"' "$trace" | grep -v '"127\.' | grep -v '"::1"' | sort | uniq -c)"
if [ -n "$outside" ]; then
  echo "traffic beyond loopback:"
  echo "$outside"
  exit 1
fi
echo "every destination was on loopback ($(grep -c 'inet_addr' "$trace") calls traced; program exit $status)"
exit $status
