#!/usr/bin/env python3
"""A wire with delay: holds a lab device (a TAP or a TUN) where a stack would, reads the stack's
frames from a device of the same kind (the stack attaches there instead) through a packet
socket, and passes every frame on after --delay ms, varied by up to --jitter ms either side.
Frames keep their order in each direction unless --reorder. Runs until SIGTERM under the
process name nvlab-wire.

    wire.py tap|tun KERNEL_DEV STACK_DEV --delay MS [--jitter MS] [--reorder]"""
import argparse
import ctypes
import fcntl
import heapq
import os
import random
import select
import signal
import socket
import struct
import sys
import time

TUNSETIFF = 0x400454CA
IFF_TUN, IFF_TAP, IFF_NO_PI = 0x0001, 0x0002, 0x1000
ETH_P_ALL, ETH_P_IP = 0x0003, 0x0800
PACKET_OUTGOING = 4


def attach(name, mode):
    fd = os.open("/dev/net/tun", os.O_RDWR | os.O_NONBLOCK)
    fcntl.ioctl(fd, TUNSETIFF, struct.pack("16sH22x", name.encode(), (IFF_TAP if mode == "tap" else IFF_TUN) | IFF_NO_PI))
    return fd


def main():
    p = argparse.ArgumentParser()
    p.add_argument("mode", choices=("tap", "tun"))
    p.add_argument("kernel_dev")
    p.add_argument("stack_dev")
    p.add_argument("--delay", type=int, required=True)
    p.add_argument("--jitter", type=int, default=0)
    p.add_argument("--reorder", action="store_true")
    a = p.parse_args()
    ctypes.CDLL(None).prctl(15, b"nvlab-wire", 0, 0, 0)  # PR_SET_NAME
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))

    kernel = attach(a.kernel_dev, a.mode)
    stack = socket.socket(socket.AF_PACKET, socket.SOCK_RAW, socket.htons(ETH_P_ALL))
    stack.bind((a.stack_dev, 0))
    stack.setblocking(False)

    def to_kernel(frame):
        os.write(kernel, frame)

    def to_stack(frame):
        if a.mode == "tap":
            stack.send(frame)
        else:  # no link header to say what the datagram is
            stack.sendto(frame, (a.stack_dev, ETH_P_IP))

    queue = []           # (due, sequence, send, frame)
    last_due = {}        # per direction: the latest due time, which keeps frames in order
    seq = 0

    def hold(frame, send):
        nonlocal seq
        due = time.monotonic() + max(0.0, a.delay + random.uniform(-a.jitter, a.jitter)) / 1000
        if not a.reorder:
            due = max(due, last_due.get(send, 0.0))
            last_due[send] = due
        seq += 1
        heapq.heappush(queue, (due, seq, send, frame))

    print("wire --delay %d --jitter %d%s" % (a.delay, a.jitter, " --reorder" if a.reorder else ""), flush=True)
    while True:
        timeout = max(0.0, queue[0][0] - time.monotonic()) if queue else None
        ready, _, _ = select.select([kernel, stack], [], [], timeout)
        if kernel in ready:
            try:
                hold(os.read(kernel, 65536), to_stack)
            except BlockingIOError:
                pass
        if stack in ready:
            try:
                frame, addr = stack.recvfrom(65536)
                if addr[2] != PACKET_OUTGOING:
                    hold(frame, to_kernel)
            except BlockingIOError:
                pass
        now = time.monotonic()
        while queue and queue[0][0] <= now:
            _, _, send, frame = heapq.heappop(queue)
            try:
                send(frame)
            except OSError:
                pass  # no stack attached, or the device is going: the frame is lost, as on a wire


if __name__ == "__main__":
    main()
