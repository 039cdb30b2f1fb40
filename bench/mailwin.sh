#!/usr/bin/env bash
# The mail window opening a folder of 100 000 messages beside the store's scan alone
# (bench/mailwin.py); needs no servers or lab.
set -euo pipefail
source "$(dirname "$0")/../tools/lib.sh"
[ -x "$root/build/bench/bench_mailwin_scan" ] || build_program >/dev/null
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
exec python3 "$root/bench/mailwin.py" "$@"
