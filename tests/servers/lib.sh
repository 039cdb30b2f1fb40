# Sourced by the server scripts: the instance layout and helpers, no actions.
# shellcheck shell=bash
#
# An instance is a state directory DIR that holds everything of one set of
# servers: configs, news spool and database, mail queue, mailboxes, pid files,
# sockets and logs. Two instances (say one in a test namespace, one on the
# host's loopback) run side by side as long as their ports differ or they
# run in different network namespaces.
HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

MAIL_DOMAIN=lab.test
NEWS_HOST=news.lab.test
# name:password; each reads news on the login port and have a mailbox.
ACCOUNTS="testuser:testpass testuser2:testpass2 testuser3:testpass3"
# The daemons that deliver and read mail act as this existing system user,
# so that an instance needs no users of its own.
MAIL_OWNER=mail
INNBIN=/usr/lib/news/bin

say() { echo "$(basename "$0"): $*"; }
die() { say "$*" >&2; exit 1; }
need_root() {
    [ "$(id -u)" = 0 ] || die "must run as root: it binds ports and runs INN as news, Postfix and Dovecot as their users"
}

# instance DIR: sets STATE (absolute), DATA, the paths below and the ports
# that start recorded (the defaults before the first start).
instance() {
    [ -n "${1:-}" ] || die "no state directory given"
    mkdir -p "$1"
    STATE=$(cd "$1" && pwd)
    NNTP_PORT=119 NNTP_AUTH_PORT=1119 POP3_PORT=110 SMTP_PORT=25 INND_PORT=433 LISTEN=all TLS=on
    tls_ports
    local word
    if [ -f "$STATE/ports" ]; then
        # Read, not sourced: only these names, only ports and addresses.
        for word in $(cat "$STATE/ports"); do
            case $word in
                TLS=on|TLS=off) TLS=${word#*=} ;;
                *_PORT=[0-9]*|LISTEN=*)
                    case " $(echo $PORT_NAMES) " in *" ${word%%=*} "*) ;; *) die "bad $word in $STATE/ports" ;; esac
                    case ${word#*=} in *[!0-9a-fA-F.:all]*) die "bad $word in $STATE/ports" ;; esac
                    printf -v "${word%%=*}" '%s' "${word#*=}" ;;
                *) die "bad $word in $STATE/ports" ;;
            esac
        done
    fi
    TLS_DIR=$STATE/tls
    LOGS=$STATE/logs
    # DATA is what the unprivileged daemons read and write. It lives in DIR
    # when they can reach DIR, else (DIR below a private home) in a place of
    # its own keyed by DIR, with DIR/data pointing there.
    DATA=$STATE/data
    if [ -L "$DATA" ]; then DATA=$(readlink "$DATA"); fi
    NEWS=$DATA/news
    INNCONF=$NEWS/etc/inn.conf
    export INNCONF
    INND_PID=$NEWS/run/innd.pid
    NNRPD_PID=$(nnrpd_pid "$NNTP_PORT")
    NNRPD_AUTH_PID=$(nnrpd_pid "$NNTP_AUTH_PORT")
    PF_CONF=$DATA/postfix/etc
    PF_QUEUE=$DATA/postfix/queue
    POSTFIX_PID=$PF_QUEUE/pid/master.pid
    DOVECOT_CONF=$DATA/dovecot/dovecot.conf
    DOVECOT_PID=$DATA/dovecot/run/master.pid
    MAILBOXES=$DATA/mail
}

