#!/usr/bin/env bash
# The group scan against INN2 beside a plain single-XOVER client (bench/scan.cpp). Runs in a lab of
# its own with a servers instance of its own, which keeps its two groups of 100 000 and 10 000
# articles between runs (they take a minute to post); `--fresh` posts them again.
# Two paths: over the lab's TAP, our stack on the wire and the plain client on the kernel's TCP
# from the lab's peer namespace across the veth (one TCP each: the headline); then over slirp,
# where our segments pass libslirp's TCP to the host's loopback and the plain client connects to
# the loopback directly.
set -euo pipefail
source "$(dirname "$0")/../tools/lib.sh"
prog="$root/build/bench/bench_scan"
[ -x "$prog" ] || build_program >/dev/null

lab_name=nvlab-bench-scan                        # never the lab a test run may have up
servers_state=/var/lib/norvane-bench-scan-servers
big=bench.scan.big small=bench.scan.small

fresh=0
if [ "${1:-}" = --fresh ]; then fresh=1; shift; fi
trap lab_down EXIT
lab_up

source "$root/tools/bench_groups.sh"
ensure_scan_groups "$big" "$small" "$fresh"

# scan_over PATH: the benchmark's lines, indented, and its figures in $last.
scan_over() {
    local path=$1 env out
    shift
    if [ "$path" = tap ]; then
        env=(NORVANE_PKTDRV=tap:nvtap0 NORVANE_BENCH_MYIP=192.168.77.2 NORVANE_BENCH_NETMASK=255.255.255.0
             NORVANE_BENCH_NNTP=192.168.77.1 NORVANE_BENCH_PLAIN="192.168.79.1@$lab_name-peer")
    else
        env=(NORVANE_PKTDRV=slirp)
    fi
    out=$(ip netns exec "$lab_name" env "${env[@]}" "$prog" "$big" "$small" "$@") || { echo "$out" >&2; exit 1; }
    sed '$d; s/^/  /' <<<"$out"
    last=$(tail -n 1 <<<"$out" | sed 's/^scan: //')
}
echo "over the lab's TAP (ours on our stack, the plain client on the kernel's TCP across the veth):"
scan_over tap "$@"
tap=$last
echo "over slirp (ours through libslirp's TCP to the host's loopback, the plain client on the loopback):"
scan_over slirp "$@"
echo "  $last"
echo "scan: $tap (over the TAP, the same path for both; over slirp $last)"
