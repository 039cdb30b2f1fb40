#!/usr/bin/env bash
# 2000 look-ups of distinct names against the lab's dnsmasq through our resolver over our stack on
# the TAP, beside the same queries from a plain client on the kernel's UDP in the lab's peer
# namespace (over the veth). Then the CPU a look-up takes while it waits out a silent name server.
set -euo pipefail
lab=nvlab-bench-dns
source "$(dirname "$0")/../tools/bench_lab.sh"
names=$(mktemp)
client=$(mktemp)
trap 'rm -f "$names" "$names.ours" "$client"; bench_lab_cleanup' EXIT
cc -O2 -o "$client" "$root/bench/dns_client.c"
bench_lab_up
# Distinct names dnsmasq answers itself (NXDOMAIN inside lab.test), each asked once, final dot:
# no domain suffix is tried.
for i in $(seq 1 2000); do echo "n$i.lab.test."; done >"$names"
# A few to warm up ARP on both sides.
ip netns exec "$lab" "$harness" tap:nvtap0 -myip=192.168.77.2 -netmask=255.255.255.0 -dns-host=192.168.77.1 \
    -resolve=news.lab.test. -resolve-all="$names" -stop-after-lookups >"$names.ours"
ours=$(awk '/^resolved-all/ {print $2, $4}' "$names.ours"); rm -f "$names.ours"
kernel=$(ip netns exec "$lab-peer" "$client" 192.168.79.1 "$names" | awk '{print $2, $3, $4}')
read -r n_ours us_ours <<<"$ours"
read -r n_kernel answered us_kernel <<<"$kernel"
[ "$answered" = "$n_kernel" ] || { echo "the kernel's client got $answered answers of $n_kernel" >&2; exit 1; }
per_ours=$(awk -v t="$us_ours" -v n="$n_ours" 'BEGIN{printf "%.1f", t/n}')
per_kernel=$(awk -v t="$us_kernel" -v n="$n_kernel" 'BEGIN{printf "%.1f", t/n}')
echo "look-ups: ours $n_ours in $((us_ours / 1000)) ms ($per_ours us each), kernel UDP $n_kernel in $((us_kernel / 1000)) ms ($per_kernel us each)"

# A look-up whose only name server is silent (a host without one): the whole wait, about 8 s.
ip netns exec "$lab" "$harness" tap:nvtap0 -myip=192.168.77.2 -netmask=255.255.255.0 -mygateway=192.168.77.1 \
    -dns-host=192.168.79.2 -resolve=silent.lab.test. -stop-after-lookups >/dev/null &
hpid=$!
sleep 0.3
t0=$(harness_cpu_ns); s=$(date +%s.%N)
sleep 7
t1=$(harness_cpu_ns); e=$(date +%s.%N)
wait "$hpid" || true; hpid=
pct=$(awk -v t="$((t1 - t0))" -v a="$s" -v b="$e" 'BEGIN{print t*100/1e9/(b-a)}')
printf 'waiting on a silent name server: %.3f %% of one core over %.1f s (goal < 1 %%)\n' "$pct" "$(awk -v a="$s" -v b="$e" 'BEGIN{print b-a}')"
ratio=$(awk -v a="$per_ours" -v b="$per_kernel" 'BEGIN{printf "%.2f", a/b}')
echo "dns: ours $per_ours us, kernel $per_kernel us, ratio $ratio"
