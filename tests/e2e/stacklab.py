"""Helpers for the kernel tests of the stack: the headless harness on a lab device, echo
requests from the namespace's kernel, raw frames onto the TAP."""
import os
import select
import signal
import socket
import struct
import subprocess
import sys
import time

SKIP = 77
STACK_IP = "192.168.77.2"
STACK_MAC = "02:00:00:77:00:02"
TUN_IP = "192.168.78.2"


def lab_or_skip():
    lab = os.environ.get("NORVANE_LAB")
    if not lab:
        print("NORVANE_LAB not set: run inside a lab namespace (skipped)")
        sys.exit(SKIP)
    return lab


def harness_path():
    return os.path.join(os.environ.get("NORVANE_BUILD_DIR", "build"), "stack_harness")


def checksum(data):
    if len(data) % 2:
        data += b"\0"
    s = sum(struct.unpack("!%dH" % (len(data) // 2), data))
    while s >> 16:
        s = (s & 0xFFFF) + (s >> 16)
    return ~s & 0xFFFF


def echo_request(ident, seq, data):
    """An ICMP echo request carrying `data`, checksum filled in."""
    head = struct.pack("!BBHHH", 8, 0, 0, ident, seq)
    return struct.pack("!BBHHH", 8, 0, checksum(head + data), ident, seq) + data


def run(*cmd, check=True):
    return subprocess.run(cmd, check=check, capture_output=True, text=True).stdout


class Harness:
    """The stack on a frame driver, polled by the harness until stopped."""

    def __init__(self, driver, *args):
        self.proc = subprocess.Popen([harness_path(), driver, *args], stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, text=True)
        self.address = self.mac = None
        line = self._readline(15)
        if not line.startswith("ready "):
            err = self.proc.stderr.read() if self.proc.poll() is not None else ""
            self.proc.kill()
            raise RuntimeError("harness did not start: %r %s" % (line, err))
        _, self.address, self.mac = line.split()

    def _readline(self, timeout):
        r, _, _ = select.select([self.proc.stdout], [], [], timeout)
        return self.proc.stdout.readline().strip() if r else ""

    def stop(self):
        """Stops the harness; gives (exit code, counters dict, log text)."""
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
        try:
            out, err = self.proc.communicate(timeout=10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            out, err = self.proc.communicate()
        counters = {}
        for line in out.splitlines():
            if line.startswith("counters "):
                words = line.split()[1:]
                counters = {words[i]: int(words[i + 1]) for i in range(0, len(words) - 1, 2)}
        return self.proc.returncode, counters, err

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        if self.proc.poll() is None:
            self.stop()


class Pinger:
    """ICMP echo from the namespace's kernel through a raw socket."""

    def __init__(self):
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_RAW, socket.IPPROTO_ICMP)
        self.ident = os.getpid() & 0xFFFF
        self.seq = 0

    def close(self):
        self.sock.close()

    def echo(self, dest, size, timeout=1.0):
        """Sends one echo request with `size` data bytes; gives the reply's data or None."""
        self.seq = (self.seq + 1) & 0xFFFF
        data = bytes((i * 31 + self.seq) & 0xFF for i in range(size))
        self.sock.sendto(echo_request(self.ident, self.seq, data), (dest, 0))
        end = time.monotonic() + timeout
        while True:
            left = end - time.monotonic()
            if left <= 0:
                return None
            r, _, _ = select.select([self.sock], [], [], left)
            if not r:
                return None
            pkt, addr = self.sock.recvfrom(65535)
            ihl = (pkt[0] & 15) * 4
            icmp = pkt[ihl:]
            if addr[0] != dest or len(icmp) < 8:
                continue
            typ, _, _, ident, seq = struct.unpack("!BBHHH", icmp[:8])
            if typ == 0 and ident == self.ident and seq == self.seq:
                if checksum(icmp) != 0:
                    raise AssertionError("echo reply with a bad ICMP checksum (size %d)" % size)
                return icmp[8:] if icmp[8:] == data else b"MISMATCH"


def raw_frames(device, frames):
    """Writes Ethernet frames onto the kernel end of the TAP: the stack receives them."""
    s = socket.socket(socket.AF_PACKET, socket.SOCK_RAW)
    s.bind((device, 0))
    for f in frames:
        s.send(f)
    s.close()


def mac_bytes(text):
    return bytes(int(x, 16) for x in text.split(":"))
