# The demo of tools/run: a private set of the project's real servers (tests/servers) on the
# host's loopback, filled with generated content on its first start, and a mail directory of its
# own whose NEWS.PRM points at them, so that the user's own settings are never read or written.
# Every tools/run that uses the servers leaves its pid in users/; the last one to end stops them.
# Sourced by tools/run after tools/lib.sh.
# shellcheck shell=bash

# Where the program reaches the servers (today with host sockets; its own stack will reach the
# host's loopback through the embedded network's gateway instead). Change it only here.
demo_host=127.0.0.1
# Listening address of the servers, and their ports (the tests' servers use 119/1119/110/25).
demo_listen=127.0.0.1
demo_nntp=11119 demo_nntp_auth=11120 demo_pop3=11110 demo_smtp=11025 demo_innd=11433
demo_state=${XDG_STATE_HOME:-$HOME/.local/state}/norvane
demo_servers=$demo_state/demo-servers
demo_maildir=$demo_state/demo
demo_log=$demo_state/demo-servers.log
demo_py=$root/tools/demo/demo.py

# demo_wanted ARGS...: true when the program given ARGS would find no news server anywhere.
demo_wanted() { ! python3 "$demo_py" server-given "$root/build/" "$@"; }

# Server scripts need root; a user with password-less sudo gets them run that way. The daemons
# they start must not keep the lock file open.
demo_root() {
    if [ "$(id -u)" = 0 ]; then "$@" {demo_lock}>&-; else sudo -n "$@" {demo_lock}>&-; fi
}

demo_cannot() {
    cat >&2 <<MSG
tools/run: cannot start the demo servers: $1
The demo runs real news and mail servers (INN, Postfix, Dovecot) on 127.0.0.1, which needs root
to install the packages, bind and run them. Either run it as root (sudo tools/run --demo), or
name your own news server (tools/run -nntp-host=HOST), or start without the demo (tools/run --no-demo).
MSG
    [ ! -s "$demo_log" ] || { echo "The end of $demo_log:" >&2; tail -n 8 "$demo_log" >&2; }
    exit 1
}

# Drops the pids of tools/run processes that are gone; gives the number left.
demo_users() {
    local f n=0
    for f in "$demo_servers/users"/*; do
        [ -e "$f" ] || continue
        if kill -0 "${f##*/}" 2>/dev/null; then n=$((n + 1)); else rm -f "$f"; fi
    done
    echo $n
}

demo_fill() {
    local s=$root/tests/servers
    echo "tools/run: filling the demo servers with sample news and mail"
    demo_root "$s/reset" "$demo_servers" &&
        demo_root "$s/newgroup" "$demo_servers" demo.announce demo.talk demo.programming demo.binaries &&
        python3 "$demo_py" articles | demo_root "$s/inject" "$demo_servers" &&
        python3 "$demo_py" welcome "$demo_listen" "$demo_smtp" &&
        touch "$demo_servers/filled"
}

# demo_up: the servers running (started and filled if need be), this process counted as a user.
demo_up() {
    if [ "$(id -u)" != 0 ] && ! sudo -n true 2>/dev/null; then
        demo_cannot "not running as root"
    fi
    mkdir -p "$demo_servers/users" "$demo_maildir"
    exec {demo_lock}>"$demo_servers/users/.lock"
    flock "$demo_lock"
    demo_users >/dev/null
    : > "$demo_servers/users/$$"
    trap demo_down EXIT
    trap 'exit 130' INT TERM
    if ! demo_root "$root/tests/servers/start" "$demo_servers" --listen "$demo_listen" \
            --nntp "$demo_nntp" --nntp-auth "$demo_nntp_auth" --pop3 "$demo_pop3" \
            --smtp "$demo_smtp" --innd "$demo_innd" --tls off >>"$demo_log" 2>&1; then
        demo_cannot "the servers did not start (is something else on ports $demo_nntp, $demo_smtp, $demo_pop3?)"
    fi
    if [ ! -e "$demo_servers/filled" ]; then
        demo_fill >>"$demo_log" 2>&1 || demo_cannot "filling them with sample content failed"
    fi
    [ -e "$demo_maildir/NEWS.PRM" ] || (umask 077
        python3 "$demo_py" settings "$demo_host" "$demo_nntp" "$demo_smtp" "$demo_pop3" >"$demo_maildir/NEWS.PRM")
    flock -u "$demo_lock"
}

# demo_down: this process no longer uses the servers; the last user stops them.
demo_down() {
    flock "$demo_lock"
    rm -f "$demo_servers/users/$$"
    if [ "$(demo_users)" = 0 ]; then
        demo_root "$root/tests/servers/stop" "$demo_servers" >>"$demo_log" 2>&1 || true
    fi
    flock -u "$demo_lock"
}
