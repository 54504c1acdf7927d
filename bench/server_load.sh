#!/bin/bash
# Dedicated server under load from headless bots, inside a network namespace of
# its own (only loopback exists there): the server's CPU use and memory.
#
#   bench/server_load.sh RUN_DIR steady SECONDS [BOTS]   # BOTS (16) stay the whole run
#   bench/server_load.sh RUN_DIR churn  SECONDS          # 8 bots join every 20 s and
#                                                        # leave 30 s later
# RUN_DIR holds rinkserver and rinkbots (build/run). Prints the server's CPU time
# as a share of one core and its resident memory every 10 s.
set -u
if [ -z "${RINK_LOAD_IN_NAMESPACE:-}" ]; then
    exec unshare -n env RINK_LOAD_IN_NAMESPACE=1 bash "$0" "$@"
fi
ip link set lo up
run=$(cd "$1" && pwd)
mode=$2
seconds=$3
bots=${4:-16}
scratch=$(mktemp -d /tmp/rink_load.XXXXXX)
trap 'kill $server $(jobs -p) 2>/dev/null; wait 2>/dev/null; rm -rf "$scratch"' EXIT
cd "$scratch"
printf 'port=27585\nservername=load\n' > config.txt
echo 127.0.0.1:9 > master.txt   # nothing listens there: the web exchange gives up at once
"$run/rinkserver" > server.log 2>&1 &
server=$!
sleep 2
tick=$(getconf CLK_TCK)
cpu() { awk '{print $14 + $15}' "/proc/$server/stat"; }
rss() { awk '/VmRSS/ {print $2}' "/proc/$server/status"; }
if [ "$mode" = steady ]; then
    "$run/rinkbots" -a 127.0.0.1 -p 27585 -n "$bots" -name Bot -from 127.0.1.1 -t $((seconds + 10)) > bots.log 2>&1 &
    sleep 5
fi
start_cpu=$(cpu)
start_time=$(date +%s.%N)
for ((t = 0; t < seconds; t += 10)); do
    if [ "$mode" = churn ] && [ $((t % 20)) -eq 0 ]; then
        wave=$((t / 20 % 8))
        "$run/rinkbots" -a 127.0.0.1 -p 27585 -n 8 -name "W$wave" -t 30 -from "127.0.$((wave + 1)).1" \
            > "bots$wave.log" 2>&1 &
    fi
    sleep 10
    echo "t=$((t + 10))s rss_kb=$(rss) cpu_s=$(echo "($(cpu) - $start_cpu) / $tick" | bc -l | cut -c1-6)"
done
used=$(echo "($(cpu) - $start_cpu) / $tick" | bc -l)
elapsed=$(echo "$(date +%s.%N) - $start_time" | bc -l)
echo "server cpu: $(echo "100 * $used / $elapsed" | bc -l | cut -c1-5)% of one core over ${elapsed%.*} s"
