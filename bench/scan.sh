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

source "$root/tools/bench_groups.sh"
ensure_scan_groups "$big" "$small" "$fresh"
ip netns exec "$lab_name" "$prog" "$big" "$small" "$@"
