#!/usr/bin/env bash
# CPU time the stack takes over 10 s on a quiet TAP (the harness polling as the program's idle
# action does), against the goal of 1 % of one core.
set -euo pipefail
lab=nvlab-bench-idle
source "$(dirname "$0")/../tools/bench_lab.sh"
bench_lab_start
t0=$(harness_cpu_ns); s=$(date +%s.%N)
sleep 10
t1=$(harness_cpu_ns); e=$(date +%s.%N)
pct=$(awk -v t="$((t1 - t0))" -v a="$s" -v b="$e" 'BEGIN{print t*100/1e9/(b-a)}')
printf 'stack idle on the TAP: %.3f %% of one core over %.1f s (%d us on the CPU)\n' "$pct" "$(awk -v a="$s" -v b="$e" 'BEGIN{print b-a}')" $(((t1 - t0) / 1000))
printf 'idle: ours %.3f %%, goal 1.000 %%, ratio %.3f\n' "$pct" "$pct"
