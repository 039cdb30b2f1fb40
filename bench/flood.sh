#!/usr/bin/env bash
# ping -f -c 10000 from a lab namespace to the stack over the TAP, and the same to the lab's peer,
# a second kernel over a veth pair: loss, the stack's refusal counters, time taken; then ten
# ordinary echoes to show the stack did not stall.
set -euo pipefail
lab=nvlab-bench-flood
source "$(dirname "$0")/../tools/bench_lab.sh"
bench_lab_start

flood() {  # address -> "loss% seconds"
    local s e r
    s=$(date +%s.%N)
    r=$(ip netns exec "$lab" ping -q -f -c 10000 -W 1 "$1" 2>&1 | grep -o '[0-9.]*% packet loss' | cut -d% -f1)
    e=$(date +%s.%N)
    echo "$r $(awk -v a="$s" -v b="$e" 'BEGIN{print b-a}')"
}
read -r ours_loss ours_time < <(flood 192.168.77.2)
after=$(ip netns exec "$lab" ping -q -c 10 -i 0.05 -W 1 192.168.77.2 | grep -o '[0-9]* received' | cut -d' ' -f1)
read -r peer_loss peer_time < <(flood "$peer_ip")
kill "$hpid"; wait "$hpid" || true; hpid=
counters=$(grep '^counters' "$out" || echo "counters missing")
printf 'stack over TAP:   loss %s %%, %.2f s for 10000\n' "$ours_loss" "$ours_time"
printf 'kernel over veth: loss %s %%, %.2f s for 10000\n' "$peer_loss" "$peer_time"
echo "stack $counters"
echo "after the flood: $after of 10 ordinary echoes answered"
printf 'flood: ours %.2f s, kernel %.2f s, ratio %.2f\n' "$ours_time" "$peer_time" "$(awk -v a="$ours_time" -v b="$peer_time" 'BEGIN{print a/b}')"
