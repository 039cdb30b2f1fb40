#!/usr/bin/env python3
"""Checks a lab from the inside: plays the stack on its TAP and TUN with frames built by hand and
asks every service the lab offers. Run by ./selftest inside the lab's namespace; prints one line
per check and "N passed, M failed", exit status 1 when a check failed."""
import fcntl
import os
import random
import select
import socket
import struct
import subprocess
import sys
import time

# The checksum and the ICMP echo request are the ones the kernel tests of the stack build.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from stacklab import checksum, echo_request as icmp_echo  # noqa: E402

TAP, TUN = "nvtap0", "nvtun0"
KERNEL_MAC, STACK_MAC = bytes.fromhex("020000770001"), bytes.fromhex("020000770002")
KERNEL_IP, STACK_IP = "192.168.77.1", "192.168.77.2"
TUN_KERNEL_IP, TUN_STACK_IP = "192.168.78.1", "192.168.78.2"
PEER_IP = "192.168.79.2"
BROADCAST = b"\xff" * 6
TIME_1900 = 2208988800

TUNSETIFF = 0x400454CA
IFF_TUN, IFF_TAP, IFF_NO_PI = 0x0001, 0x0002, 0x1000
ETH_IP, ETH_ARP, ETH_RARP = 0x0800, 0x0806, 0x8035


def aton(text):
    return socket.inet_aton(text)


# --- building frames ------------------------------------------------------------------------

def ipv4(src, dst, proto, payload, ident=None):
    head = struct.pack("!BBHHHBBH4s4s", 0x45, 0, 20 + len(payload), ident or random.randrange(65536), 0, 64,
                       proto, 0, aton(src), aton(dst))
    return head[:10] + struct.pack("!H", checksum(head)) + head[12:] + payload


def udp(src, dst, sport, dport, data):
    head = struct.pack("!HHHH", sport, dport, 8 + len(data), 0)
    pseudo = aton(src) + aton(dst) + struct.pack("!BBH", 0, 17, 8 + len(data))
    c = checksum(pseudo + head + data) or 0xFFFF
    return ipv4(src, dst, 17, head[:6] + struct.pack("!H", c) + data)


def echo_request(src, dst, ident, seq, data=b"norvane lab"):
    return ipv4(src, dst, 1, icmp_echo(ident, seq, data))


def ether(dst, ethertype, payload, src=STACK_MAC):
    return dst + src + struct.pack("!H", ethertype) + payload


def arp(op, sha, spa, tha, tpa):
    return struct.pack("!HHBBH6s4s6s4s", 1, 0x0800, 6, 4, op, sha, spa, tha, tpa)


# --- reading frames -------------------------------------------------------------------------

class Datagram:
    """An IPv4 datagram whose header and (for ICMP and UDP) payload checksums hold."""

    def __init__(self, raw):
        ihl = (raw[0] & 15) * 4
        if raw[0] >> 4 != 4 or len(raw) < ihl or checksum(raw[:ihl]):
            raise ValueError("bad IPv4 header")
        total = struct.unpack("!H", raw[2:4])[0]
        self.proto, self.ttl = raw[9], raw[8]
        self.src, self.dst = socket.inet_ntoa(raw[12:16]), socket.inet_ntoa(raw[16:20])
        self.body = raw[ihl:total]
        if self.proto == 1 and checksum(self.body):
            raise ValueError("bad ICMP checksum")
        if self.proto == 17:
            c = struct.unpack("!H", self.body[6:8])[0]
            pseudo = raw[12:20] + struct.pack("!BBH", 0, 17, len(self.body))
            if c and checksum(pseudo + self.body):
                raise ValueError("bad UDP checksum")
            self.sport, self.dport = struct.unpack("!HH", self.body[:4])
            self.data = self.body[8:]


