#!/usr/bin/env bash
# ping -f -c 10000 from a lab namespace to the stack over the TAP, and the same to a second
# kernel namespace over a veth pair: loss, the stack's refusal counters, time taken; then ten
# ordinary echoes to show the stack did not stall.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
shared=${NORVANE_SHARED:-/work/shared}
lab=nvlab-bench-flood
peer=nvlab-bench-flood-peer
harness=$root/build/stack_harness
[ -x "$harness" ] || cmake --build "$root/build" --target stack_harness >/dev/null
hpid=
out=$(mktemp)
cleanup() {
    [ -n "$hpid" ] && kill "$hpid" 2>/dev/null && wait "$hpid" 2>/dev/null || true
    rm -f "$out"
    ip netns del "$peer" 2>/dev/null || true
    "$shared/netlab/down" "$lab" >/dev/null 2>&1 || true
}
trap cleanup EXIT
"$shared/netlab/down" "$lab" >/dev/null 2>&1 || true
ip netns del "$peer" 2>/dev/null || true
"$shared/netlab/up" "$lab" >/dev/null
ip netns add "$peer"
ip -n "$lab" link add nvbveth0 type veth peer name nvbveth1 netns "$peer"
ip -n "$lab" addr add 192.168.90.1/24 dev nvbveth0
ip -n "$lab" link set nvbveth0 up
ip -n "$peer" addr add 192.168.90.2/24 dev nvbveth1
ip -n "$peer" link set nvbveth1 up
ip netns exec "$lab" "$harness" tap:nvtap0 -myip=192.168.77.2 -netmask=255.255.255.0 >"$out" &
hpid=$!
for _ in $(seq 50); do grep -q ready "$out" && break; sleep 0.1; done

flood() {  # address -> "loss% seconds"
    local s e r
    s=$(date +%s.%N)
    r=$(ip netns exec "$lab" ping -q -f -c 10000 -W 1 "$1" 2>&1 | grep -o '[0-9.]*% packet loss' | cut -d% -f1)
    e=$(date +%s.%N)
    echo "$r $(awk -v a="$s" -v b="$e" 'BEGIN{print b-a}')"
}
read -r ours_loss ours_time < <(flood 192.168.77.2)
after=$(ip netns exec "$lab" ping -q -c 10 -i 0.05 -W 1 192.168.77.2 | grep -o '[0-9]* received' | cut -d' ' -f1)
read -r peer_loss peer_time < <(flood 192.168.90.2)
kill "$hpid"; wait "$hpid" || true; hpid=
counters=$(grep '^counters' "$out" || echo "counters missing")
printf 'stack over TAP:   loss %s %%, %.2f s for 10000\n' "$ours_loss" "$ours_time"
printf 'kernel over veth: loss %s %%, %.2f s for 10000\n' "$peer_loss" "$peer_time"
echo "stack $counters"
echo "after the flood: $after of 10 ordinary echoes answered"
printf 'flood: ours %.2f s, kernel %.2f s, ratio %.2f\n' "$ours_time" "$peer_time" "$(awk -v a="$ours_time" -v b="$peer_time" 'BEGIN{print a/b}')"
