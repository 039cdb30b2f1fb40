#!/usr/bin/env bash
# Round trips of 1000 echo requests from a lab namespace to the stack over the TAP, beside 1000
# from the same namespace to a second kernel namespace over a veth pair, interleaved in one run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
shared=${NORVANE_SHARED:-/work/shared}
lab=nvlab-bench-ping
peer=nvlab-bench-ping-peer
harness=$root/build/stack_harness
[ -x "$harness" ] || cmake --build "$root/build" --target stack_harness >/dev/null
hpid=
cleanup() {
    [ -n "$hpid" ] && kill "$hpid" 2>/dev/null && wait "$hpid" 2>/dev/null || true
    ip netns del "$peer" 2>/dev/null || true
    "$shared/netlab/down" "$lab" >/dev/null 2>&1 || true
}
trap cleanup EXIT
"$shared/netlab/down" "$lab" >/dev/null 2>&1 || true
ip netns del "$peer" 2>/dev/null || true
"$shared/netlab/up" "$lab" >/dev/null
ip netns add "$peer"
ip -n "$lab" link add nvbveth0 type veth peer name nvbveth1 netns "$peer"
ip -n "$lab" addr add 192.168.90.1/24 dev nvbveth0
ip -n "$lab" link set nvbveth0 up
ip -n "$peer" addr add 192.168.90.2/24 dev nvbveth1
ip -n "$peer" link set nvbveth1 up
ip -n "$peer" link set lo up
fifo=$(mktemp -u); mkfifo "$fifo"
ip netns exec "$lab" "$harness" tap:nvtap0 -myip=192.168.77.2 -netmask=255.255.255.0 >"$fifo" &
hpid=$!
read -r ready <"$fifo"; rm -f "$fifo"
ip netns exec "$lab" python3 "$root/bench/ping_rtt.py" 192.168.77.2 192.168.90.2 1000
