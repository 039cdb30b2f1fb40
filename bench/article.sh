#!/usr/bin/env bash
# ARTICLE retrievals into display lines with word wrap against INN2, beside a plain blocking client
# reading the same articles on the same connection. The articles (2 000 of about 40 lines, a fifth
# of the lines longer than 80 columns) go into a group of their own, bench.article.<pid>. Inside
# the lab named by NORVANE_LAB (with NORVANE_SERVERS_STATE) when given; otherwise in a lab and
# servers instance of its own, brought up and stopped again here.
set -euo pipefail
source "$(dirname "$0")/../tools/lib.sh"
prog="$root/build/bench/bench_article"
[ -x "$prog" ] || build_program >/dev/null
count=${ARTICLES:-2000}

if [ -n "${NORVANE_LAB:-}" ]; then
    [ -n "${NORVANE_SERVERS_STATE:-}" ] || { echo "article: NORVANE_LAB needs NORVANE_SERVERS_STATE" >&2; exit 1; }
    lab_name=$NORVANE_LAB
else
    lab_name=nvlab-bench-article            # never the lab a test run may have up
    servers_state=/var/lib/norvane-bench-article-servers
    trap 'lab_down; "$servers_dir/stop" "$servers_state" --remove >/dev/null 2>&1 || true' EXIT
    lab_up
fi
group=bench.article.$$
ip netns exec "$lab_name" "$servers_dir/newgroup" "$servers_state" "$group" >/dev/null
awk -v n="$count" -v g="$group" -v run="$$" 'BEGIN {
    srand(7)
    for (i = 1; i <= n; i++) {
        body = ""
        for (l = 1; l <= 40; l++) {
            w = (l % 5 == 0) ? 30 + int(rand() * 30) : 4 + int(rand() * 10)
            line = ""
            for (k = 0; k < w; k++) line = line (k ? " " : "") substr("lorem ipsum dolor sit amet consectetur", 1 + int(rand() * 30), 2 + int(rand() * 6))
            body = body line "\n"
        }
        art = "Path: bench.lab.test!not-for-mail\nFrom: Bench <bench@lab.test>\nNewsgroups: " g "\n" \
              "Subject: bench article " i "\nDate: Fri, 25 Dec 2026 00:00:00 +0000\n" \
              "Message-ID: <bench." run "." i "@lab.test>\nLines: 40\n\n" body
        printf "#! rnews %d\n%s", length(art), art
    }
}' | ip netns exec "$lab_name" "$servers_dir/inject" "$servers_state" >/dev/null
ip netns exec "$lab_name" "$prog" "$group" "$count"
