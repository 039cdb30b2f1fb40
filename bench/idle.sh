#!/usr/bin/env bash
# CPU time the stack takes over 10 s on a quiet TAP (the harness polling as the program's idle
# action does), against the goal of 1 % of one core.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
shared=${NORVANE_SHARED:-/work/shared}
lab=nvlab-bench-idle
harness=$root/build/stack_harness
[ -x "$harness" ] || cmake --build "$root/build" --target stack_harness >/dev/null
hpid=
out=$(mktemp)
cleanup() {
    [ -n "$hpid" ] && kill "$hpid" 2>/dev/null && wait "$hpid" 2>/dev/null || true
    rm -f "$out"
    "$shared/netlab/down" "$lab" >/dev/null 2>&1 || true
}
trap cleanup EXIT
"$shared/netlab/down" "$lab" >/dev/null 2>&1 || true
"$shared/netlab/up" "$lab" >/dev/null
ip netns exec "$lab" "$harness" tap:nvtap0 -myip=192.168.77.2 -netmask=255.255.255.0 >"$out" &
hpid=$!
for _ in $(seq 50); do grep -q ready "$out" && break; sleep 0.1; done
# Nanoseconds on the CPU, all threads (the frame driver's reader included).
ticks() { local t=0 f; for f in /proc/$hpid/task/*/schedstat; do t=$((t + $(cut -d' ' -f1 "$f"))); done; echo $t; }
t0=$(ticks); s=$(date +%s.%N)
sleep 10
t1=$(ticks); e=$(date +%s.%N)
pct=$(awk -v t="$((t1 - t0))" -v a="$s" -v b="$e" 'BEGIN{print t*100/1e9/(b-a)}')
printf 'stack idle on the TAP: %.3f %% of one core over %.1f s (%d us on the CPU)\n' "$pct" "$(awk -v a="$s" -v b="$e" 'BEGIN{print b-a}')" $(((t1 - t0) / 1000))
printf 'idle: ours %.3f %%, goal 1.000 %%, ratio %.3f\n' "$pct" "$pct"