class Device:
    """One end of a lab device, attached as the stack attaches: one frame per read and write.
    On a TAP it answers the kernel's ARP requests for the stack's address as it goes."""

    def __init__(self, name, tap=True, ip=STACK_IP):
        self.name, self.tap, self.ip = name, tap, ip
        self.bad = []  # what was wrong with datagrams whose checksums did not hold
        self.fd = os.open("/dev/net/tun", os.O_RDWR)
        fcntl.ioctl(self.fd, TUNSETIFF, struct.pack("16sH22x", name.encode(), (IFF_TAP if tap else IFF_TUN) | IFF_NO_PI))
        # The kernel sends nothing on the device before its link watch has seen the carrier.
        end = time.monotonic() + 2
        while time.monotonic() < end and read_file("/sys/class/net/%s/operstate" % name) != "up":
            time.sleep(0.005)

    def close(self):
        os.close(self.fd)

    def send(self, frame):
        os.write(self.fd, frame)

    def send_ip(self, datagram, dst_mac=KERNEL_MAC):
        self.send(ether(dst_mac, ETH_IP, datagram) if self.tap else datagram)

    def frames(self, timeout):
        """Every frame that comes within `timeout` seconds (a generator; stop it early at will)."""
        end = time.monotonic() + timeout
        while True:
            left = end - time.monotonic()
            if left <= 0 or not select.select([self.fd], [], [], left)[0]:
                return
            frame = os.read(self.fd, 65536)
            if self.tap and frame[12:14] == b"\x08\x06" and len(frame) >= 42:
                op, sha, spa, tpa = struct.unpack("!6xH6s4s6x4s", frame[14:42])
                if op == 1 and tpa == aton(self.ip):
                    self.send(ether(sha, ETH_ARP, arp(2, STACK_MAC, tpa, sha, spa)))
                    continue
            yield frame

    def datagrams(self, timeout):
        for frame in self.frames(timeout):
            if self.tap:
                if frame[12:14] != b"\x08\x00":
                    continue
                frame = frame[14:]
            try:
                yield Datagram(frame)
            except (ValueError, IndexError, struct.error) as e:
                self.bad.append("%s: %s" % (e, frame[:40].hex()))

    def first(self, timeout, match):
        """The first match(x) that is not None among the datagrams within `timeout`, or None."""
        for d in self.datagrams(timeout):
            r = match(d)
            if r is not None:
                return r
        return None

    def ping(self, dst, seq, timeout=1.0, ident=0x4E56):
        self.send_ip(echo_request(self.ip, dst, ident, seq))
        return self.first(timeout, lambda d: d if is_echo_reply(d, dst, ident, seq) else None)

    def ask_udp(self, dst, port, data, timeout=1.0):
        sport = random.randrange(20000, 60000)
        self.send_ip(udp(self.ip, dst, sport, port, data))
        return self.first(timeout, lambda d: d.data if d.proto == 17 and d.src == dst and d.dport == sport else None)


def is_echo_reply(d, src, ident, seq):
    return d.proto == 1 and d.src == src and d.body[0] == 0 and struct.unpack("!HH", d.body[4:8]) == (ident, seq)


def read_file(path):
    try:
        with open(path) as f:
            return f.read().strip()
    except OSError:
        return ""


# --- DNS ------------------------------------------------------------------------------------

TYPES = {"A": 1, "CNAME": 5, "PTR": 12, "MX": 15}


def dns_query(qid, name, qtype):
    q = b"".join(bytes([len(p)]) + p.encode() for p in name.rstrip(".").split(".")) + b"\0"
    return struct.pack("!HHHHHH", qid, 0x0100, 1, 0, 0, 0) + q + struct.pack("!HH", TYPES[qtype], 1)


def dns_name(msg, pos):
    labels, jumps = [], 0
    while True:
        n = msg[pos]
        if n & 0xC0 == 0xC0:
            jumps += 1
            if jumps > 20:
                raise ValueError("compression loop")
            pos = ((n & 0x3F) << 8) | msg[pos + 1]
            continue
        if n == 0:
            return ".".join(labels)
        labels.append(msg[pos + 1:pos + 1 + n].decode())
        pos += 1 + n


def dns_skip(msg, pos):
    while msg[pos] and msg[pos] & 0xC0 != 0xC0:
        pos += 1 + msg[pos]
    return pos + (2 if msg[pos] else 1)


