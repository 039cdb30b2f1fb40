#!/usr/bin/env python3
"""ping_rtt.py OURS PEER COUNT: interleaved echo round trips to two addresses through one raw
socket; prints median and 99th percentile of each and the headline line."""
import os
import select
import socket
import struct
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from stacklab import echo_request  # noqa: E402


def main():
    ours, peer, count = sys.argv[1], sys.argv[2], int(sys.argv[3])
    sock = socket.socket(socket.AF_INET, socket.SOCK_RAW, socket.IPPROTO_ICMP)
    ident = os.getpid() & 0xFFFF
    rtts = {ours: [], peer: []}
    lost = {ours: 0, peer: 0}
    data = bytes(56)
    seq = 0
    for _ in range(10):  # warm the neighbour caches
        for dest in (ours, peer):
            seq += 1
            sock.sendto(echo_request(ident, seq, data), (dest, 0))
            select.select([sock], [], [], 0.2) and sock.recv(2048)
    time.sleep(0.1)
    while select.select([sock], [], [], 0)[0]:
        sock.recv(2048)
    for i in range(count):
        for dest in (ours, peer):
            seq = (seq + 1) & 0xFFFF
            msg = echo_request(ident, seq, data)
            t0 = time.perf_counter_ns()
            sock.sendto(msg, (dest, 0))
            end = t0 + 1_000_000_000
            got = False
            while not got:
                left = (end - time.perf_counter_ns()) / 1e9
                if left <= 0 or not select.select([sock], [], [], left)[0]:
                    break
                pkt, addr = sock.recvfrom(2048)
                t1 = time.perf_counter_ns()
                icmp = pkt[(pkt[0] & 15) * 4:]
                if addr[0] == dest and icmp[0] == 0 and struct.unpack("!HH", icmp[4:8]) == (ident, seq):
                    rtts[dest].append((t1 - t0) / 1000.0)
                    got = True
            if not got:
                lost[dest] += 1

    def stats(v):
        v = sorted(v)
        return v[len(v) // 2], v[min(len(v) - 1, int(len(v) * 0.99))]

    om, o99 = stats(rtts[ours])
    pm, p99 = stats(rtts[peer])
    print("stack over TAP:   median %.1f us, p99 %.1f us, lost %d of %d" % (om, o99, lost[ours], count))
    print("kernel over veth: median %.1f us, p99 %.1f us, lost %d of %d" % (pm, p99, lost[peer], count))
    print("ping: ours %.1f us, kernel %.1f us, ratio %.2f" % (om, pm, om / pm))


if __name__ == "__main__":
    main()
