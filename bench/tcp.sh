#!/usr/bin/env bash
# The stack's TCP in one run over a lab of its own (nvlab-bench-tcp, with its own INN2):
#  (a) GROUP round trips with INN2 through the connection object over the stack on the TAP, beside
#      a plain client over the kernel's TCP from the lab's peer namespace across the veth;
#  (b) a bulk receive from a kernel peer over the TAP: throughput beside the bound of the receive
#      window over the round trip (rwin / RTT, the RTT measured by ping to the stack while it
#      receives, since an idle stack answers later than a busy one) and beside the kernel's own
#      receive across the veth; CPU per MB received;
#  (c) the same bulk receive through slirp from a kernel peer on the namespace's loopback.
#   bench/tcp.sh [ROUNDS [MEGABYTES]]      (defaults 2000 20)
set -euo pipefail
rounds=${1:-2000}
megabytes=${2:-20}
lab=nvlab-bench-tcp
source "$(dirname "$0")/../tools/bench_lab.sh"
lab_name=$lab
servers_state=/var/lib/norvane-bench-tcp-servers
exchange=$root/build/bench/bench_exchange
[ -x "$exchange" ] || cmake --build "$root/build" --target bench_exchange >/dev/null
peer_py=$root/bench/tcp_peer.py
bytes=$((megabytes * 1048576))
rwin=4096
port=5101

cleanup() {
    bench_lab_cleanup
    servers_down
}
trap cleanup EXIT
bench_lab_up
servers_up
in_lab() { ip netns exec "$lab" "$@"; }

# (a)
echo "(a) $rounds GROUP round trips"
a=$(in_lab "$exchange" -driver=tap:nvtap0 -myip=192.168.77.2 -netmask=255.255.255.0 \
        -plain=192.168.79.1@"$lab-peer" -silent=192.168.77.1 192.168.77.1 119 "$rounds" 1)
echo "$a" | sed -n '2,3p'
ours_us=$(echo "$a" | sed -n 's/^exchange: ours \([0-9.]*\) .*/\1/p')
plain_us=$(echo "$a" | sed -n 's/.*blocking-socket \([0-9.]*\) .*/\1/p')

# bulk_receive DRIVER ADDRESS ARGS...: the harness receives $bytes from a kernel source listening
# on ADDRESS; prints "SECONDS CPU_SECONDS", checks the CRC.
bulk_receive() {
    local driver=$1 address=$2 fifo src line sent
    shift 2
    fifo=$(mktemp -u); mkfifo "$fifo"
    in_lab python3 "$peer_py" source "$address" "$port" "$bytes" >"$fifo" &
    src=$!
    exec 3<"$fifo"; rm -f "$fifo"
    read -r _ <&3
    if [ -n "${ping_to:-}" ]; then
        in_lab ping -n -q -i 0.002 -w 60 "$ping_to" >"$ping_out" 2>&1 &
        ping_pid=$!
    fi
    line=$(in_lab "$harness" "$driver" "$@" -rwin=$rwin -connect="$address:$port" -receive | grep '^received ')
    if [ -n "${ping_to:-}" ]; then
        kill -INT "$ping_pid" 2>/dev/null || true
        wait "$ping_pid" 2>/dev/null || true
    fi
    read -r sent <&3 || true
    exec 3<&-
    wait "$src" || true
    # received BYTES CRC ENDING in US us cpu US us state S
    set -- $line
    [ "$2" = "$bytes" ] && [ "sent $bytes $3" = "$sent" ] || { echo "bulk receive over $driver: $line / $sent" >&2; exit 1; }
    awk -v w="$6" -v c="$9" 'BEGIN { printf "%.6f %.6f\n", w / 1e6, c / 1e6 }'
}

# (b) round trip to the stack, idle, then the receive over the TAP and the kernel's across the veth.
echo "(b) bulk receive of $megabytes MB from a kernel peer"
rtt_out=$(mktemp)
start_harness "$rtt_out"
wait_ready "$rtt_out"
rtt_ms=$(in_lab ping -n -q -c 50 -i 0.02 192.168.77.2 | sed -n 's|.*= [0-9.]*/\([0-9.]*\)/.*|\1|p')
kill "$hpid"; wait "$hpid" 2>/dev/null || true; hpid=
rm -f "$rtt_out"
ping_out=$(mktemp)
read -r tap_s tap_cpu < <(ping_to=192.168.77.2 bulk_receive tap:nvtap0 192.168.77.1 -myip=192.168.77.2 -netmask=255.255.255.0)
busy_rtt_ms=$(sed -n 's|.*= [0-9.]*/\([0-9.]*\)/.*|\1|p' "$ping_out")
rm -f "$ping_out"
fifo=$(mktemp -u); mkfifo "$fifo"
in_lab python3 "$peer_py" source 192.168.79.1 "$port" "$bytes" >"$fifo" &
src=$!
exec 3<"$fifo"; rm -f "$fifo"
read -r _ <&3
kernel=$(ip netns exec "$lab-peer" python3 "$peer_py" sink 192.168.79.1 "$port" "$bytes")
exec 3<&-; wait "$src" || true
kernel_s=$(echo "$kernel" | awk '{print $4}')
awk -v b="$bytes" -v s="$tap_s" -v c="$tap_cpu" -v r="$rwin" -v rtt="$busy_rtt_ms" -v idle="$rtt_ms" -v k="$kernel_s" 'BEGIN {
    mb = b / 1048576; ours = mb / s; bound = r / (rtt / 1000) / 1048576
    printf "  stack over TAP:   %.2f MB/s (%.2f s), %.1f ms CPU per MB\n", ours, s, c * 1000 / mb
    printf "  window bound:     %.2f MB/s (rwin %d bytes / RTT %.3f ms by ping during the receive; %.3f ms idle); %.0f %% of it\n", bound, r, rtt, idle, 100 * ours / bound
    printf "  kernel over veth: %.2f MB/s (%.2f s)\n", mb / k, k
}'

# (c)
echo "(c) the same through slirp"
read -r slirp_s slirp_cpu < <(bulk_receive slirp 127.0.0.1)
awk -v b="$bytes" -v s="$slirp_s" -v c="$slirp_cpu" 'BEGIN {
    mb = b / 1048576
    printf "  stack over slirp: %.2f MB/s (%.2f s), %.1f ms CPU per MB\n", mb / s, s, c * 1000 / mb
}'

awk -v o="$ours_us" -v p="$plain_us" 'BEGIN {
    printf "tcp: ours %.1f us/round-trip, kernel-over-veth %.1f us/round-trip, ratio %.3f\n", o, p, o / p }'
