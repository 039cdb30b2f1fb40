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


TAP_DRIVER = ("-myip=" + STACK_IP, "-netmask=255.255.255.0", "-mygateway=192.168.77.1")
TUN_DRIVER = ("-myip=" + TUN_IP, "-netmask=255.255.255.0", "-mygateway=192.168.78.1")
# Each device as the stack sees it: driver (the device itself, and the one it attaches to while a
# delay is on), its address settings, and the kernel's address at the far end.
LINKS = {
    "tap": {"driver": "tap:nvtap0", "delayed": "tap:nvdly0", "device": "nvtap0", "args": TAP_DRIVER,
            "kernel": "192.168.77.1"},
    "tun": {"driver": "tun:nvtun0", "delayed": "tun:nvdly1", "device": "nvtun0", "args": TUN_DRIVER,
            "kernel": "192.168.78.1"},
}


def impair(lab, *args):
    """tests/lab/impair on this lab; raises when it refuses."""
    tool = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "lab", "impair")
    subprocess.run([tool, lab, *args], check=True, capture_output=True, text=True)


class Session:
    """The harness running one TCP session (-connect ...); its stdout lines are read as they come,
    so that a test can act in the middle (signal Cancel, reset the peer)."""

    def __init__(self, driver, *args):
        import queue
        import threading
        self.proc = subprocess.Popen([harness_path(), driver, *args], stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, text=True)
        self.lines = queue.Queue()
        self.stderr = []

        def pump(stream, sink):
            for line in stream:
                sink(line.rstrip("\n"))
            if stream is self.proc.stdout:
                self.lines.put(None)

        self.pumps = [threading.Thread(target=pump, args=(stream, sink), daemon=True)
                      for stream, sink in ((self.proc.stdout, self.lines.put), (self.proc.stderr, self.stderr.append))]
        for t in self.pumps:
            t.start()

    def expect(self, word, timeout=120):
        """The words of the next stdout line that begins with `word`; AssertionError when the
        harness ends or `timeout` seconds pass first."""
        import queue
        end = time.monotonic() + timeout
        seen = []
        while True:
            try:
                line = self.lines.get(timeout=max(0.0, end - time.monotonic()))
            except queue.Empty:
                raise AssertionError("no %r line within %s s; had %r" % (word, timeout, seen))
            if line is None:
                self.lines.put(None)
                raise AssertionError("harness ended without a %r line; had %r; stderr %s"
                                     % (word, seen, "\n".join(self.stderr[-20:])))
            seen.append(line)
            if line.split()[:1] == [word]:
                return line.split()

    def cancel(self):
        self.proc.send_signal(signal.SIGUSR1)

    def finish(self, timeout=60):
        """Waits for the harness to end by itself; its exit code."""
        try:
            return self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
            raise AssertionError("harness did not end")

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        if self.proc.poll() is None:
            self.proc.kill()
        self.proc.wait()
        for t in self.pumps:
            t.join(10)
        self.proc.stdout.close()
        self.proc.stderr.close()


def crc(data):
    import zlib
    return "%08x" % zlib.crc32(data)


class KernelPeer:
    """The namespace kernel's TCP as the peer of one connection: listens on `address`, accepts one
    client, sends `send` while it reads what the client sends, then by `then`:
    "shut" closes its sending side (FIN) as soon as `send` is out and reads on to the client's end;
    "hold" reads to the client's end before it closes;
    "reset" resets the connection (SO_LINGER 0) as soon as `send` is out, reading nothing;
    "close" closes the socket once `read_limit` bytes have come, with more on the way, which the
    kernel answers with a reset."""

    def __init__(self, address, send=b"", then="shut", read_limit=None):
        import threading
        self.server = socket.create_server((address, 0))
        self.port = self.server.getsockname()[1]
        self.send, self.then, self.read_limit = send, then, read_limit
        self.received = bytearray()
        self.error = None
        self.thread = threading.Thread(target=self._run, daemon=True)
        self.thread.start()

    def _run(self):
        import threading
        try:
            self.server.settimeout(120)
            conn, _ = self.server.accept()
            self.server.close()
            conn.settimeout(120)
            if self.then == "reset":
                conn.sendall(self.send)
                conn.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
                conn.close()
                return

            def writer():
                conn.sendall(self.send)
                if self.then == "shut":
                    conn.shutdown(socket.SHUT_WR)

            w = threading.Thread(target=writer, daemon=True)
            w.start()
            while self.read_limit is None or len(self.received) < self.read_limit:
                chunk = conn.recv(65536)
                if not chunk:
                    break
                self.received += chunk
            w.join(120)
            conn.close()
        except OSError as e:
            self.error = e

    def wait(self, timeout=120):
        self.thread.join(timeout)
        if self.thread.is_alive():
            raise AssertionError("the kernel peer did not finish")
        if self.error:
            raise AssertionError("kernel peer: %r" % self.error)


class DroppedPort:
    """An nftables rule in this namespace that silently drops TCP to `port`: a peer that never
    answers the SYN. `syns()` counts what it dropped."""

    def __init__(self, port):
        self.table = "nvtcpdrop%d" % os.getpid()
        rules = ("table inet %s {\n chain input {\n  type filter hook input priority -10; policy accept;\n"
                 "  tcp dport %d tcp flags & (syn | ack) == syn counter drop\n }\n}\n" % (self.table, port))
        subprocess.run(["nft", "-f", "-"], input=rules, check=True, capture_output=True, text=True)

    def syns(self):
        out = run("nft", "list", "table", "inet", self.table)
        return int(out.split("counter packets")[1].split()[0])

    def close(self):
        run("nft", "delete", "table", "inet", self.table, check=False)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
