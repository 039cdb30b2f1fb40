"""A plain client on the kernel's UDP: each name of the file (one a line) asked as an address
query of the same form the stack sends, one at a time, waiting for each reply. Prints
"kernel COUNT ANSWERED MICROSECONDS"."""
import socket
import struct
import sys
import time


def query(ident, name):
    q = struct.pack("!HHHHHH", ident, 0x0100, 1, 0, 0, 0)
    for label in name.rstrip(".").split("."):
        q += bytes([len(label)]) + label.encode()
    return q + b"\0" + struct.pack("!HH", 1, 1)


def main():
    server, path = sys.argv[1], sys.argv[2]
    names = [l.strip() for l in open(path) if l.strip()]
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.settimeout(4)
    s.connect((server, 53))
    answered = 0
    start = time.monotonic()
    for i, name in enumerate(names):
        ident = (i + 1) & 0xFFFF
        s.send(query(ident, name))
        while True:
            r = s.recv(512)
            if struct.unpack("!H", r[:2])[0] == ident:
                break
        answered += 1
    us = int((time.monotonic() - start) * 1e6)
    print("kernel %d %d %d" % (len(names), answered, us))


main()
