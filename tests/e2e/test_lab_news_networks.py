"""The program's news exchange with the lab's INN2 over its own stack, on the lab's TAP and on the
embedded default network (slirp), where 127.0.0.1 is the host's loopback: the greeting on the news
window's status line and a Catch up All (a GROUP per group) through the automation channel, and a
closed port's refusal; the news engine headless (news_harness) for a group scan and an article. Runs inside the lab
namespace (NORVANE_LAB) with its servers (NORVANE_SERVERS_STATE)."""
import os
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from automation import Norvane
from stacklab import lab_or_skip

SOURCE = os.environ.get("NORVANE_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))
STATE = os.environ.get("NORVANE_SERVERS_STATE")
CATCH_UP_ALL = 409

# Each network: the driver's environment for the program, the harness's driver and the server as
# the user names it there.
NETWORKS = {
    "tap": ({"NORVANE_PKTDRV": "tap:nvtap0@0x61"}, "tap:nvtap0", "news.lab.test"),
    "slirp": ({}, "slirp", "127.0.0.1"),
}


def servers(script, *args):
    subprocess.run([os.path.join(SOURCE, "tests", "servers", script), STATE, *map(str, args)],
                   check=True, stdout=subprocess.DEVNULL)


def news_harness(*args):
    path = os.path.join(os.environ.get("NORVANE_BUILD_DIR", "build"), "news_harness")
    return subprocess.run([path, *args], capture_output=True, text=True, timeout=120)


class NewsOverTheStack(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if not STATE:
            raise unittest.SkipTest("needs the lab's servers (NORVANE_SERVERS_STATE)")
        cls.group = "nvtest.netstack.%d" % os.getpid()
        servers("newgroup", cls.group)
        servers("post-articles", 3, cls.group)

    def test_greeting_and_group_read_state_through_the_program(self):
        for network, (env, _, host) in NETWORKS.items():
            with self.subTest(network=network):
                maildir = tempfile.mkdtemp(prefix="nvnet")
                ini = os.path.join(maildir, "NEWS.INI")
                with open(ini, "wb") as f:
                    f.write(("%s Y\r\n" % self.group).encode())
                with Norvane(maildir=maildir, env={"nntp-host": host, **env}) as p:
                    boxes = p.start_up()
                    self.assertEqual([b["caption"] for b in boxes], ["Norvane"], boxes)
                    status = p.dump("News")["status"]
                    self.assertTrue(status.startswith("200 ") and "InterNetNews" in status, status)
                    p.command(CATCH_UP_ALL, window="News")
                    p.wait_state("modal")
                    self.assertEqual(p.messagebox()["text"], "Do you really wish to Catch up all groups.")
                    p.press("OK")
                    p.wait_state("idle")
                    self.assertEqual(p.quit(), 0)
                with open(ini, "rb") as f:
                    self.assertEqual(f.read(), ("%s Y 3\r\n" % self.group).encode())

    def test_closed_port_is_unable_to_open(self):
        # Port 9 has no listener: the kernel (or, behind slirp, the host) refuses at once.
        for network, (env, _, host) in NETWORKS.items():
            with self.subTest(network=network):
                with Norvane(maildir=tempfile.mkdtemp(prefix="nvnet"), env={"nntp-host": host + ":9", **env}) as p:
                    boxes = p.start_up()
                    self.assertEqual([(b["caption"], b["text"]) for b in boxes[1:]],
                                     [("Norvane Error", "Unable to open NNTP")])
                    self.assertTrue(p.settings()["state"]["networkUp"])
                    self.assertEqual(p.quit(), 0)

    def test_group_scan_and_article_through_the_engine(self):
        for network, (_, driver, host) in NETWORKS.items():
            with self.subTest(network=network):
                r = news_harness(driver, "-nntp-host=" + host, "-group=" + self.group)
                self.assertEqual(r.returncode, 0, r.stderr)
                lines = r.stdout.splitlines()
                self.assertTrue(lines[0].startswith("greeting 200 "), lines[:1])
                self.assertEqual(lines[1:5], ["scanned 3"] + ["item %d bulk article %d" % (n, n) for n in (1, 2, 3)])
                article = [l[5:] for l in lines if l.startswith("line ")]
                self.assertIn("Subject: bulk article 1", article)
                self.assertEqual(article[-2:], ["This is bulk article 1 of 3.", "Second line."])


if __name__ == "__main__":
    lab_or_skip()
    unittest.main(verbosity=2)
