#!/bin/bash
# Items 1, 2 and 8 of docs/hardening.md against a rinkserver on 127.0.0.1:27711
# with ten computer players.
#   bash bench/hardening/server.sh RINKSERVER PROBE [rinkserver options]
# PROBE is build/bench/rink_hardening_probe.
server=$1; probe=$2; shift 2
dir=$(mktemp -d /tmp/rink_hardening.XXXX)
cd "$dir"
printf 'port=27711\r\nservername=Probe\r\nserverpassword=hunter2\r\n' > config.txt
"$server" --log --bots 10 "$@" > server.log 2>&1 &
pid=$!
"$probe" up 27711 10
sleep 3
"$probe" amplify 27711
"$probe" slots 27711
sleep 13   # the hogs time out
echo "admin tries start at $(date -u +%T)"
"$probe" admin 27711 &
ppid=$!
wait $ppid
kill $pid; wait $pid 2>/dev/null
echo "admin lines:"
grep -n 'admin' server.log | head -5
rm -rf "$dir"
