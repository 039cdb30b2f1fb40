"""Kernel ends of the bulk transfers of bench/tcp.sh.
    tcp_peer.py source ADDRESS PORT BYTES   listens, prints "listening", sends BYTES to the one
                                            client, closes; prints "sent BYTES CRC32"
    tcp_peer.py sink ADDRESS PORT BYTES     connects, reads to the end; prints
                                            "received BYTES CRC32 SECONDS"
"""
import os
import socket
import sys
import time
import zlib


def source(address, port, total):
    server = socket.create_server((address, port))
    print("listening", flush=True)
    conn, _ = server.accept()
    server.close()
    block = os.urandom(1 << 20)
    crc, left = 0, total
    while left:
        piece = block[:min(left, len(block))]
        conn.sendall(piece)
        crc = zlib.crc32(piece, crc)
        left -= len(piece)
    conn.close()
    print("sent %d %08x" % (total, crc), flush=True)


def sink(address, port, total):
    conn = socket.create_connection((address, port), timeout=60)
    start = time.monotonic()
    crc, got = 0, 0
    while True:
        chunk = conn.recv(1 << 16)
        if not chunk:
            break
        crc = zlib.crc32(chunk, crc)
        got += len(chunk)
    print("received %d %08x %.6f" % (got, crc, time.monotonic() - start), flush=True)
    return got == total


if __name__ == "__main__":
    mode, address, port, total = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
    if mode == "source":
        source(address, port, total)
    else:
        sys.exit(0 if sink(address, port, total) else 1)
