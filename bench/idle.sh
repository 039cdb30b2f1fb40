#!/usr/bin/env bash
# CPU time the stack takes over 10 s on a quiet TAP (the harness polling as the program's idle
# action does), against the goal of 1 % of one core.
set -euo pipefail
lab=nvlab-bench-idle
source "$(dirname "$0")/../tools/bench_lab.sh"
bench_lab_start
# Nanoseconds on the CPU, all threads (the frame driver's reader included).
ticks() { local t=0 f; for f in /proc/$hpid/task/*/schedstat; do t=$((t + $(cut -d' ' -f1 "$f"))); done; echo $t; }
t0=$(ticks); s=$(date +%s.%N)
sleep 10
t1=$(ticks); e=$(date +%s.%N)
pct=$(awk -v t="$((t1 - t0))" -v a="$s" -v b="$e" 'BEGIN{print t*100/1e9/(b-a)}')
printf 'stack idle on the TAP: %.3f %% of one core over %.1f s (%d us on the CPU)\n' "$pct" "$(awk -v a="$s" -v b="$e" 'BEGIN{print b-a}')" $(((t1 - t0) / 1000))
printf 'idle: ours %.3f %%, goal 1.000 %%, ratio %.3f\n' "$pct" "$pct"
