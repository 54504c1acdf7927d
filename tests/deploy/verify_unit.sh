#!/usr/bin/env bash
# Checks deploy/rinkserver@.service with systemd-analyze verify (skipped, exit
# 77, where the tool is missing). The unit names the installed program
# /usr/local/bin/rinkserver, which verify wants to exist, so a copy that names
# the built one is verified instead; the unit must verify without a word of
# complaint, and must keep the directives an operator relies on.
# Usage: verify_unit.sh UNIT_FILE BUILT_RINKSERVER
set -uo pipefail
unit="$1"
program="$2"
if ! command -v systemd-analyze >/dev/null; then
  echo "systemd-analyze is not installed; skipped"
  exit 77
fi
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
name="$(basename "$unit")"
sed "s|/usr/local/bin/rinkserver|$program|g" "$unit" > "$work/$name"
status=0
for instance in "$name" "${name/@/@27585}"; do
  said="$(cd "$work" && SYSTEMD_LOG_COLOR=0 systemd-analyze verify "./$instance" 2>&1)"
  if [ $? -ne 0 ] || [ -n "$said" ]; then
    echo "systemd-analyze verify $instance:"
    echo "$said"
    status=1
  fi
done
for directive in 'ExecStart=/usr/local/bin/rinkserver --log --port %i' 'WorkingDirectory=/var/lib/rinkserver/%i' \
    'StateDirectory=rinkserver/%i' 'Restart=on-failure' 'KillSignal=SIGTERM' 'User=rinkserver' \
    'NoNewPrivileges=yes' 'ProtectSystem=strict' 'PrivateTmp=yes' 'CapabilityBoundingSet=$' 'WantedBy=multi-user.target'; do
  if ! grep -q "^$directive" "$unit"; then
    echo "missing: $directive"
    status=1
  fi
done
[ $status -eq 0 ] && echo "the unit verifies"
exit $status
