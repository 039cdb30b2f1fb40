#!/usr/bin/env bash
# The group scan against INN2 beside a plain single-XOVER client (bench/scan.cpp). Runs in a lab of
# its own with a servers instance of its own, which keeps its two groups of 100 000 and 10 000
# articles between runs (they take a minute to post); `--fresh` posts them again.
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

# Articles in a group as the server's active file counts them, 0 when there is no such group.
count() {
    ip netns exec "$lab_name" python3 - "$1" <<'PY'
import socket, sys
s = socket.create_connection(("127.0.0.1", 119)); f = s.makefile("rwb"); f.readline()
f.write(("GROUP %s\r\n" % sys.argv[1]).encode()); f.flush()
r = f.readline().decode().split()
print(r[1] if r and r[0] == "211" else 0)
PY
}
fill() {
    local group=$1 n=$2
    if [ "$fresh" = 1 ] || [ "$(count "$group")" -ne "$n" ]; then
        echo "posting $n articles to $group"
        ip netns exec "$lab_name" "$servers_dir/reset" "$servers_state" >/dev/null 2>&1 || true
        fresh=0
        ip netns exec "$lab_name" "$servers_dir/newgroup" "$servers_state" "$big" "$small" >/dev/null
        ip netns exec "$lab_name" "$servers_dir/post-articles" "$servers_state" 100000 "$big" >/dev/null
        ip netns exec "$lab_name" "$servers_dir/post-articles" "$servers_state" 10000 "$small" >/dev/null
    fi
}
fill "$big" 100000
fill "$small" 10000
ip netns exec "$lab_name" "$prog" "$big" "$small" "$@"
