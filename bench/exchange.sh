#!/usr/bin/env bash
# GROUP round trips through sendCommand against INN2 beside a plain blocking client, and the CPU used
# while readLine waits on a silent server. The connection object runs over the stack on the lab's
# TAP (INN2 at the kernel's end, 192.168.77.1); the plain client uses the kernel's TCP on the
# namespace's loopback. Inside the lab named by NORVANE_LAB when its servers answer there (its TAP
# must be free); otherwise in a lab of its own, brought up and stopped again here.
#   bench/exchange.sh [PORT [ROUNDS [WAIT_SECONDS]]]
set -euo pipefail
source "$(dirname "$0")/../tools/lib.sh"
prog="$root/build/bench/bench_exchange"
stack=(-driver=tap:nvtap0 -myip=192.168.77.2 -netmask=255.255.255.0 -plain=127.0.0.1 -silent=192.168.77.1)
[ -x "$prog" ] || build_program >/dev/null

inn_answers() { ip netns exec "$1" bash -c 'exec 3<>/dev/tcp/127.0.0.1/119' 2>/dev/null; }

if [ -n "${NORVANE_LAB:-}" ]; then
    if ip netns list 2>/dev/null | grep -qx "$NORVANE_LAB\( .*\)\?" && inn_answers "$NORVANE_LAB"; then
        exec ip netns exec "$NORVANE_LAB" "$prog" "${stack[@]}" 192.168.77.1 "$@"
    fi
    echo "exchange: lab $NORVANE_LAB has no news server on 127.0.0.1:119" >&2
    exit 1
fi
lab_name=nvlab-bench-exchange  # never the lab a test run may have up
servers_state=/var/lib/norvane-bench-servers  # nor its servers
trap lab_down EXIT
lab_up
ip netns exec "$lab_name" "$prog" "${stack[@]}" 192.168.77.1 "$@"
