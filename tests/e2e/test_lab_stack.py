"""The stack against the Linux kernel of the lab: ARP, ping over TAP and TUN, fragments both
ways, RARP from rarpd, and the kernel's noise. Runs inside the lab namespace (NORVANE_LAB)."""
import os
import select
import socket
import struct
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from stacklab import (STACK_IP, STACK_MAC, TUN_IP, Harness, Pinger, checksum, lab_or_skip, mac_bytes,
                      raw_frames, run)

TAP_ARGS = ("tap:nvtap0", "-myip=" + STACK_IP, "-netmask=255.255.255.0", "-mygateway=192.168.77.1")
KERNEL_MAC = "02:00:00:77:00:01"


def ip_frame(payload, proto=17, ident=1, frag=0, src="192.168.77.1", dst=STACK_IP, ihl=5, total=None,
             bad_checksum=False):
    hdr = struct.pack("!BBHHHBBH4s4s", 0x40 | ihl, 0, total if total is not None else 20 + len(payload), ident, frag,
                      64, proto, 0, socket.inet_aton(src), socket.inet_aton(dst))
    c = checksum(hdr) ^ (1 if bad_checksum else 0)
    hdr = hdr[:10] + struct.pack("!H", c) + hdr[12:]
    return mac_bytes(STACK_MAC) + mac_bytes(KERNEL_MAC) + b"\x08\x00" + hdr + payload


