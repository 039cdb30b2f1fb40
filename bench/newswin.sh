#!/usr/bin/env bash
# The news window through the automation channel against INN2 (bench/newswin.py): opening a group
# of 100 000 articles until the item pane shows its first page and the program is idle, beside the
# engine's scan of the same group (bench_scan, run here in the same lab); and reading on with ">>"
# through 1 000 articles, per article beside a plain client's ARTICLE round trip, over the lab's TAP
# (both on one path, the headline) and over slirp. Runs in a lab of its own with a servers instance
# of its own, which keeps its groups between runs; `--fresh` posts them again; `--reads-only` skips
# the open and the scan.
set -euo pipefail
source "$(dirname "$0")/../tools/lib.sh"
build_program >/dev/null

lab_name=nvlab-bench-newswin                     # never the lab a test run may have up
servers_state=/var/lib/norvane-bench-newswin-servers
big=bench.newswin.big small=bench.newswin.small

fresh=0 reads_only=
while [ $# -gt 0 ]; do
    case $1 in
        --fresh) fresh=1 ;;
        --reads-only) reads_only=--reads-only ;;
        *) echo "newswin: unknown option $1" >&2; exit 2 ;;
    esac
    shift
done
trap lab_down EXIT
lab_up

source "$root/tools/bench_groups.sh"
ensure_scan_groups "$big" "$small" "$fresh"
engine_ms=0
if [ -z "$reads_only" ]; then
    echo "== the engine's scan alone (bench_scan)"
    ip netns exec "$lab_name" "$root/build/bench/bench_scan" "$big" "$small" 3 | tee /tmp/nvbench-newswin-scan.$$
    engine_ms=$(sed -n 's/^scan by thread *[0-9]* items, \([0-9.]*\) ms.*/\1/p' /tmp/nvbench-newswin-scan.$$)
    rm -f /tmp/nvbench-newswin-scan.$$
fi
echo "== the news window through the channel"
ip netns exec "$lab_name" env PYTHONPATH="$root/tests/e2e" NORVANE_PROGRAM="${NORVANE_PROGRAM:-$root/build/norvane}" \
    python3 "$root/bench/newswin.py" $reads_only "$lab_name" "$big" "$small" "$engine_ms"
