#!/bin/bash
# Item 9 of docs/hardening.md: how long rinkserver takes to answer on its game
# port when the master list's web endpoint (127.0.0.1:27712) accepts and never
# answers.
#   bash bench/hardening/lookup.sh RINKSERVER PROBE
server=$1; probe=$2
dir=$(mktemp -d /tmp/rink_hardening.XXXX); cd "$dir"
python3 -c '
import socket, time
s = socket.socket(); s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(("127.0.0.1", 27712)); s.listen(4)
held = []
t = time.time()
s.settimeout(1)
while time.time() - t < 45:
    try:
        c, _ = s.accept(); held.append(c)
    except OSError:
        pass
' &
lpid=$!
for i in $(seq 50); do python3 -c "import socket; socket.create_connection((\"127.0.0.1\", 27712)).close()" 2>/dev/null && break; sleep 0.1; done
printf '127.0.0.1:27712\n' > master.txt
printf 'port=27713\r\n' > config.txt
"$server" > server.log 2>&1 &
pid=$!
"$probe" up 27713 40
kill $pid $lpid; wait 2>/dev/null
rm -rf "$dir"
