#!/usr/bin/env bash
# NNTP over TLS on our stack against INN2: 2 000 GROUP round trips through TLS (563) beside the same
# over plain TCP (119), both on our stack, and the handshake beside `openssl s_client` to the same
# server with the same CA. Inside the lab named by NORVANE_LAB (with NORVANE_SERVERS_STATE) when
# given; otherwise in a lab and servers instance of its own, brought up and stopped again here.
set -euo pipefail
source "$(dirname "$0")/../tools/lib.sh"
prog="$root/build/bench/bench_tls"
[ -x "$prog" ] || build_program >/dev/null
count=${ROUNDTRIPS:-2000}

if [ -n "${NORVANE_LAB:-}" ]; then
    [ -n "${NORVANE_SERVERS_STATE:-}" ] || { echo "tls: NORVANE_LAB needs NORVANE_SERVERS_STATE" >&2; exit 1; }
    lab_name=$NORVANE_LAB
else
    lab_name=nvlab-bench-tls                # never the lab a test run may have up
    servers_state=/var/lib/norvane-bench-tls-servers
    trap 'lab_down; "$servers_dir/stop" "$servers_state" --remove >/dev/null 2>&1 || true' EXIT
    lab_up
fi
ip netns exec "$lab_name" "$prog" "$servers_state/tls/ca.pem" "$count"