# tls_ports: the ports of the TLS servers (with TLS=on). Each bad-certificate
# port presents one certificate of DIR/tls (see certs); the NOTLS ports are
# the same servers without STARTTLS, for clients that must refuse them.
tls_ports() {
    NNTPS_PORT=563 NNTP_NOTLS_PORT=1120
    NNTP_EXPIRED_PORT=5631 NNTP_OTHER_PORT=5632 NNTP_UNKNOWN_PORT=5633
    POP3S_PORT=995 POP3_NOTLS_PORT=1110
    POP3_EXPIRED_PORT=9951 POP3_OTHER_PORT=9952 POP3_UNKNOWN_PORT=9953
    SMTPS_PORT=465 SUBMISSION_PORT=587 SMTP_NOTLS_PORT=2525
    SMTP_EXPIRED_PORT=4651 SMTP_OTHER_PORT=4652 SMTP_UNKNOWN_PORT=4653
}
PORT_NAMES="NNTP_PORT NNTP_AUTH_PORT POP3_PORT SMTP_PORT INND_PORT LISTEN
    NNTPS_PORT NNTP_NOTLS_PORT NNTP_EXPIRED_PORT NNTP_OTHER_PORT NNTP_UNKNOWN_PORT
    POP3S_PORT POP3_NOTLS_PORT POP3_EXPIRED_PORT POP3_OTHER_PORT POP3_UNKNOWN_PORT
    SMTPS_PORT SUBMISSION_PORT SMTP_NOTLS_PORT SMTP_EXPIRED_PORT SMTP_OTHER_PORT SMTP_UNKNOWN_PORT"
# The extra nnrpd of TLS=on: "port:certificate" (certificate "-" for none).
# Those with a certificate speak TLS from the first byte.
tls_nnrpds() {
    echo "$NNTPS_PORT:good $NNTP_EXPIRED_PORT:expired $NNTP_OTHER_PORT:other $NNTP_UNKNOWN_PORT:unknown $NNTP_NOTLS_PORT:-"
}

# The extra Dovecots of TLS=on, "port:certificate" as above: each serves only
# that port, TLS from the first byte, or no TLS at all (no STLS) with "-".
tls_dovecots() {
    echo "$POP3_EXPIRED_PORT:expired $POP3_OTHER_PORT:other $POP3_UNKNOWN_PORT:unknown $POP3_NOTLS_PORT:-"
}
dovecot_pid() { echo "$DATA/dovecot/run-$1/master.pid"; }

# nnrpd_pid PORT: the pid file nnrpd -D writes (no port in the name for 119).
nnrpd_pid() {
    if [ "$1" = 119 ]; then echo "$NEWS/run/nnrpd.pid"; else echo "$NEWS/run/nnrpd-$1.pid"; fi
}

# make_data: creates DATA (see instance) unless it is there.
make_data() {
    [ -e "$STATE/data" ] && return 0
    if runuser -u nobody -- test -x "$STATE" 2>/dev/null; then
        mkdir -m 755 "$STATE/data"
    else
        local away
        away=/var/lib/norvane-servers/$(printf '%s' "$STATE" | sha1sum | cut -c1-16)
        mkdir -p -m 755 "$away"
        ln -s "$away" "$STATE/data"
        DATA=$away
    fi
}

# alive PID: the process exists and is not a zombie (a killed daemon that
# was reparented may stay one for a while).
alive() { [ -r "/proc/$1/stat" ] && ! grep -q '^[0-9]* ([^)]*) Z' "/proc/$1/stat"; }

# pid_of FILE NAME: the pid in FILE if that process is alive and is NAME, so a
# stale file whose pid was reused counts as not running.
pid_of() {
    local pid
    [ -s "$1" ] || return 1
    pid=$(head -n 1 "$1" | tr -dc 0-9)
    [ -n "$pid" ] && alive "$pid" || return 1
    [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = "$2" ] || return 1
    echo "$pid"
}

# here PID: the process runs in this network namespace.
here() { [ "$(readlink "/proc/$1/ns/net")" = "$(readlink /proc/self/ns/net)" ]; }

# running FILE NAME: the daemon runs here; running in another namespace is an
# error, since its ports are not here.
running() {
    local pid
    pid=$(pid_of "$1" "$2") || return 1
    here "$pid" || die "$2 (pid $pid) of $STATE runs in another network namespace: stop it first"
}

# stop_pid FILE NAME [group]: TERM the daemon (with "group" its process group,
# which takes open sessions along), wait up to 10 s, then KILL.
stop_pid() {
    local pid i
    if pid=$(pid_of "$1" "$2"); then
        if [ "${3:-}" = group ] && [ "$(ps -o pgid= -p "$pid" | tr -d ' ')" = "$pid" ]; then
            kill -TERM -- "-$pid" 2>/dev/null
        else
            kill -TERM "$pid" 2>/dev/null
        fi
        for i in $(seq 100); do alive "$pid" || break; sleep 0.1; done
        if alive "$pid"; then
            say "$2 (pid $pid) ignored TERM, killing it"
            kill -KILL "$pid" 2>/dev/null
        fi
    fi
    rm -f "$1"
}

