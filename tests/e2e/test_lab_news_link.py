"""The program's news connection over its own stack on the lab's links: on the TAP, BOOTP gives the
address and the name server and the resolver finds news.lab.test; on the TUN the address is set.
INN2's greeting reaches the news window's status line through the system's TCP either way. Runs
inside the lab namespace (NORVANE_LAB)."""

import os
import sys
import tempfile
import unittest

from automation import Norvane, known_maildir


def log_path(name):
    d = os.path.join(os.environ.get("NORVANE_BUILD_DIR", tempfile.gettempdir()), "test-logs")
    os.makedirs(d, exist_ok=True)
    return os.path.join(d, name)


LINKS = [
    # driver, myip, nntp-host
    ("tap:nvtap0@0x61", "bootp", "news.lab.test"),
    ("tun:nvtun0", "192.168.78.2", "192.168.78.1"),
]


class NewsOverTheLabLinks(unittest.TestCase):
    def test_greeting_through_our_tcp(self):
        for driver, myip, host in LINKS:
            with self.subTest(driver=driver):
                log = log_path("e2e-news-" + driver.split(":")[0] + ".log")
                with Norvane(maildir=known_maildir("nvlinknews"), args=[f"-dbfile={log}"],
                             env={"NORVANE_PKTDRV": driver, "myip": myip, "debug": "t", "nntp-host": host}) as p:
                    boxes = p.start_up()
                    self.assertEqual([b["caption"] for b in boxes], ["Norvane"], boxes)
                    self.assertTrue(p.settings()["state"]["networkUp"])
                    status = p.dump("News")["status"]
                    self.assertTrue(status.startswith("200 ") and "InterNetNews" in status, status)
                    self.assertEqual(p.quit(), 0)
                with open(log, encoding="latin-1") as f:
                    lines = f.read().splitlines()
                # The trace of our own TCP: the open, a segment from port 119 with the greeting, the close.
                self.assertIn("state = established", lines)
                self.assertTrue(any(l.split()[1:2] and l.split()[1].startswith("119->") and " data " in l
                                    for l in lines), lines[:40])
                # The close: ours first (fin_wait_1), or the server's FIN after its 205 came first
                # (close_wait, last_ack); either way the connection ends closed.
                self.assertTrue("state = fin_wait_1" in lines or "state = last_ack" in lines, lines[-12:])
                self.assertEqual([l for l in lines if l.startswith("state = ")][-1], "state = closed")


if __name__ == "__main__":
    if not os.environ.get("NORVANE_LAB"):
        print("NORVANE_LAB not set: run inside a lab namespace (skipped)")
        sys.exit(77)
    unittest.main()
