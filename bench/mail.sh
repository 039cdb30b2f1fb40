#!/usr/bin/env bash
# Mail against Postfix and Dovecot beside a plain blocking socket client doing the same exchange:
# sending COUNT messages of 4 KB on one SMTP connection, and fetching them by POP3 into the folder
# "Incoming Mail" (the plain client into a file), deleting them on the server. Our side uses
# testuser, the plain side testuser2. Then the posting line (bench_mail_post, when built) against
# INN2. ROUNDS rounds, the median of each side. Inside the lab named by NORVANE_LAB (with
# NORVANE_SERVERS_STATE) when given; otherwise in a lab and servers instance of its own.
set -euo pipefail
source "$(dirname "$0")/../tools/lib.sh"
prog="$root/build/bench/bench_mail"
[ -x "$prog" ] || build_program >/dev/null
count=${MESSAGES:-1000}
rounds=${ROUNDS:-3}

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

# The milliseconds of one phase: bench_mail prints "<phase> <messages> <ms>".
phase() {
    local out
    out=$(in_lab "$prog" "$@") || { echo "mail: $1 failed" >&2; exit 1; }
    read -r _ done ms <<<"$out"
    echo "$done $ms"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

in_lab "$servers_dir/mailbox" "$servers_state" empty testuser testuser2 >/dev/null
: >"$work/send-ours" >"$work/send-plain" >"$work/fetch-ours" >"$work/fetch-plain"
for r in $(seq "$rounds"); do
    rm -rf "$work/folder" && mkdir "$work/folder"
    # The order alternates, so that neither side always meets a server still busy delivering.
    if [ $((r % 2)) = 1 ]; then sides="ours plain"; else sides="plain ours"; fi
    for side in $sides; do
        user=testuser; [ "$side" = plain ] && user=testuser2
        read -r done ms <<<"$(phase "send-$side" "$count" "$user")"
        [ "$done" = "$count" ] || { echo "mail: send-$side sent $done of $count" >&2; exit 1; }
        echo "$ms" >>"$work/send-$side"
    done
    delivered testuser "$count"
    delivered testuser2 "$count"
    for side in $sides; do
        if [ "$side" = ours ]; then args=(fetch-ours testuser testpass "$work/folder")
        else args=(fetch-plain testuser2 testpass2 "$work/folder"); fi
        read -r done ms <<<"$(phase "${args[@]}")"
        [ "$done" = "$count" ] || { echo "mail: ${args[0]} stored $done of $count" >&2; exit 1; }
        echo "$ms" >>"$work/fetch-$side"
    done
done

# The headline is the worst ratio.
worst=0 worst_line=
worse() { awk -v a="$1" -v b="$worst" 'BEGIN { exit !(a > b) }'; }
for what in send fetch; do
    ours=$(median <"$work/$what-ours") plain=$(median <"$work/$what-plain")
    ratio=$(awk -v a="$ours" -v b="$plain" 'BEGIN { printf "%.3f", a / b }')
    label=sending; [ "$what" = fetch ] && label=fetching
    printf '%-9s %d messages of 4 KB: ours %.1f ms, plain %.1f ms, ratio %s (median of %d)\n' \
        "$label" "$count" "$ours" "$plain" "$ratio" "$rounds"
    if worse "$ratio"; then worst=$ratio worst_line="ours $ours ms ($label), plain $plain ms"; fi
done

post="$root/build/bench/bench_mail_post"
if [ -x "$post" ]; then
    last=$(in_lab env NORVANE_BENCH_NNTP=127.0.0.1:119 "$post" | tee /dev/stderr | tail -n 1)
    r=$(sed -n 's/.*ratio \([0-9.]*\).*/\1/p' <<<"$last")
    echo "posting   500 articles: $last"
    if [ -n "$r" ] && worse "$r"; then worst=$r worst_line="$(sed 's/^[^:]*: //; s/, ratio.*//' <<<"$last") (posting)"; fi
else
    echo "posting   not measured: build/bench/bench_mail_post is not built"
fi
echo "mail: $worst_line, ratio $worst"
