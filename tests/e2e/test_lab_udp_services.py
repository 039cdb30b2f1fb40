"""The datagram services against the lab's real servers: BOOTP, DNS (dnsmasq) and the time
service on the TAP, and the same services on the default slirp network, whose name server
forwards to the namespace's dnsmasq. Then the program itself: it starts with a BOOTP address
and finds the news server by name with its own resolver. Runs inside the lab namespace
(NORVANE_LAB)."""

import os
import subprocess
import tempfile
import time
import unittest

from automation import Norvane, known_maildir
from stacklab import STACK_IP, harness_path, lab_or_skip

LAB_GW = "192.168.77.1"
SILENT = "192.168.79.2"   # a host with no name or time server: its port unreachable is ignored


def harness(*args, timeout=90):
    """Runs the harness until its look-ups are done; gives its result lines keyed by their
    first word and argument, and its log."""
    run = subprocess.run([harness_path(), *args, "-seconds=0", "-stop-after-lookups"], capture_output=True,
                         text=True, timeout=timeout)
    lines = {}
    for line in run.stdout.splitlines():
        words = line.split()
        if words and words[0] in ("ready", "servers"):
            lines[words[0]] = words[1:]
        elif len(words) == 3:
            lines[(words[0], words[1])] = words[2]
        elif len(words) == 2:
            lines[(words[0],)] = words[1]
    return run.returncode, lines, run.stderr


class TapServices(unittest.TestCase):
    def test_bootp_gives_what_dnsmasq_hands_out(self):
        rc, out, log = harness("tap:nvtap0", "-myip=bootp", "-debug=u")
        self.assertEqual(rc, 0, log)
        self.assertEqual(out["ready"][0], STACK_IP)
        s = out["servers"]
        self.assertEqual(s[s.index("netmask") + 1], "255.255.255.0")
        self.assertEqual(s[s.index("gateway") + 1], LAB_GW)
        self.assertEqual(s[s.index("dns") + 1], LAB_GW)
        self.assertEqual(s[s.index("time") + 1], LAB_GW)
        self.assertIn("BOOTP received", log)
        self.assertIn("My ip = " + STACK_IP, log)

    def test_rarp_gives_the_address_rarpd_knows(self):
        rc, out, log = harness("tap:nvtap0", "-myip=rarp", "-netmask=255.255.255.0")
        self.assertEqual(rc, 0, log)
        self.assertEqual(out["ready"][0], STACK_IP)

    def test_lookups(self):
        rc, out, log = harness("tap:nvtap0", "-myip=bootp", "-domain=nosuch.test,lab.test",
                               "-resolve=news.lab.test", "-resolve=nntp.lab.test", "-resolve=nosuchhost.lab.test.",
                               "-resolve=pop", "-resolve=peer.lab.test:2119", "-reverse=192.168.77.1",
                               "-reverse=192.168.77.250")
        self.assertEqual(rc, 0, log)
        self.assertEqual(out[("resolved", "news.lab.test")], LAB_GW)
        self.assertEqual(out[("resolved", "nntp.lab.test")], LAB_GW, "an alias leads to its address")
        self.assertEqual(out[("resolved", "nosuchhost.lab.test.")], "0.0.0.0", "NXDOMAIN")
        self.assertEqual(out[("resolved", "pop")], LAB_GW, "found with the second domain suffix")
        self.assertEqual(out[("resolved", "peer.lab.test:2119")], "192.168.79.2")
        self.assertEqual(out[("reverse", "192.168.77.1")], "gw.lab.test")
        self.assertEqual(out[("reverse", "192.168.77.250")], "-")
        with open("/run/norvane-lab/%s/dnsmasq.log" % os.environ["NORVANE_LAB"], errors="replace") as f:
            queries = f.read()
        self.assertIn("pop.nosuch.test", queries, "the first suffix was asked first")

    def test_dead_first_name_server_rotates_to_the_second(self):
        rc, out, log = harness("tap:nvtap0", "-myip=" + STACK_IP, "-netmask=255.255.255.0", "-mygateway=" + LAB_GW, "-dns-host=" + SILENT,
                               "-nameserver2=" + LAB_GW, "-resolve=news.lab.test.", "-resolve=mail.lab.test.",
                               "-debug=u")
        self.assertEqual(rc, 0, log)
        self.assertEqual(out[("resolved", "news.lab.test.")], LAB_GW)
        self.assertEqual(out[("resolved", "mail.lab.test.")], LAB_GW)
        # The second look-up starts with the server that answered: one query to the dead one.
        self.assertEqual(log.count("->53 "), 3, log)

    def test_time_from_the_time_service(self):
        before = time.time()
        rc, out, log = harness("tap:nvtap0", "-myip=bootp", "-time")
        after = time.time()
        self.assertEqual(rc, 0, log)
        # Whole seconds: what the server read lies between the kernel's clock before and after.
        self.assertGreaterEqual(int(out[("time",)]), int(before))
        self.assertLessEqual(int(out[("time",)]), after)

    def test_no_time_server_gives_zero(self):
        # No server at all; then one that does not answer, tried once and then the empty entries.
        for extra in ((), ("-time-host=" + SILENT,)):
            rc, out, log = harness("tap:nvtap0", "-myip=" + STACK_IP, "-netmask=255.255.255.0", "-mygateway=" + LAB_GW,
                                   *extra, "-time")
            self.assertEqual(rc, 0, log)
            self.assertEqual(out[("time",)], "0", extra)


class SlirpServices(unittest.TestCase):
    def test_bootp_dns_and_time_on_the_default_network(self):
        env = dict(os.environ)
        env.pop("NORVANE_PKTDRV", None)
        before = time.time()
        run = subprocess.run([harness_path(), "-myip=bootp", "-resolve=news.lab.test", "-reverse=192.168.77.1",
                              "-time", "-seconds=0", "-stop-after-lookups"],
                             capture_output=True, text=True, timeout=90, env=env)
        after = time.time()
        self.assertEqual(run.returncode, 0, run.stderr)
        lines = run.stdout.splitlines()
        self.assertTrue(lines[0].startswith("ready 10.0.2.15 "), lines)
        self.assertIn("resolved news.lab.test " + LAB_GW, lines)
        self.assertIn("reverse 192.168.77.1 gw.lab.test", lines)
        seconds = [int(l.split()[1]) for l in lines if l.startswith("time ")]
        self.assertEqual(len(seconds), 1, lines)
        self.assertGreaterEqual(seconds[0], int(before))
        self.assertLessEqual(seconds[0], after)


class ProgramOnSlirp(unittest.TestCase):
    def test_program_starts_by_bootp_and_resolves_the_news_server(self):
        log = os.path.join(tempfile.mkdtemp(prefix="nvudp"), "debug.log")
        with Norvane(maildir=known_maildir("nvudp"),
                     env={"nntp-host": "news.lab.test", "debug": "u"}, args=["-dbfile=" + log]) as p:
            boxes = p.start_up()
            self.assertEqual([b["caption"] for b in boxes], ["Norvane"], boxes)
            self.assertTrue(p.settings()["state"]["networkUp"])
            status = p.dump("News")["status"]
            self.assertTrue(status.startswith("200 "), status)
            self.assertEqual(p.quit(), 0)
        with open(log, encoding="latin-1") as f:
            text = f.read()
        self.assertIn("My ip = 10.0.2.15", text)
        self.assertIn("UDP 1024->53", text, "the name went to our resolver")


if __name__ == "__main__":
    lab_or_skip()
    unittest.main()
