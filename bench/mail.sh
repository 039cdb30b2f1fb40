#!/usr/bin/env bash
# Mail against Postfix and Dovecot beside a plain blocking socket client doing the same exchange:
# sending COUNT messages of 4 KB on one SMTP connection, and fetching them by POP3 into the folder
# "Incoming Mail" (the plain client into a file), deleting them on the server. Our side uses
# testuser, the plain side testuser2. Then the posting line (bench_mail_post, when built) against
# INN2. ROUNDS rounds, the median of each side. Inside the lab named by NORVANE_LAB (with
# NORVANE_SERVERS_STATE; its TAP must be free) when given; otherwise in a lab and servers instance
# of its own.
#
# Everything runs over two paths. Over the lab's TAP our stack is a host on a wire to the lab's
# kernel and the plain client reaches the same servers over the kernel's TCP from the lab's peer
# namespace across the veth: one TCP each, the same path, and the headline. Over slirp (the
# default network) our stack's segments pass a second TCP, libslirp's, to the host's loopback,
# where the plain client connects directly: printed beside it.
set -euo pipefail
source "$(dirname "$0")/../tools/lib.sh"
prog="$root/build/bench/bench_mail"
[ -x "$prog" ] || build_program >/dev/null
count=${MESSAGES:-1000}
rounds=${ROUNDS:-5}

if [ -n "${NORVANE_LAB:-}" ]; then
    [ -n "${NORVANE_SERVERS_STATE:-}" ] || { echo "mail: NORVANE_LAB needs NORVANE_SERVERS_STATE" >&2; exit 1; }
    lab_name=$NORVANE_LAB
else
    lab_name=nvlab-bench-mail               # never the lab a test run may have up
    servers_state=/var/lib/norvane-bench-mail-servers
    trap 'lab_down; "$servers_dir/stop" "$servers_state" --remove >/dev/null 2>&1 || true; rm -rf "${work:-}"' EXIT
    lab_up
fi
work=$(mktemp -d)
in_lab() { ip netns exec "$lab_name" "$@"; }
waiting() { in_lab "$servers_dir/mailbox" "$servers_state" count "$1"; }

# Waits (at most two minutes) until USER has N messages.
delivered() {
    local user=$1 n=$2
    for _ in $(seq 1200); do
        [ "$(waiting "$user")" -ge "$n" ] && return 0
        sleep 0.1
    done
    echo "mail: Postfix delivered only $(waiting "$user") of $n messages to $user" >&2
    return 1
}

# The milliseconds of one phase: bench_mail prints "<phase> <messages> <ms>". $path_env and
# $server say which path.
phase() {
    local out
    out=$(in_lab env "${path_env[@]}" "$prog" "$@") || { echo "mail: $1 over $path failed" >&2; exit 1; }
    read -r _ done ms <<<"$out"
    echo "$done $ms"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# use_path tap|slirp: the environment of bench_mail and bench_mail_post, and the servers' address.
use_path() {
    path=$1
    if [ "$path" = tap ]; then
        server=192.168.77.1
        path_env=(NORVANE_PKTDRV=tap:nvtap0 NORVANE_BENCH_MYIP=192.168.77.2 NORVANE_BENCH_NETMASK=255.255.255.0
                  NORVANE_BENCH_PLAIN="192.168.79.1@$lab_name-peer")
    else
        server=127.0.0.1
        path_env=(NORVANE_PKTDRV=slirp)
    fi
}

# Sending and fetching over the path in use, ROUNDS rounds; the times go to $work/PATH-PHASE-SIDE.
measure() {
    : >"$work/$path-send-ours" >"$work/$path-send-plain" >"$work/$path-fetch-ours" >"$work/$path-fetch-plain"
    for r in $(seq "$rounds"); do
        rm -rf "$work/folder" && mkdir "$work/folder"
        # The order alternates, so that neither side always meets a server still busy delivering.
        if [ $((r % 2)) = 1 ]; then sides="ours plain"; else sides="plain ours"; fi
        for side in $sides; do
            user=testuser; [ "$side" = plain ] && user=testuser2
            read -r done ms <<<"$(phase "send-$side" "$count" "$user" "$server")"
            [ "$done" = "$count" ] || { echo "mail: send-$side over $path sent $done of $count" >&2; exit 1; }
            echo "$ms" >>"$work/$path-send-$side"
        done
        delivered testuser "$count"
        delivered testuser2 "$count"
        for side in $sides; do
            if [ "$side" = ours ]; then args=(fetch-ours testuser testpass "$work/folder")
            else args=(fetch-plain testuser2 testpass2 "$work/folder"); fi
            read -r done ms <<<"$(phase "${args[@]}" "$server")"
            [ "$done" = "$count" ] || { echo "mail: ${args[0]} over $path stored $done of $count" >&2; exit 1; }
            echo "$ms" >>"$work/$path-fetch-$side"
        done
    done
}

in_lab "$servers_dir/mailbox" "$servers_state" empty testuser testuser2 >/dev/null
post="$root/build/bench/bench_mail_post"
worst=0 worst_line=
worse() { awk -v a="$1" -v b="$worst" 'BEGIN { exit !(a > b) }'; }
for p in tap slirp; do
    use_path "$p"
    if [ "$p" = tap ]; then
        echo "over the lab's TAP (ours on our stack, the plain client on the kernel's TCP across the veth):"
    else
        echo "over slirp (ours through libslirp's TCP to the host's loopback, the plain client on the loopback):"
    fi
    measure
    for what in send fetch; do
        ours=$(median <"$work/$p-$what-ours") plain=$(median <"$work/$p-$what-plain")
        ratio=$(awk -v a="$ours" -v b="$plain" 'BEGIN { printf "%.3f", a / b }')
        label=sending; [ "$what" = fetch ] && label=fetching
        printf '  %-9s %d messages of 4 KB: ours %.1f ms, plain %.1f ms, ratio %s (median of %d)\n' \
            "$label" "$count" "$ours" "$plain" "$ratio" "$rounds"
        # The headline is the worst ratio on the same path.
        if [ "$p" = tap ] && worse "$ratio"; then worst=$ratio worst_line="ours $ours ms ($label), plain $plain ms"; fi
    done
    if [ -x "$post" ]; then
        posted=$(in_lab env "${path_env[@]}" NORVANE_BENCH_NNTP="$server:119" "$post" 2>&1) ||
            { echo "mail: posting over $p failed: $posted" >&2; exit 1; }
        last=$(tail -n 1 <<<"$posted")
        r=$(sed -n 's/.*ratio \([0-9.]*\).*/\1/p' <<<"$last")
        echo "  posting   500 articles: $last"
        if [ "$p" = tap ] && [ -n "$r" ] && worse "$r"; then
            worst=$r worst_line="$(sed 's/^[^:]*: //; s/, ratio.*//' <<<"$last") (posting)"
        fi
    else
        echo "  posting   not measured: build/bench/bench_mail_post is not built"
    fi
done
echo "mail: $worst_line, ratio $worst (over the TAP, the same path for both; slirp above)"