# connect_host: where clients of this namespace reach the instance.
connect_host() { if [ "$LISTEN" = all ]; then echo 127.0.0.1; else echo "$LISTEN"; fi; }

# greeting HOST PORT: the first line the server sends (3 s at most).
greeting() {
    local line
    { exec 3<>"/dev/tcp/$1/$2"; } 2>/dev/null || return 1
    IFS= read -r -t 3 line <&3 || { exec 3<&-; return 1; }
    exec 3<&-
    echo "${line%$'\r'}"
}

# daemon NAME CMD...: run a command that puts a daemon in the background, its
# output in LOGS/NAME.out so that no daemon holds the caller's terminal or
# pipe; shows the end of that file when the command fails.
daemon() {
    local name=$1 out="$LOGS/$1.out"
    shift
    "$@" </dev/null >>"$out" 2>&1 && return 0
    tail -n 5 "$out" >&2
    die "$name did not start"
}

# Daemons started side by side: "CMD & started+=($!)", then all_done waits
# for them; when one failed (it said why), so does the caller.
started=()
all_done() {
    local pid failed=""
    for pid in "${started[@]}"; do wait "$pid" || failed=yes; done
    started=()
    [ -z "$failed" ] || exit 1
}

# as_news CMD...: INN's programs expect to run as news.
as_news() { runuser -u news -- env INNCONF="$INNCONF" "$@"; }

innd_running() { pid_of "$INND_PID" innd >/dev/null; }

# start_innd: start innd unless it runs, and wait until it takes commands.
start_innd() {
    local i
    running "$INND_PID" innd && return 0
    # A killed innd leaves these; its pid file alone makes a new one give up.
    rm -f "$NEWS/run/control" "$NEWS/run/nntpin" "$INND_PID"
    daemon innd as_news "$INNBIN/innd"
    for i in $(seq 100); do
        as_news "$INNBIN/ctlinnd" -s -t 1 mode 2>/dev/null && return 0
        sleep 0.1
    done
    die "innd did not start (see $NEWS/log and the syslog)"
}

# stop_innd: shut innd down cleanly, so it writes out active and history.
stop_innd() {
    innd_running || { rm -f "$INND_PID"; return 0; }
    as_news "$INNBIN/ctlinnd" -s -t 5 shutdown "stopped" || true
    stop_pid "$INND_PID" innd
}

# The syslogd: INN reports only through syslog(3), on /dev/log, which is one
# socket for the whole machine. When nothing listens there, the first
# instance to start runs busybox syslogd; each instance that uses it leaves
# a file in SYSLOG_USERS and the last to stop ends it.
SYSLOG_RUN=/run/norvane-servers
SYSLOG_PID=$SYSLOG_RUN/syslogd.pid
SYSLOG_USERS=$SYSLOG_RUN/syslog-users
SYSLOG_FILE=/var/log/norvane-servers.syslog

syslog_use() {
    mkdir -p "$SYSLOG_USERS"
    if ! pid_of "$SYSLOG_PID" busybox >/dev/null; then
        if [ -S /dev/log ] && logger -u /dev/log --socket-errors=on -t norvane-servers check 2>/dev/null; then
            return 0    # some other syslogd; not ours to stop
        fi
        rm -f /dev/log
        setsid busybox syslogd -n -O "$SYSLOG_FILE" </dev/null >/dev/null 2>&1 &
        echo $! > "$SYSLOG_PID"
    fi
    printf '%s\n' "$STATE" > "$SYSLOG_USERS/$(printf '%s' "$STATE" | sha1sum | cut -c1-16)"
}

syslog_release() {
    rm -f "$SYSLOG_USERS/$(printf '%s' "$STATE" | sha1sum | cut -c1-16)"
    [ -z "$(ls -A "$SYSLOG_USERS" 2>/dev/null)" ] || return 0
    if pid_of "$SYSLOG_PID" busybox >/dev/null; then
        stop_pid "$SYSLOG_PID" busybox
        rm -f /dev/log
    fi
}
