#!/usr/bin/env bash
# Round trips of 1000 echo requests from a lab namespace to the stack over the TAP, beside 1000
# from the same namespace to the lab's peer, a second kernel over a veth pair, interleaved in one run.
# A first run with the pinger and the stack on one CPU shows what is left of a round trip once the
# wake-up of an idle CPU is out of it (the kernel answers in the sender's own context and never
# pays one); the headline is the second run, placed as the scheduler likes.
set -euo pipefail
lab=nvlab-bench-ping
source "$(dirname "$0")/../tools/bench_lab.sh"
trap bench_lab_cleanup EXIT
bench_lab_up
fifo=$(mktemp -u); mkfifo "$fifo"
start_harness "$fifo"
read -r ready <"$fifo"; rm -f "$fifo"
cpu=$(cut -d- -f1 /sys/devices/system/cpu/online)
taskset -apc "$cpu" "$hpid" >/dev/null
ip netns exec "$lab" taskset -c "$cpu" python3 "$root/bench/ping_rtt.py" 192.168.77.2 "$peer_ip" 1000 |
    sed -n 's/^ping: /on one CPU: /p'
all=$(cat /sys/devices/system/cpu/online)
taskset -apc "$all" "$hpid" >/dev/null
ip netns exec "$lab" python3 "$root/bench/ping_rtt.py" 192.168.77.2 "$peer_ip" 1000
