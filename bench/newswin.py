"""The news window's figures through the automation channel (run by bench/newswin.sh inside its
lab): the open of the big group beside the engine's scan time given, and ">>" through 1 000
articles of the small group beside a plain ARTICLE round trip.

The reading runs over two paths. Over the lab's TAP the program's stack is a host on a wire to the
lab's kernel, and the plain client reaches the same INN2 over the kernel's TCP from the lab's peer
namespace across the veth: one TCP each, the same path, and the headline. Over slirp (the default
network) the program's segments pass libslirp's TCP to the host's loopback, where the plain client
connects directly."""

import os
import socket
import statistics
import subprocess
import sys
import tempfile
import time

from automation import Norvane

GROUPS, ITEMS, VIEWER, NEXT = 201, 202, 203, 205
READS = 1000

# path: the program's environment for it, and where the plain client connects from (a namespace
# beside the lab's, or None for the lab's own) and to.
PATHS = {
    "tap": ({"NORVANE_PKTDRV": "tap:nvtap0", "myip": "192.168.77.2", "netmask": "255.255.255.0",
             "nntp-host": "192.168.77.1"}, "-peer", "192.168.79.1"),
    "slirp": ({"NORVANE_PKTDRV": "slirp", "nntp-host": "127.0.0.1"}, None, "127.0.0.1"),
}


def open_group(big):
    """Milliseconds from the double click on the group to an idle program with the pane filled."""
    d = tempfile.mkdtemp(prefix="nvbench")
    with open(d + "/NEWS.INI", "wb") as f:
        f.write(f"{big} Y\r\n".encode())
    with Norvane(maildir=d, env={"nntp-host": "127.0.0.1"}, start_timeout=120) as p:
        p.start_up()
        t0 = time.perf_counter()
        p.request("activate", window="News", control=GROUPS, index=0)
        state = p.wait_idle(600000)
        ms = (time.perf_counter() - t0) * 1000
        items = [c for c in p.dump("News")["controls"] if c["id"] == ITEMS][0]["items"]
        assert state == "idle" and len(items) == 100000, (state, len(items))
        p.quit()
    return ms


def read_on(small, path, step=None):
    """Microseconds per article of ">>" in the viewer over `path`, each one loaded, marked read and
    shown: the button clicked, or with `step` a key pressed in the viewer."""
    d = tempfile.mkdtemp(prefix="nvbench")
    with open(d + "/NEWS.INI", "wb") as f:
        f.write(f"{small} Y\r\n".encode())
    with Norvane(maildir=d, env=PATHS[path][0], start_timeout=120) as p:
        p.start_up()
        p.request("activate", window="News", control=GROUPS, index=0)
        p.wait_idle(600000)
        p.request("activate", window="News", control=ITEMS, index=0)
        p.wait_idle()
        # One request clicks READS times, so that the channel's own round trip is counted once;
        # between two clicks the program repaints what the last one changed.
        t0 = time.perf_counter()
        if step:
            p.request("key", window="News", control=VIEWER, key=step, times=READS)
        else:
            p.request("click", window="News", control=NEXT, times=READS)
        p.wait_idle()
        us = (time.perf_counter() - t0) * 1e6 / READS
        pos = p.dump("News")["position"]
        assert pos == f"{READS + 1} of 10000", pos
        p.quit()
    return us


def plain_article(small, host):
    """Microseconds of one ARTICLE round trip of a plain client over the first 1 000 articles. It
    acknowledges at once (quick ACK re-armed after every receive), so that the server's last small
    segment of a reply does not wait for a delayed acknowledgement."""
    s = socket.create_connection((host, 119))
    s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    buf = b""

    def until(end):
        nonlocal buf
        while end not in buf:
            chunk = s.recv(65536)
            s.setsockopt(socket.IPPROTO_TCP, socket.TCP_QUICKACK, 1)
            if not chunk:
                raise EOFError
            buf += chunk
        at = buf.index(end) + len(end)
        got, buf = buf[:at], buf[at:]
        return got

    until(b"\r\n")
    s.sendall(f"GROUP {small}\r\n".encode())
    first = int(until(b"\r\n").split()[2])
    times = []
    for n in range(first, first + READS):
        t0 = time.perf_counter()
        s.sendall(f"ARTICLE {n}\r\n".encode())
        reply = until(b"\r\n")
        if reply.startswith(b"220"):
            until(b"\r\n.\r\n")
        times.append((time.perf_counter() - t0) * 1e6)
    s.close()
    return statistics.median(times), statistics.mean(times)


def plain_over(small, path, lab):
    """plain_article over `path`: in the peer namespace by a process of its own when the path asks."""
    _, netns, host = PATHS[path]
    if netns is None:
        return plain_article(small, host)
    out = subprocess.run(["ip", "netns", "exec", lab + netns, sys.executable, os.path.abspath(__file__), "--plain",
                          small, host], check=True, capture_output=True, text=True).stdout.split()
    return float(out[0]), float(out[1])


def reading(small, path, lab):
    """The figures of next-unread over `path`: F8's and >>'s microseconds, the plain median and mean."""
    by_key = read_on(small, path, "F8")
    per = read_on(small, path)
    median, mean = plain_over(small, path, lab)
    return by_key, per, median, mean


def main():
    if sys.argv[1] == "--plain":
        print("%f %f" % plain_article(sys.argv[2], sys.argv[3]))
        return
    reads_only = sys.argv[1] == "--reads-only"
    if reads_only:
        del sys.argv[1]
    lab, big, small, engine_ms = sys.argv[1], sys.argv[2], sys.argv[3], float(sys.argv[4])
    if not reads_only:
        opens = [open_group(big) for _ in range(3)]
        window_ms = statistics.median(opens)
        print(f"open of {big} in the window: {window_ms:.1f} ms (runs {', '.join(f'{o:.0f}' for o in opens)}), "
              f"engine scan {engine_ms:.1f} ms, ratio {window_ms / engine_ms:.2f} (goal <= 1.2)")
    figures = {}
    for path, what in (("tap", "over the lab's TAP (ours on our stack, the plain client on the kernel's TCP "
                                "across the veth)"),
                       ("slirp", "over slirp (ours through libslirp's TCP to the host's loopback, the plain "
                                 "client on the loopback)")):
        by_key, per, median, mean = figures[path] = reading(small, path, lab)
        print(what + ":")
        print(f"  F8 (the key of >>) through {READS} articles: {by_key:.0f} us per article, "
              f"ratio {by_key / mean:.2f}")
        print(f"  >> through {READS} articles: {per:.0f} us per article, plain ARTICLE round trip {median:.0f} us "
              f"(mean {mean:.0f}), ratio {per / mean:.2f} (goal <= 2)")
    _, per, _, mean = figures["tap"]
    _, sper, _, smean = figures["slirp"]
    print(f"newswin: ours {per:.0f} us, plain ARTICLE {mean:.0f} us, ratio {per / mean:.2f} "
          f"(over the TAP, the same path for both; over slirp {sper:.0f} us beside {smean:.0f}, "
          f"ratio {sper / smean:.2f})")


if __name__ == "__main__":
    main()
