"""The stack's TCP against the Linux kernel's TCP of the lab, over the TAP and over the TUN: bulk
transfers both ways checked by their CRC-32, clean and on a spoilt wire, and the ways a peer can
end or refuse a connection. The headless harness runs one session per case (tcp_session.h).
Runs inside the lab namespace (NORVANE_LAB)."""
import os
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from stacklab import LINKS, DroppedPort, KernelPeer, Session, crc, impair, lab_or_skip

MB = 1 << 20
# 10 % loss each way, 5 % of the kernel's frames twice, 20 ms each way with a jitter that lets
# frames overtake. The receive window (4096 bytes at most) over a 40 ms round trip bounds a
# transfer to about 100 kB/s before any loss, and a lost segment costs a retransmission time-out
# on either side, so the spoilt wire carries 128 kB each way (some ninety segments, of which about
# a tenth are lost and a twentieth come twice) and the clean one 10 MB.
SPOILT = ("--loss", "10", "--dup", "5", "--delay", "20", "--jitter", "5", "--reorder")
CLEAN_BYTES = 10 * MB
SPOILT_BYTES = 128 * 1024


class TcpAgainstTheKernel(unittest.TestCase):
    lab = None

    def session(self, link, peer, *args, delayed=False):
        l = LINKS[link]
        return Session(l["delayed"] if delayed else l["driver"], *l["args"],
                       "-connect=%s:%d" % (l["kernel"], peer.port), *args)

    def transfer(self, link, size, spoilt, to_kernel):
        """One connection carrying `size` bytes one way: from the stack to a kernel that reads to
        the end, or from a kernel that sends and closes to the stack. (Both ways at once would
        leave the window of the stack, which sends before it reads, closed for the whole send,
        and the kernel's probes of it back off to minutes on a lossy wire.)"""
        l = LINKS[link]
        down = b"" if to_kernel else os.urandom(size)
        peer = KernelPeer(l["kernel"], send=down, then="hold" if to_kernel else "shut")
        args = ("-send=%d" % size, "-seed=%d" % size) if to_kernel else ("-receive",)
        with self.session(link, peer, *args, delayed=spoilt) as s:
            self.assertEqual(s.expect("open", 60), ["open", "ok", "state", "established"])
            line = s.expect("sent" if to_kernel else "received", 600)
            s.expect("closed", 60)
            self.assertEqual(s.finish(), 0)
        peer.wait()
        if to_kernel:
            self.assertEqual(line[1:4], [str(size), crc(peer.received), "whole"])
            self.assertEqual(len(peer.received), size)
        else:
            self.assertEqual(line[1:4], [str(size), crc(down), "peer-gone"])

    def test_transfers_each_way_are_byte_exact(self):
        for link in ("tap", "tun"):
            for spoilt in (False, True):
                if spoilt:
                    impair(self.lab, "--dev", LINKS[link]["device"], *SPOILT)
                try:
                    for to_kernel in (True, False):
                        with self.subTest(link=link, spoilt=spoilt, to_kernel=to_kernel):
                            self.transfer(link, SPOILT_BYTES if spoilt else CLEAN_BYTES, spoilt, to_kernel)
                finally:
                    if spoilt:
                        impair(self.lab, "--clear")

    def test_peer_closing_its_side_mid_transfer_ends_the_send_and_keeps_what_was_queued(self):
        # Once the peer's FIN has come, nothing more is taken for sending; what was queued before
        # still arrives whole, and the peer's own bytes are read to their end.
        for link in ("tap", "tun"):
            with self.subTest(link=link):
                greeting = b"bye for now\r\n"
                peer = KernelPeer(LINKS[link]["kernel"], send=greeting, then="shut")
                with self.session(link, peer, "-send=%d" % (2 * MB), "-receive") as s:
                    s.expect("open", 60)
                    sent = s.expect("sent", 300)
                    received = s.expect("received", 60)
                    self.assertEqual(s.expect("closed", 60), ["closed", "state", "closed"])
                    self.assertEqual(s.finish(), 0)
                peer.wait()
                self.assertEqual(sent[1:4], [str(len(peer.received)), crc(peer.received), "stopped"])
                self.assertLess(len(peer.received), 2 * MB)
                self.assertEqual(received[1:4], [str(len(greeting)), crc(greeting), "peer-gone"])

    def test_peer_gone_mid_transfer_ends_the_send_and_the_receive(self):
        # close() with bytes unread makes the kernel reset; SO_LINGER 0 resets at once after the
        # last byte. Either way the stack stops where it is and the block ends closed.
        cases = [
            ("peer closes while the stack sends", dict(then="close", read_limit=100 * 1024), ("-send=%d" % (10 * MB),)),
            ("peer resets while the stack receives", dict(send=os.urandom(300 * 1024), then="reset"), ("-receive",)),
        ]
        for link in ("tap", "tun"):
            for name, peer_args, args in cases:
                with self.subTest(link=link, case=name):
                    peer = KernelPeer(LINKS[link]["kernel"], **peer_args)
                    with self.session(link, peer, *args) as s:
                        s.expect("open", 60)
                        if "-receive" in args:
                            line = s.expect("received", 120)
                            got = int(line[1])
                            self.assertLessEqual(got, len(peer.send))
                            self.assertEqual(line[2], crc(peer.send[:got]), "a prefix of what was sent")
                            self.assertEqual(line[-2:], ["state", "closed"])
                        else:
                            # The kernel's FIN may come before its reset: the send ends at either.
                            line = s.expect("sent", 120)
                            self.assertEqual(line[3], "stopped")
                            self.assertLess(int(line[1]), 10 * MB)
                            self.assertIn(line[-1], ("close_wait", "closed"))
                        self.assertEqual(s.expect("closed", 60), ["closed", "state", "closed"])
                        self.assertEqual(s.finish(), 0)
                    peer.wait()

    def test_closed_port_is_refused_at_once(self):
        for link in ("tap", "tun"):
            with self.subTest(link=link):
                l = LINKS[link]
                # Port 9 (discard) has no listener in the lab: the kernel answers the SYN with RST.
                with Session(l["driver"], *l["args"], "-connect=%s:9" % l["kernel"], "-debug=t") as s:
                    s.expect("opening", 30)
                    self.assertEqual(s.expect("open", 10), ["open", "failed", "state", "closed"])
                    self.assertEqual(s.finish(), 0)
                trace = [t.split() for t in s.stderr]
                self.assertIn(["state", "=", "syn_sent"], trace)
                self.assertTrue(any(t[1:2] and t[1].startswith("9->") and "RST" in t for t in trace), s.stderr)
                self.assertEqual(trace[-1], ["state", "=", "closed"])

    def test_unanswered_syn_times_out_or_is_cancelled(self):
        port = 5999
        for link in ("tap", "tun"):
            l = LINKS[link]
            with DroppedPort(port) as dropped:
                with self.subTest(link=link, end="time-out"):
                    with Session(l["driver"], *l["args"], "-connect=%s:%d" % (l["kernel"], port),
                                 "-open-timeout=3") as s:
                        self.assertEqual(s.expect("open", 30), ["open", "failed", "state", "closed"])
                        self.assertEqual(s.finish(), 0)
                    self.assertGreaterEqual(dropped.syns(), 1)
                with self.subTest(link=link, end="Cancel"):
                    # The connection object's own open (30 s); Cancel comes once a SYN was dropped,
                    # and must end the wait well before the time-out would.
                    before = dropped.syns()
                    with Session(l["driver"], *l["args"], "-connect=%s:%d" % (l["kernel"], port)) as s:
                        s.expect("opening", 30)
                        for _ in range(200):
                            if dropped.syns() > before:
                                break
                            time.sleep(0.05)
                        self.assertGreater(dropped.syns(), before, "no SYN reached the kernel")
                        s.cancel()
                        self.assertEqual(s.expect("open", 15), ["open", "failed", "state", "closed"])
                        self.assertEqual(s.finish(), 0)


if __name__ == "__main__":
    TcpAgainstTheKernel.lab = lab_or_skip()
    unittest.main(verbosity=2)
