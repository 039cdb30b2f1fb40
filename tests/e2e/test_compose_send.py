"""Send from the compose windows against the lab's servers: an article typed into the post window
is on INN2 as the editor wrapped it, a mail typed into the mail window arrives in the Dovecot
mailbox through Postfix, and text beyond the 8-bit character set goes out as UTF-8 only when the
user says so."""

import os
import poplib
import socket
import subprocess
import tempfile
import time
import unittest

from automation import Norvane

SOURCE = os.environ.get("NORVANE_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))
STATE = os.environ.get("NORVANE_SERVERS_STATE")
BODY = 204
PARAGRAPH = ("Articles typed into the body are hard-wrapped at eighty columns by the editor itself, "
             "so the server gets the lines as they were shown.")
SHOWN = ["Articles typed into the body are hard-wrapped at eighty columns by the editor ",
         "itself, so the server gets the lines as they were shown."]


def servers_up():
    try:
        with socket.create_connection(("127.0.0.1", 119), timeout=2) as s:
            return s.recv(200).startswith(b"200") and bool(STATE)
    except OSError:
        return False


def nntp_article(group, subject):
    """The lines of the article with that subject in the group, header and body, or None."""
    with socket.create_connection(("127.0.0.1", 119), timeout=10) as s:
        f = s.makefile("rb")
        f.readline()

        def command(line):
            s.sendall(line.encode() + b"\r\n")
            return f.readline().decode("latin-1")

        def text():
            lines = []
            while (line := f.readline().rstrip(b"\r\n")) != b".":
                lines.append(line[1:] if line.startswith(b"..") else line)
            return lines

        reply = command("GROUP " + group).split()
        if reply[0] != "211" or reply[1] == "0":
            return None
        for number in range(int(reply[2]), int(reply[3]) + 1):
            if command(f"ARTICLE {number}").startswith("220"):
                lines = text()
                if b"Subject: " + subject.encode() in lines:
                    return lines
    return None


def pop_message(subject):
    """The lines of testuser3's message with that subject, left on the server; or None."""
    pop = poplib.POP3("127.0.0.1", 110, timeout=10)
    try:
        pop.user("testuser3")
        pop.pass_("testpass3")
        for i in range(len(pop.list()[1]), 0, -1):
            lines = pop.retr(i)[1]
            if b"Subject: " + subject.encode() in lines:
                return lines
    finally:
        pop.quit()
    return None


def body_of(lines):
    return lines[lines.index(b"") + 1:]


class ComposeSend(unittest.TestCase):
    def setUp(self):
        if not servers_up():
            self.skipTest("needs the lab's INN2, Postfix and Dovecot and NORVANE_SERVERS_STATE")
        self.tag = f"nvtest.compose.{os.getpid()}"
        # A group subscribed already: Post needs a current group; misc.test is always on the server.
        maildir = tempfile.mkdtemp(prefix="nvsend")
        with open(os.path.join(maildir, "NEWS.INI"), "wb") as f:
            f.write(b"misc.test Y\r\n")
        self.p = Norvane(maildir=maildir,
                         env={"nntp-host": "127.0.0.1", "smtp-host": "127.0.0.1", "user": "testuser",
                              "site": "lab.test"})
        self.addCleanup(self.p.kill)
        self.p.start_up()

    def send(self, title):
        """Send; gives the boxes it asked on the way, answered with OK."""
        self.p.request("click", window=title, control=200)
        boxes = []
        while self.p.wait_idle(60000) == "modal":
            boxes.append(self.p.messagebox())
            self.p.press("OK")
        return boxes

    def test_post_arrives_as_the_editor_wrapped_it(self):
        group = self.tag + ".post"
        subprocess.run([os.path.join(SOURCE, "tests", "servers", "newgroup"), STATE, group], check=True,
                       stdout=subprocess.DEVNULL)
        self.p.command(504, window="News")
        w = "Post Article"
        self.p.request("set_text", window=w, control=101, text=group)
        self.p.request("set_text", window=w, control=102, text=self.tag + " post")
        self.p.request("type", window=w, control=BODY, text=PARAGRAPH + "\n\n\tindented")
        self.assertEqual(next(c for c in self.p.dump(w)["controls"] if c["id"] == BODY)["lines"],
                         SHOWN + ["", "\tindented"])
        self.assertEqual(self.send(w), [])
        # Sent, so the window closed without asking.
        self.assertNotIn(w, [x["title"] for x in self.p.windows()])
        article = nntp_article(group, self.tag + " post")
        self.assertIsNotNone(article)
        self.assertIn(b"Newsgroups: " + group.encode(), article)
        self.assertEqual(body_of(article)[:4], [l.encode() for l in SHOWN] + [b"", b"\tindented"])
        self.assertEqual(self.p.quit(), 0)

    def test_mail_arrives_and_utf8_goes_out_only_when_chosen(self):
        w = "Mail Article"
        subject = self.tag + " mail"
        self.p.command(502, window="News")
        self.p.request("set_text", window=w, control=101, text="testuser3@lab.test")
        self.p.request("set_text", window=w, control=102, text=subject)
        self.p.request("set_text", window=w, control=BODY, text="caf\u00e9 \u041f\u0440\u0438\u0432\u0435\u0442")
        self.p.request("click", window=w, control=200)
        self.p.wait_state("modal")
        self.assertEqual(self.p.messagebox()["buttons"], ["Yes", "No"])
        self.p.press("Yes")
        while self.p.wait_idle(60000) == "modal":
            self.fail("unexpected box: %r" % self.p.messagebox())
        self.assertNotIn(w, [x["title"] for x in self.p.windows()])
        mail = None
        for _ in range(50):  # Postfix hands it to Dovecot on its own time
            mail = pop_message(subject)
            if mail:
                break
            time.sleep(0.2)
        self.assertIsNotNone(mail)
        self.assertIn("caf\u00e9 \u041f\u0440\u0438\u0432\u0435\u0442".encode("utf-8"), body_of(mail))
        self.assertEqual(self.p.quit(), 0)


if __name__ == "__main__":
    unittest.main()
