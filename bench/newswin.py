"""The news window's figures through the automation channel (run by bench/newswin.sh inside its
lab): the open of the big group beside the engine's scan time given, and ">>" through 1 000
articles of the small group beside a plain ARTICLE round trip."""

import socket
import statistics
import sys
import tempfile
import time

from automation import Norvane

GROUPS, ITEMS, VIEWER, NEXT = 201, 202, 203, 205
READS = 1000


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


def read_on(small, step=None):
    """Microseconds per article of ">>" in the viewer, each one loaded, marked read and shown: the
    button clicked, or with `step` a key pressed in the viewer."""
    d = tempfile.mkdtemp(prefix="nvbench")
    with open(d + "/NEWS.INI", "wb") as f:
        f.write(f"{small} Y\r\n".encode())
    with Norvane(maildir=d, env={"nntp-host": "127.0.0.1"}, start_timeout=120) as p:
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


def plain_article(small):
    """Microseconds of one ARTICLE round trip of a plain client over the first 1 000 articles. It
    acknowledges at once (quick ACK re-armed after every receive), so that the server's last small
    segment of a reply does not wait for a delayed acknowledgement."""
    s = socket.create_connection(("127.0.0.1", 119))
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


def main():
    big, small, engine_ms = sys.argv[1], sys.argv[2], float(sys.argv[3])
    opens = [open_group(big) for _ in range(3)]
    window_ms = statistics.median(opens)
    print(f"open of {big} in the window: {window_ms:.1f} ms (runs {', '.join(f'{o:.0f}' for o in opens)}), "
          f"engine scan {engine_ms:.1f} ms, ratio {window_ms / engine_ms:.2f} (goal <= 1.2)")
    per = read_on(small)
    by_key = read_on(small, "F8")
    median, mean = plain_article(small)
    print(f"F8 (the key of >>) through {READS} articles: {by_key:.0f} us per article")
    print(f">> through {READS} articles: {per:.0f} us per article, plain ARTICLE round trip {median:.0f} us "
          f"(mean {mean:.0f}), ratio {per / mean:.2f} (goal <= 2)")
    print(f"newswin: ours {per:.0f} us, plain ARTICLE {mean:.0f} us, ratio {per / mean:.2f}")


if __name__ == "__main__":
    main()