class StackOnTheKernel(unittest.TestCase):
    def setUp(self):
        self.pinger = Pinger()

    def tearDown(self):
        self.pinger.close()

    def assertAllAnswered(self, dest, sizes):
        missing = [n for n in sizes if self.pinger.echo(dest, n) is None]
        wrong = [n for n in sizes if n not in missing and self.pinger.echo(dest, n) in (None, b"MISMATCH")]
        self.assertEqual(missing, [], "echo requests not answered")
        self.assertEqual(wrong, [], "echo replies with other data")

    def test_ping_every_size_on_the_tap_and_kernel_arp_answered(self):
        run("ip", "neigh", "flush", "dev", "nvtap0", check=False)
        with Harness(*TAP_ARGS) as h:
            self.assertEqual(h.address, STACK_IP)
            missing = []
            for n in range(0, 1473):
                reply = self.pinger.echo(STACK_IP, n)
                if reply is None or reply == b"MISMATCH":
                    missing.append((n, reply))
            self.assertEqual(missing, [])
            self.assertIn(STACK_MAC, run("ip", "neigh", "show", STACK_IP, "dev", "nvtap0").lower())
            rc, counters, _ = h.stop()
        self.assertEqual(rc, 0)
        self.assertEqual(counters["send-errors"], 0)

    def test_kernel_fragments_at_mtu_576_are_reassembled_and_answered(self):
        run("ip", "link", "set", "nvtap0", "mtu", "576")
        try:
            with Harness(*TAP_ARGS):
                self.assertAllAnswered(STACK_IP, [0, 548, 549, 556, 1000, 1200, 1472])
        finally:
            run("ip", "link", "set", "nvtap0", "mtu", "1500")

    def test_stack_fragments_at_mtu_576_are_reassembled_by_the_kernel(self):
        before = run("nstat", "-az", "IpReasmOKs", check=False)
        with Harness(*TAP_ARGS, "-mtu=576"):
            self.assertAllAnswered(STACK_IP, [100, 548, 556, 1000, 1472])
        after = run("nstat", "-az", "IpReasmOKs", check=False)
        if before and after:
            ok = lambda text: int(text.split("IpReasmOKs")[1].split()[0])
            self.assertGreaterEqual(ok(after) - ok(before), 3, "the replies came in fragments")

    def test_stack_resolves_the_kernel_itself(self):
        # The kernel knows the stack without asking, so the reply needs the stack's own ARP request.
        run("ip", "neigh", "replace", STACK_IP, "lladdr", STACK_MAC, "dev", "nvtap0", "nud", "permanent")
        try:
            with Harness(*TAP_ARGS, "-debug=a") as h:
                self.assertAllAnswered(STACK_IP, [56])
                rc, _, log = h.stop()
            self.assertEqual(rc, 0)
            self.assertIn("ARP 2 0001 0800 02:00:00:77:00:01:192.168.77.1   ->02:00:00:77:00:02:192.168.77.2", log)
        finally:
            run("ip", "neigh", "del", STACK_IP, "dev", "nvtap0", check=False)

    def test_rarp_from_rarpd_gives_the_address(self):
        with Harness("tap:nvtap0", "-myip=rarp", "-netmask=255.255.255.0", "-debug=r") as h:
            self.assertEqual(h.address, STACK_IP)
            self.assertAllAnswered(STACK_IP, [56])
            _, _, log = h.stop()
        self.assertIn("RARP 4 0001 0800 02:00:00:77:00:01-192.168.77.1   ->02:00:00:77:00:02-192.168.77.2", log)

    def test_ping_over_the_tun_in_class_6(self):
        with Harness("tun:nvtun0", "-myip=" + TUN_IP, "-netmask=255.255.255.0") as h:
            self.assertEqual(h.mac, "00:00:00:00:00:00", "no hardware address on SLIP")
            self.assertAllAnswered(TUN_IP, [0, 1, 56, 1000, 1472])
            rc, counters, _ = h.stop()
        self.assertEqual(rc, 0)
        self.assertEqual(counters["send-errors"], 0)

    def test_noise_and_bad_frames_are_ignored_without_harm(self):
        sysctl = "/proc/sys/net/ipv6/conf/nvtap0/disable_ipv6"
        old = None
        if os.path.exists(sysctl):
            with open(sysctl) as f:
                old = f.read().strip()
        try:
            with Harness(*TAP_ARGS) as h:
                # Outgoing frames are seen only by an all-protocols packet socket.
                watch = socket.socket(socket.AF_PACKET, socket.SOCK_RAW, socket.htons(3))
                watch.bind(("nvtap0", 0))
                if old is not None:
                    with open(sysctl, "w") as f:
                        f.write("0")  # MLD reports, DAD, router solicitations
                    # Wait (bounded) until the kernel has sent the stack some IPv6.
                    end = time.monotonic() + 5
                    seen = False
                    while not seen and time.monotonic() < end:
                        if select.select([watch], [], [], max(0, end - time.monotonic()))[0]:
                            frame = watch.recv(2048)
                            seen = frame[12:14] == b"\x86\xdd"
                    self.assertTrue(seen, "the kernel sent no IPv6")
                watch.close()
                kmac = mac_bytes(KERNEL_MAC)
                udp = struct.pack("!HHHH", 9, 9, 16, 0) + b"x" * 8
                frames = [
                    b"\x33\x33\x00\x00\x00\x16" + kmac + b"\x86\xdd" + bytes(60),        # IPv6 multicast
                    b"\x01\x00\x5e\x00\x00\x01" + kmac + b"\x08\x00" + ip_frame(udp, dst="224.0.0.1")[14:],
                    ip_frame(udp, ihl=4),                                              # header below 5 words
                    ip_frame(udp, total=200),                                          # total beyond the frame
                    ip_frame(udp, bad_checksum=True),                                  # header checksum
                    ip_frame(b"\x08\x00", proto=1),                                    # truncated ICMP
                    ip_frame(udp, frag=0x2000 | 184),                                  # past 1480 bytes
                    b"\xff" * 6 + kmac + b"\x08\x06" + bytes(10),                      # truncated ARP
                    ip_frame(bytes(1600))[:1514],                                      # cut datagram
                ]
                raw_frames("nvtap0", frames)
                self.assertAllAnswered(STACK_IP, [0, 56, 1472])
                rc, counters, _ = h.stop()
            self.assertEqual(rc, 0)
            self.assertEqual(counters["ip-checksum"], 1)
            self.assertGreaterEqual(counters["undelivered"], 1, "IPv6 reached the driver and was left there")
        finally:
            if old is not None:
                with open(sysctl, "w") as f:
                    f.write(old)


if __name__ == "__main__":
    lab_or_skip()
    unittest.main(verbosity=2)