def dns_answer(msg):
    """(rcode, [(type name, value)]) of a response."""
    _, flags, qd, an = struct.unpack("!HHHH", msg[:8])
    pos = 12
    for _ in range(qd):
        pos = dns_skip(msg, pos) + 4
    out = []
    for _ in range(an):
        pos = dns_skip(msg, pos)
        rtype, _, _, rlen = struct.unpack("!HHIH", msg[pos:pos + 10])
        pos += 10
        rdata = msg[pos:pos + rlen]
        if rtype == 1:
            out.append(("A", socket.inet_ntoa(rdata)))
        elif rtype in (5, 12):
            out.append(({5: "CNAME", 12: "PTR"}[rtype], dns_name(msg, pos)))
        elif rtype == 15:
            out.append(("MX", "%d %s" % (struct.unpack("!H", rdata[:2])[0], dns_name(msg, pos + 2))))
        pos += rlen
    return flags & 15, out


# --- BOOTP ----------------------------------------------------------------------------------

def bootp_request(xid, mac):
    vend = bytes([99, 130, 83, 99, 255]).ljust(64, b"\0")
    return struct.pack("!BBBBIHH4s4s4s4s16s64s128s", 1, 1, 6, 0, xid, 0, 0, bytes(4), bytes(4), bytes(4), bytes(4),
                       mac, b"", b"") + vend


def bootp_options(vend):
    """{code: bytes} of a vendor area that starts with the magic cookie."""
    if vend[:4] != bytes([99, 130, 83, 99]):
        raise ValueError("no magic cookie")
    opts, pos = {}, 4
    while pos < len(vend) and vend[pos] != 255:
        if vend[pos] == 0:
            pos += 1
            continue
        code, n = vend[pos], vend[pos + 1]
        opts[code] = vend[pos + 2:pos + 2 + n]
        pos += 2 + n
    return opts


# --- the checks -----------------------------------------------------------------------------

