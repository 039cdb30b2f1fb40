"""Fetch mail in the mail window against the lab's Postfix and Dovecot: mail sent by SMTP to the
test mailbox is fetched into "Incoming Mail" through the program's own stack, after the POP
password prompt (a wrong password first, then the retry), and leaves the server; in read-only
mode it stays there and a second fetch skips what was read; over TLS it arrives the same, and a
server whose certificate comes from an unknown CA is refused with its message. Runs inside the
lab namespace with the servers' state (NORVANE_LAB, NORVANE_SERVERS_STATE); the two lab
mailboxes are held under one ctest lock with the other tests that use them."""

import glob
import os
import shutil
import smtplib
import subprocess
import sys
import tempfile
import time
import unittest

from automation import Norvane
from mail_folders import control, item_has_subject, show_mail_window

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
STATE = os.environ.get("NORVANE_SERVERS_STATE")
USER = "testuser"
# The servers listen on the namespace's loopback, which the embedded network reaches.
HOST = "127.0.0.1"


def mailbox(*args):
    return subprocess.run([os.path.join(SOURCE, "tests", "servers", "mailbox"), STATE, *args],
                          capture_output=True, text=True, check=True).stdout


def waiting():
    return int(mailbox("count", USER).split()[-1])


def deliver(subjects, extra_header=""):
    with smtplib.SMTP("127.0.0.1", 25, timeout=30) as s:
        for subject in subjects:
            s.sendmail("sender@lab.test", [f"{USER}@lab.test"],
                       f"From: sender@lab.test\r\nTo: {USER}@lab.test\r\nSubject: {subject}\r\n{extra_header}"
                       f"\r\nbody of {subject}\r\n")
    deadline = time.monotonic() + 30
    while waiting() < len(subjects) and time.monotonic() < deadline:
        time.sleep(0.1)
    assert waiting() >= len(subjects), mailbox("count", USER)


class Fetch(unittest.TestCase):
    def setUp(self):
        mailbox("empty", USER)
        self.maildir = tempfile.mkdtemp(prefix="nvfetch")
        self.addCleanup(shutil.rmtree, self.maildir, True)
        self.tag = str(os.getpid())

    def start(self, **extra):
        env = {"nntp-host": HOST, "pop-host": HOST, "pop-username": USER, **extra}
        p = Norvane(maildir=self.maildir + "/", env=env)
        p.__enter__()
        self.addCleanup(p.__exit__, None, None, None)
        p.start_up()
        show_mail_window(p)
        return p

    def fetch(self, p, password):
        """Fetch mail from the button, answering the password prompt."""
        p.request("click", window="Mail", control=105)
        self.assertEqual(p.wait_idle(), "modal")
        d = p.dump("modal")
        self.assertEqual(d["title"], "POP password")
        self.assertIn("Enter Password", [c["text"] for c in d["controls"] if c["kind"] == "static"])
        p.request("set_text", window="modal", control=100, text=password)
        p.request("click", window="modal", control=1)

    def boxes(self, p):
        """The boxes up to idle, answered with OK."""
        seen = []
        while p.wait_idle(60000) == "modal":
            b = p.messagebox()
            seen.append((b["caption"], b["text"]))
            p.press("OK")
        return seen

    def incoming(self):
        for path in glob.glob(os.path.join(self.maildir, "*.MFL")):
            with open(path, "rb") as f:
                if f.readline().rstrip(b"\r\n") == b"/title Incoming Mail":
                    return f.read()
        self.fail("no Incoming Mail folder")

    def test_wrong_password_then_fetch(self):
        subjects = [f"first {self.tag}", f"second {self.tag}"]
        deliver(subjects)
        p = self.start()
        self.fetch(p, "not the password")
        seen = self.boxes(p)
        self.assertIn(("Fetch Mail", "Error retrieving mail"), seen)
        self.assertEqual(waiting(), 2)
        self.assertNotIn(b"Subject: first", self.incoming())
        # The typed password served that one fetch: the retry asks again.
        self.fetch(p, "testpass")
        self.assertEqual(self.boxes(p), [("Fetch Mail", "2 of 2 articles retrieved.")])
        self.assertEqual(waiting(), 0)
        stored = self.incoming()
        for s in subjects:
            self.assertIn(b"Subject: " + s.encode(), stored)
        # The window lists the folder it fetched into.
        d = p.dump("Mail")
        folders = control(d, 201)
        self.assertEqual(folders["items"][folders["selected"][0]], "Incoming Mail")
        items = control(d, 202)["items"]
        self.assertEqual(len(items), 2)
        for s in subjects:
            self.assertTrue(any(item_has_subject(t, s) for t in items), items)
        # Nothing left on the server: the next fetch says so on the status line.
        self.fetch(p, "testpass")
        self.assertEqual(self.boxes(p), [])
        self.assertEqual(p.settings()["settings"]["pop-password"], '""')

    def test_read_only_leaves_the_mail_and_skips_what_was_read(self):
        deliver([f"kept {self.tag}"])
        # A server that keeps mail in one file marks what was read in the header.
        deliver([f"seen {self.tag}"], extra_header="Status: RO\r\n")
        self.assertEqual(waiting(), 2)
        p = self.start(**{"pop-readonly": "1"})
        self.fetch(p, "testpass")
        self.assertEqual(self.boxes(p), [("Fetch Mail", "1 of 2 articles retrieved.")])
        self.assertEqual(waiting(), 2)
        stored = self.incoming()
        self.assertEqual(stored.count(b"Subject: kept"), 1)
        self.assertNotIn(b"Subject: seen", stored)
        # Nothing was deleted: the next fetch finds the unread one again.
        self.fetch(p, "testpass")
        self.assertEqual(self.boxes(p), [("Fetch Mail", "1 of 2 articles retrieved.")])
        self.assertEqual(self.incoming().count(b"Subject: kept"), 2)
        self.assertEqual(waiting(), 2)

    def test_over_tls_and_a_certificate_nobody_vouches_for(self):
        deliver([f"sealed {self.tag}"])
        p = self.start(**{"pop-tls": "tls", "tls-ca-file": os.path.join(STATE, "tls", "ca.pem")})
        self.fetch(p, "testpass")
        self.assertEqual(self.boxes(p), [("Fetch Mail", "1 of 1 articles retrieved.")])
        self.assertEqual(waiting(), 0)
        self.assertIn(b"Subject: sealed " + self.tag.encode(), self.incoming())

        # The setup dialog points the fetch at a server whose certificate comes from another CA.
        deliver([f"stays {self.tag}"])
        p.request("command", id=101)
        self.assertEqual(p.wait_idle(), "modal")
        self.assertTrue(control(p.dump("modal"), 122)["checked"])
        p.request("set_text", window="modal", control=108, text=HOST + ":9953")
        p.press("Ok")
        self.fetch(p, "testpass")
        seen = self.boxes(p)
        self.assertEqual(seen[-1], ("Fetch Mail", "Error retrieving mail"))
        self.assertEqual([(c, t.split(":")[0]) for c, t in seen[:-1]], [("Norvane Error", "certificate not trusted")])
        self.assertEqual(waiting(), 1)


if __name__ == "__main__":
    if not os.environ.get("NORVANE_LAB") or not STATE:
        print("NORVANE_LAB or NORVANE_SERVERS_STATE not set: run inside a lab namespace (skipped)")
        sys.exit(77)
    unittest.main()
