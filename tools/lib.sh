# Shared by the tools: package installation, the build, the test lab and servers.
# shellcheck shell=bash

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# Debian packages the build and the tests need.
build_packages=(cmake ninja-build g++ pkg-config qt6-base-dev libgl-dev libgtest-dev libgmock-dev
                libbenchmark-dev libslirp-dev libssl-dev libglib2.0-dev libxkbcommon-dev fonts-dejavu-core python3)
test_packages=(clang libclang-rt-14-dev xvfb xauth sharutils iproute2 iputils-ping poppler-utils openssl)

as_root() { if [ "$(id -u)" = 0 ]; then "$@"; else sudo "$@"; fi; }

ensure_packages() {
    local missing=() p
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "installing: ${missing[*]}"
    as_root env DEBIAN_FRONTEND=noninteractive apt-get update -q >/dev/null || true
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
}

build_program() {
    ensure_packages "${build_packages[@]}"
    cmake -S "$root" -B "$root/build" -G Ninja >/dev/null
    cmake --build "$root/build" -j "$(nproc)"
}

# The test lab (a network namespace, tests/lab) and the real servers in it (tests/servers).
lab_dir=$root/tests/lab
servers_dir=$root/tests/servers
lab_name=${NORVANE_LAB:-nvlab-test}
lab_started=0
servers_started=0

# The real servers in the lab (tests/servers): one private instance with its state in servers_state.
servers_state=${NORVANE_SERVERS_STATE:-/var/lib/norvane-test-servers}

servers_up() {
    "$servers_dir/install" >/dev/null
    # A set left running by an earlier run, in whatever namespace, goes first.
    "$servers_dir/stop" "$servers_state" >/dev/null 2>&1 || true
    ip netns exec "$lab_name" "$servers_dir/start" "$servers_state" >/dev/null
}

servers_down() {
    "$servers_dir/stop" "$servers_state" >/dev/null 2>&1 || true
}

# Checks every server from a client inside the lab, then brings back the known content.
servers_selftest() {
    if ! ip netns exec "$lab_name" "$servers_dir/selftest" --dir "$servers_state" >"$root/build/servers-selftest.log" 2>&1; then
        grep -v '^ok' "$root/build/servers-selftest.log"
        return 1
    fi
    ip netns exec "$lab_name" "$servers_dir/reset" "$servers_state" >/dev/null
}

# A fresh lab: one left under the same name by an earlier run goes first.
lab_up() {
    "$lab_dir/install" >/dev/null
    "$lab_dir/down" "$lab_name" >/dev/null 2>&1 || true
    "$lab_dir/up" "$lab_name" >/dev/null
    lab_started=1
    servers_up
    servers_started=1
}

lab_down() {
    [ "$servers_started" = 1 ] && servers_down
    [ "$lab_started" = 1 ] && { "$lab_dir/down" "$lab_name" >/dev/null 2>&1 || true; }
    servers_started=0
    lab_started=0
}
