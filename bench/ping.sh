#!/usr/bin/env bash
# Round trips of 1000 echo requests from a lab namespace to the stack over the TAP, beside 1000
# from the same namespace to the lab's peer, a second kernel over a veth pair, interleaved in one run.
set -euo pipefail
lab=nvlab-bench-ping
source "$(dirname "$0")/../tools/bench_lab.sh"
trap bench_lab_cleanup EXIT
bench_lab_up
fifo=$(mktemp -u); mkfifo "$fifo"
start_harness "$fifo"
read -r ready <"$fifo"; rm -f "$fifo"
ip netns exec "$lab" python3 "$root/bench/ping_rtt.py" 192.168.77.2 "$peer_ip" 1000
