# Shared by the stack benchmarks: a lab namespace of their own ($lab) with the stack harness on
# its TAP and, when $peer is set, a second kernel namespace joined to the lab by a veth pair
# (192.168.90.1 in the lab, 192.168.90.2 in the peer) to compare against.
# Set lab (and peer) before sourcing; then bench_lab_start, or the steps it takes one by one.
# shellcheck shell=bash

source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
shared=${NORVANE_SHARED:-/work/shared}
peer=${peer:-}
harness=$root/build/stack_harness
[ -x "$harness" ] || cmake --build "$root/build" --target stack_harness >/dev/null
hpid=
out=

# Stops the harness and takes down what bench_lab_up made; $out, when set, is a file to remove.
bench_lab_cleanup() {
    [ -n "$hpid" ] && kill "$hpid" 2>/dev/null && wait "$hpid" 2>/dev/null || true
    if [ -n "$out" ]; then rm -f "$out"; fi
    if [ -n "$peer" ]; then ip netns del "$peer" 2>/dev/null || true; fi
    "$shared/netlab/down" "$lab" >/dev/null 2>&1 || true
}

# A fresh lab (and peer): whatever an earlier run left under those names goes first.
bench_lab_up() {
    "$shared/netlab/down" "$lab" >/dev/null 2>&1 || true
    if [ -n "$peer" ]; then ip netns del "$peer" 2>/dev/null || true; fi
    "$shared/netlab/up" "$lab" >/dev/null
    [ -n "$peer" ] || return 0
    ip netns add "$peer"
    ip -n "$lab" link add nvbveth0 type veth peer name nvbveth1 netns "$peer"
    ip -n "$lab" addr add 192.168.90.1/24 dev nvbveth0
    ip -n "$lab" link set nvbveth0 up
    ip -n "$peer" addr add 192.168.90.2/24 dev nvbveth1
    ip -n "$peer" link set nvbveth1 up
}

# The harness as 192.168.77.2 on the lab's TAP in the background, its output to $1 (a file or a
# fifo); hpid is its pid.
start_harness() {
    ip netns exec "$lab" "$harness" tap:nvtap0 -myip=192.168.77.2 -netmask=255.255.255.0 >"$1" &
    hpid=$!
}

# Waits up to 5 s for the harness's "ready" line in file $1.
wait_ready() {
    for _ in $(seq 50); do grep -q ready "$1" && break; sleep 0.1; done
}

# The lab up and the harness ready on it, its output in the file $out; all undone on exit.
bench_lab_start() {
    out=$(mktemp)
    trap bench_lab_cleanup EXIT
    bench_lab_up
    start_harness "$out"
    wait_ready "$out"
}
