# Shared by the lab scripts: the lab's names and addresses, and how they find and stop what
# they started. Sourced, never run.
# shellcheck shell=bash

lab_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# The wire. The tests and benchmarks use these names and addresses as they are.
tap=nvtap0                  # Ethernet side: the stack opens it as tap:nvtap0
kernel_mac=02:00:00:77:00:01
kernel_ip=192.168.77.1      # /24: router, name server, time server for the stack
stack_mac=02:00:00:77:00:02
stack_ip=192.168.77.2       # what BOOTP and RARP give stack_mac
stack_name=stack
pool=192.168.77.100,192.168.77.199   # BOOTP for any other MAC
tun=nvtun0                  # point-to-point side: no link header, no ARP
tun_kernel_ip=192.168.78.1
tun_stack_ip=192.168.78.2
veth=nvveth0                # to a second kernel: the peer namespace NAME-peer
veth_peer=nvveth1
veth_ip=192.168.79.1
peer_ip=192.168.79.2
zone=lab.test
delay_tap=nvdly0            # where the stack attaches while a delay is on (see impair):
delay_tun=nvdly1            #   instead of nvtap0, and instead of nvtun0
sink=nvsink0                # swallows the kernel's frames that impair loses

state_root=/run/norvane-lab
python=/usr/bin/python3     # Debian's, which install provides; a pid of ours is this program

die() { echo "${0##*/}: $*" >&2; exit 1; }

need_root() { [ "$(id -u)" = 0 ] || die "must run as root"; }

# lab_name NAME: checks a lab name and sets lab, peer and state for it.
lab_name() {
    case "$1" in
        ''|-*|.*|*[!A-Za-z0-9_.-]*) die "bad lab name '$1'" ;;
    esac
    [ ${#1} -le 40 ] || die "lab name '$1' is longer than 40 characters"
    lab=$1
    peer=$1-peer
    state=$state_root/$1
}

netns_exists() { [ -e "/run/netns/$1" ]; }

# alive PID NAME: PID runs a program whose process name is NAME and has not exited. Daemons are
# reparented to init, which may leave them zombies for a while: a zombie counts as stopped.
alive() {
    local stat rest
    case "$1" in ''|*[!0-9]*) return 1 ;; esac
    [ "$(cat "/proc/$1/comm" 2>/dev/null)" = "$2" ] || return 1
    stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
    rest=${stat##*) }
    case "${rest%% *}" in Z|X|'') return 1 ;; esac
}

# pid_of FILE NAME: the pid in FILE when it still runs NAME.
pid_of() {
    local p
    [ -s "$1" ] || return 1
    p=$(head -n 1 "$1")
    alive "$p" "$2" && echo "$p"
}

# stop FILE NAME: ends the process of pid file FILE if it still is NAME, then removes FILE.
stop() {
    local p i
    if p=$(pid_of "$1" "$2"); then
        kill "$p" 2>/dev/null || true
        for ((i = 0; i < 100; i++)); do alive "$p" "$2" || break; sleep 0.02; done
        alive "$p" "$2" && kill -9 "$p" 2>/dev/null
        echo "stopped $2 (pid $p)"
    fi
    rm -f "$1"
}

# wait_for SECONDS COMMAND...: retries COMMAND every 50 ms until it succeeds or time is up.
wait_for() {
    local n=$(($1 * 20)) i
    shift
    for ((i = 0; i < n; i++)); do "$@" && return 0; sleep 0.05; done
    return 1
}