class Checks:
    def __init__(self, lab_dir, lab):
        self.lab_dir, self.lab = lab_dir, lab
        self.passed = self.failed = 0

    def check(self, name, ok, detail=""):
        if ok:
            self.passed += 1
            print("ok    %s" % name)
        else:
            self.failed += 1
            print("FAIL  %s%s" % (name, ": " + detail if detail else ""))
        sys.stdout.flush()

    def run(self, part, *args):
        """A part that breaks (a refused attach, a reply cut short) fails instead of ending the run."""
        try:
            part(*args)
        except Exception as e:  # noqa: BLE001 - reported as a failed check
            self.check(part.__name__, False, "%s: %s" % (type(e).__name__, e))

    def impair(self, *args):
        subprocess.run([os.path.join(self.lab_dir, "impair"), self.lab, *args], check=True, stdout=subprocess.DEVNULL)

    def devices(self):
        for dev in (TAP, TUN, "nvveth0"):
            flags = int(read_file("/sys/class/net/%s/flags" % dev) or "0", 16)
            self.check("device %s is there and up" % dev, flags & 1)
        self.check("IPv6 is off on the TAP (a quiet wire)", read_file("/proc/sys/net/ipv6/conf/%s/disable_ipv6" % TAP) == "1")

    def tap(self, dev):
        dev.send(ether(BROADCAST, ETH_ARP, arp(1, STACK_MAC, aton(STACK_IP), bytes(6), aton(KERNEL_IP))))
        reply = None
        for f in dev.frames(1):
            if f[12:14] == b"\x08\x06" and struct.unpack("!H", f[20:22])[0] == 2:
                reply = f
                break
        self.check("kernel answers ARP for %s with its MAC" % KERNEL_IP,
                   reply is not None and reply[22:28] == KERNEL_MAC and reply[28:32] == aton(KERNEL_IP)
                   and reply[:6] == STACK_MAC, reply.hex() if reply else "no reply")
        d = dev.ping(KERNEL_IP, 1)
        self.check("kernel answers ping on the TAP", d is not None and d.dst == STACK_IP)
        d = dev.ping(PEER_IP, 2)
        self.check("the lab routes the TAP to the veth peer %s (TTL 63)" % PEER_IP, d is not None and d.ttl == 63,
                   "no reply" if d is None else "ttl %d" % d.ttl)

    def bootp(self, dev):
        xid = random.randrange(1 << 32)
        dev.send(ether(BROADCAST, ETH_IP, udp("0.0.0.0", "255.255.255.255", 68, 67, bootp_request(xid, STACK_MAC))))

        def reply(d):
            if d.proto == 17 and d.dport == 68 and len(d.data) >= 240 and d.data[0] == 2 \
                    and struct.unpack("!I", d.data[4:8])[0] == xid:
                return d.data
            return None
        r = dev.first(3, reply)
        self.check("BOOTP answers the stack's MAC", r is not None)
        if r is None:
            return
        opts = bootp_options(r[236:])
        self.check("BOOTP gives %s" % STACK_IP, socket.inet_ntoa(r[16:20]) == STACK_IP, socket.inet_ntoa(r[16:20]))
        want = {1: aton("255.255.255.0"), 3: aton(KERNEL_IP), 4: aton(KERNEL_IP), 6: aton(KERNEL_IP),
                12: b"stack", 15: b"lab.test"}
        wrong = {k: opts.get(k) for k, v in want.items() if opts.get(k) != v}
        self.check("BOOTP options mask, router, time server, name server, host name, domain", not wrong, str(wrong))

    def dns(self, dev):
        cases = [
            ("news.lab.test", "A", 0, [("A", KERNEL_IP)]),
            ("nntp.lab.test", "A", 0, [("CNAME", "news.lab.test"), ("A", KERNEL_IP)]),
            ("stack.lab.test", "A", 0, [("A", STACK_IP)]),
            ("lab.test", "MX", 0, [("MX", "10 mail.lab.test")]),
            ("1.77.168.192.in-addr.arpa", "PTR", 0, [("PTR", "gw.lab.test")]),
            ("2.78.168.192.in-addr.arpa", "PTR", 0, [("PTR", "slip.lab.test")]),
            ("nosuchhost.lab.test", "A", 3, []),
            ("example.com", "A", 3, []),  # nothing leaves the lab
        ]
        for qid, (name, qtype, rcode, answers) in enumerate(cases, 1):
            r = dev.ask_udp(KERNEL_IP, 53, dns_query(qid, name, qtype))
            got = dns_answer(r) if r is not None and struct.unpack("!H", r[:2])[0] == qid else None
            self.check("DNS %s %s" % (qtype, name), got == (rcode, answers), str(got))
        r = dev.ask_udp(KERNEL_IP, 53, dns_query(99, "multi.lab.test", "A"))
        got = sorted(v for _, v in dns_answer(r)[1]) if r else None
        self.check("DNS A multi.lab.test has two addresses", got == [KERNEL_IP, "192.168.77.3"], str(got))

    def time_service(self, dev):
        r = dev.ask_udp(KERNEL_IP, 37, b"")
        ok = r is not None and len(r) == 4 and abs(struct.unpack("!I", r)[0] - TIME_1900 - time.time()) < 5
        self.check("time over UDP port 37 (seconds since 1900)", ok, repr(r))
        s = socket.create_connection((KERNEL_IP, 37), timeout=2)
        data = b"".join(iter(lambda: s.recv(16), b""))
        s.close()
        ok = len(data) == 4 and abs(struct.unpack("!I", data)[0] - TIME_1900 - time.time()) < 5
        self.check("time over TCP port 37, then the server closes", ok, repr(data))

    def rarp(self, dev):
        def ask(mac, timeout):
            dev.send(ether(BROADCAST, ETH_RARP, arp(3, mac, bytes(4), mac, bytes(4)), src=mac))
            for f in dev.frames(timeout):
                if f[12:14] == b"\x80\x35" and struct.unpack("!H", f[20:22])[0] == 4 and f[32:38] == mac:
                    return f
            return None
        f = ask(STACK_MAC, 1)
        self.check("RARP gives %s to the stack's MAC" % STACK_IP,
                   f is not None and f[38:42] == aton(STACK_IP) and f[22:28] == KERNEL_MAC, f.hex() if f else "no reply")
        self.check("RARP ignores an unknown MAC", ask(bytes.fromhex("020000770099"), 0.3) is None)

    def tun(self):
        dev = Device(TUN, tap=False, ip=TUN_STACK_IP)
        try:
            d = dev.ping(TUN_KERNEL_IP, 1)
            self.check("kernel answers ping on the TUN", d is not None)
            r = dev.ask_udp(TUN_KERNEL_IP, 53, dns_query(7, "slipgw.lab.test", "A"))
            self.check("DNS answers on the TUN", r is not None and dns_answer(r) == (0, [("A", TUN_KERNEL_IP)]))
        finally:
            dev.close()

    def veth(self):
        r = subprocess.run(["ping", "-c", "1", "-W", "1", PEER_IP], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.check("the peer answers ping over the veth", r.returncode == 0)

    def answered(self, dev, n, base):
        return sum(dev.ping(KERNEL_IP, base + i, timeout=0.3) is not None for i in range(n))

    def loss_and_dup(self, dev):
        for option in ("--loss-in", "--loss-out"):
            self.impair(option, "100")
            self.check("impair %s 100 loses every frame" % option, self.answered(dev, 3, 100) == 0)
        self.impair("--loss", "0", "--dup", "100")
        dev.send_ip(echo_request(STACK_IP, KERNEL_IP, 0x4E56, 200))
        n = sum(is_echo_reply(d, KERNEL_IP, 0x4E56, 200) for d in dev.datagrams(0.5))
        self.check("impair --dup 100 delivers the kernel's frame twice", n == 2, "%d copies" % n)
        self.impair("--clear")
        self.check("impair --clear restores the wire", self.answered(dev, 3, 300) == 3)

    def tun_loss(self):
        self.impair("--dev", TUN, "--loss", "100")
        dev = Device(TUN, tap=False, ip=TUN_STACK_IP)
        try:
            self.check("impair --dev nvtun0 --loss 100 loses on the TUN", dev.ping(TUN_KERNEL_IP, 9, timeout=0.3) is None)
            self.impair("--clear")
            self.check("and --clear restores it", dev.ping(TUN_KERNEL_IP, 10) is not None)
        finally:
            dev.close()

    def delay(self):
        """Needs the TAP and the TUN free: a delay takes the stack's place on its device."""
        for kernel_dev, delay_dev, tap, ip, dst in ((TAP, "nvdly0", True, STACK_IP, KERNEL_IP),
                                                    (TUN, "nvdly1", False, TUN_STACK_IP, TUN_KERNEL_IP)):
            self.impair("--dev", kernel_dev, "--delay", "40")
            dev = Device(delay_dev, tap=tap, ip=ip)
            try:
                start = time.monotonic()
                d = dev.ping(dst, 400, timeout=2)
                rtt = (time.monotonic() - start) * 1000
                self.check("impair --dev %s --delay 40 holds each way (round trip >= 80 ms)" % kernel_dev,
                           d is not None and rtt >= 80, "no reply" if d is None else "%.1f ms" % rtt)
                for reorder in ((False, True) if tap else ()):
                    self.impair("--delay", "30", "--jitter", "25", *(["--reorder"] if reorder else []))
                    for seq in range(500, 530):
                        dev.send_ip(echo_request(ip, dst, 0x4E56, seq))
                    got = [struct.unpack("!H", d.body[6:8])[0] for d in dev.datagrams(0.5)
                           if d.proto == 1 and d.body[0] == 0]
                    self.check("impair --jitter %s: frames %s" % (("--reorder", "overtake") if reorder else
                                                                  ("alone", "keep their order")),
                               len(got) == 30 and (got != sorted(got)) == reorder, str(got))
            finally:
                dev.close()
                self.impair("--clear")
            dev = Device(kernel_dev, tap=tap, ip=ip)
            try:
                self.check("after the delay the stack is back on %s" % kernel_dev, dev.ping(dst, 600) is not None)
            finally:
                dev.close()


def main():
    lab = sys.argv[1]
    c = Checks(os.path.dirname(os.path.abspath(__file__)), lab)
    start = time.monotonic()
    c.devices()
    try:
        dev = Device(TAP)
    except OSError as e:
        c.check("attach to %s" % TAP, False, "%s (is a program attached to it?)" % e)
    else:
        try:
            for part in (c.tap, c.bootp, c.dns, c.time_service, c.rarp, c.loss_and_dup):
                c.run(part, dev)
        finally:
            dev.close()
        c.check("every datagram from the kernel had sound checksums", not dev.bad, "; ".join(dev.bad[:3]))
    for part in (c.tun, c.veth, c.tun_loss, c.delay):
        c.run(part)
    print("%d passed, %d failed (%.1f s)" % (c.passed, c.failed, time.monotonic() - start))
    return 1 if c.failed else 0


if __name__ == "__main__":
    sys.exit(main())
