# Shared by the scan and news-window benchmarks (sourced, with lab_name, servers_state and
# servers_dir set): the two groups of 100 000 and 10 000 articles they read, posted when missing.
# shellcheck shell=bash

# Articles in a group as the server's active file counts them, 0 when there is no such group.
group_count() {
    ip netns exec "$lab_name" python3 - "$1" <<'PY'
import socket, sys
s = socket.create_connection(("127.0.0.1", 119)); f = s.makefile("rwb"); f.readline()
f.write(("GROUP %s\r\n" % sys.argv[1]).encode()); f.flush()
r = f.readline().decode().split()
print(r[1] if r and r[0] == "211" else 0)
PY
}

# ensure_scan_groups BIG SMALL FRESH: the servers reset and both groups posted again when FRESH is 1
# or either group does not hold its count (posting takes a minute, so a kept instance is reused).
ensure_scan_groups() {
    local big=$1 small=$2 fresh=$3
    if [ "$fresh" = 1 ] || [ "$(group_count "$big")" -ne 100000 ] || [ "$(group_count "$small")" -ne 10000 ]; then
        echo "posting 100 000 and 10 000 articles"
        ip netns exec "$lab_name" "$servers_dir/reset" "$servers_state" >/dev/null 2>&1 || true
        ip netns exec "$lab_name" "$servers_dir/newgroup" "$servers_state" "$big" "$small" >/dev/null
        ip netns exec "$lab_name" "$servers_dir/post-articles" "$servers_state" 100000 "$big" >/dev/null
        ip netns exec "$lab_name" "$servers_dir/post-articles" "$servers_state" 10000 "$small" >/dev/null
    fi
}
