# Shared by the stack benchmarks: a lab of their own ($lab, from tests/lab) with the stack harness
# on its TAP. The lab's peer namespace, a second kernel at 192.168.79.2 beyond the lab's veth, is
# what they compare against. Set lab before sourcing; then bench_lab_start, or its steps one by one.
# shellcheck shell=bash

source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
peer_ip=192.168.79.2
harness=$root/build/stack_harness
[ -x "$harness" ] || cmake --build "$root/build" --target stack_harness >/dev/null
hpid=
out=

# Stops the harness and takes down what bench_lab_up made; $out, when set, is a file to remove.
bench_lab_cleanup() {
    [ -n "$hpid" ] && kill "$hpid" 2>/dev/null && wait "$hpid" 2>/dev/null || true
    if [ -n "$out" ]; then rm -f "$out"; fi
    "$lab_dir/down" "$lab" >/dev/null 2>&1 || true
}

# A fresh lab: whatever an earlier run left under that name goes first.
bench_lab_up() {
    "$lab_dir/install" >/dev/null
    "$lab_dir/down" "$lab" >/dev/null 2>&1 || true
    "$lab_dir/up" "$lab" >/dev/null
}

# The harness as 192.168.77.2 on the lab's TAP in the background, its output to $1 (a file or a
# fifo); hpid is its pid.
start_harness() {
    ip netns exec "$lab" "$harness" tap:nvtap0 -myip=192.168.77.2 -netmask=255.255.255.0 >"$1" &
    hpid=$!
}

# Nanoseconds the harness ($hpid) has spent on the CPU, all threads (the frame driver's reader
# included); a thread that ends meanwhile counts nothing.
harness_cpu_ns() {
    local t=0 f n
    for f in /proc/"$hpid"/task/*/schedstat; do
        n=$(cut -d' ' -f1 "$f" 2>/dev/null) && t=$((t + n))
    done
    echo "$t"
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
