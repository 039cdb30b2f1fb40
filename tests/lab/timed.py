#!/usr/bin/env python3
"""RFC 868 time on UDP and TCP port 37 of every address of the namespace it runs in: four bytes,
big-endian seconds since 1900. Runs in the foreground until SIGTERM; its process name is
nvlab-time, so the lab scripts can tell it from any other python."""
import ctypes
import select
import signal
import socket
import struct
import sys
import time

EPOCH_1900 = 2208988800


def now_1900():
    return struct.pack("!I", (int(time.time()) + EPOCH_1900) & 0xFFFFFFFF)


def main():
    port = int(sys.argv[1]) if len(sys.argv) > 1 else 37
    ctypes.CDLL(None).prctl(15, b"nvlab-time", 0, 0, 0)  # PR_SET_NAME
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    udp = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    udp.bind(("0.0.0.0", port))
    tcp = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    tcp.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    tcp.bind(("0.0.0.0", port))
    tcp.listen(16)
    print("time service on udp and tcp port %d" % port, flush=True)
    while True:
        ready, _, _ = select.select([udp, tcp], [], [])
        if udp in ready:
            try:
                _, peer = udp.recvfrom(2048)
                udp.sendto(now_1900(), peer)
            except OSError as e:  # one unreachable client must not end the service
                print("udp: %s" % e, flush=True)
        if tcp in ready:
            try:
                conn, _ = tcp.accept()
                conn.settimeout(1)
                conn.sendall(now_1900())
                conn.close()
            except OSError as e:
                print("tcp: %s" % e, flush=True)


if __name__ == "__main__":
    main()
