"""Reply, Mail, Forward and Bounce from the mail window: each opens its compose window with the
caption, address, subject and body of its mode and writes its letter (A, F, B) into the folder
file as the window opens, sent or not; sent against the lab's Postfix, the three arrive in the
Dovecot Maildir of the third test account with the headers of their modes (the bounce from the
author's address, the signature only under the reply) and their copies are in "Outgoing Mail"."""

import glob
import os
import shutil
import tempfile
import time
import unittest

from automation import Norvane
from mail_folders import control, folder_bytes, item_has_subject, marked, message, show_mail_window
from news_servers import greets

FOLDERS, ITEMS, VIEWER = 201, 202, 203
TO, SUBJECT, CC, BODY = 101, 102, 103, 204
STATE = os.environ.get("NORVANE_SERVERS_STATE")
# The account no other test empties: what arrives there stays for the test to find.
RCPT = "testuser3@lab.test"
AUTHOR = "Ann Example <" + RCPT + ">"


class AnswerCase(unittest.TestCase):
    ENV = {}

    def setUp(self):
        self.tag = f"nvanswer{os.getpid()}x{id(self) % 100000}"
        self.msgs = {
            kind: message(AUTHOR, f"{self.tag} {kind}", "N", [f"the {kind} body", "", ".dot line"], day,
                          [f"Message-ID: <{kind}.{self.tag}@lab.test>"])
            for kind, day in [("reply", 3), ("forward", 4), ("bounce", 5)]}
        self.maildir = tempfile.mkdtemp(prefix="nvanswer")
        self.addCleanup(shutil.rmtree, self.maildir, True)
        self.write_inbox(self.msgs.values())
        env = {k: v.replace("{maildir}", self.maildir) for k, v in self.ENV.items()}
        self.p = Norvane(maildir=self.maildir + "/", env=env)
        self.p.__enter__()
        self.addCleanup(self.p.__exit__, None, None, None)
        self.p.start_up()
        show_mail_window(self.p)
        folders = control(self.p.dump("Mail"), FOLDERS)["items"]
        self.p.request("activate", window="Mail", control=FOLDERS, index=folders.index("Inbox"))
        self.assertEqual(self.p.wait_idle(), "idle")

    def write_inbox(self, messages):
        with open(os.path.join(self.maildir, "INBOX.MFL"), "wb") as f:
            f.write(folder_bytes("Inbox", list(messages)))

    def inbox(self):
        with open(os.path.join(self.maildir, "INBOX.MFL"), "rb") as f:
            return f.read()

    def select(self, kind):
        """Back to the lists, with the item of that kind selected (not opened)."""
        if control(self.p.dump("Mail"), VIEWER)["visible"]:
            self.p.request("key", window="Mail", control=VIEWER, key="Escape")
        items = control(self.p.dump("Mail"), ITEMS)["items"]
        at = [i for i, t in enumerate(items) if item_has_subject(t, f"{self.tag} {kind}")]
        self.assertEqual(len(at), 1, items)
        self.p.request("select", window="Mail", control=ITEMS, index=at[0])
        self.assertEqual(self.p.wait_idle(), "idle")

    def open_compose(self, command, caption):
        """The command from the mail window; gives the compose window's dump and the lines the
        viewer showed for the message."""
        self.p.command(command, window="Mail")
        self.assertEqual(self.p.wait_idle(), "idle")
        shown = control(self.p.dump("Mail"), VIEWER)["lines"]
        titles = [w["title"] for w in self.p.windows()]
        self.assertEqual(titles.count(caption), 1, titles)
        return self.p.dump(caption), shown

    def fields(self, dump):
        return [control(dump, cid)["text"] for cid in (TO, SUBJECT, CC)]

    def discard(self, caption):
        self.p.request("click", window=caption, control=201)
        self.assertEqual(self.p.wait_idle(), "modal")
        self.assertEqual(self.p.messagebox()["text"], "Do you wish to discard this electronic mail")
        self.p.press("Yes")
        self.assertEqual(self.p.wait_idle(), "idle")
        self.assertNotIn(caption, [w["title"] for w in self.p.windows()])


def quoted(line):
    return ">" + line if line else ""


class Windows(AnswerCase):
    def test_each_command_opens_its_window_and_marks_the_item_even_when_discarded(self):
        tag = self.tag
        # Selected in the lists, not yet read: each command loads the message first.
        for kind, command, caption, letter in [("reply", 1106, "Mail article", "A"),  # Ctrl+R
                                               ("forward", 503, "Forward article", "F"),
                                               ("bounce", 514, "Bounce article", "B")]:
            with self.subTest(kind=kind):
                self.select(kind)
                w, shown = self.open_compose(command, caption)
                self.assertIn(f"the {kind} body", shown)
                d = self.p.dump("Mail")
                self.assertTrue(control(d, VIEWER)["visible"])
                self.assertTrue(d["status"].startswith(f" [{letter}] {tag} {kind}"), d["status"])
                body = control(w, BODY)["lines"]
                if kind == "reply":
                    self.assertEqual(self.fields(w), [AUTHOR, f"Re: {tag} {kind}", ""])
                    self.assertEqual(body[:1 + len(shown)],
                                     [f"In article <{kind}.{tag}@lab.test> {AUTHOR} writes:"]
                                     + [quoted(l) for l in shown])
                else:
                    # Nothing forwarded yet: no address proposed.
                    self.assertEqual(self.fields(w), ["", f"{tag} {kind}", ""])
                    head = ["--- Forwarded message follows ---"] if kind == "forward" else []
                    self.assertEqual(body[:len(head) + len(shown)], head + shown)
                self.discard(caption)
        self.assertEqual(self.inbox(), folder_bytes("Inbox", [marked(self.msgs["reply"], "A"),
                                                              marked(self.msgs["forward"], "F"),
                                                              marked(self.msgs["bounce"], "B")]))

    def test_mail_writes_to_the_author_of_what_is_loaded_and_marks_nothing(self):
        # With no message loaded the window starts empty.
        self.p.command(502, window="Mail")
        self.assertEqual(self.p.wait_idle(), "idle")
        w = self.p.dump("Mail article")
        self.assertEqual(self.fields(w), ["", "", ""])
        self.assertEqual([l for l in control(w, BODY)["lines"] if l], [])
        self.discard("Mail article")
        # A message read: its author and subject, an empty body; it stays "R".
        self.select("forward")
        self.p.request("activate", window="Mail", control=ITEMS,
                       index=control(self.p.dump("Mail"), ITEMS)["selected"][0])
        self.assertEqual(self.p.wait_idle(), "idle")
        self.p.command(1105, window="Mail")  # Ctrl+M
        self.assertEqual(self.p.wait_idle(), "idle")
        w = self.p.dump("Mail article")
        self.assertEqual(self.fields(w), [AUTHOR, f"Re: {self.tag} forward", ""])
        self.assertEqual([l for l in control(w, BODY)["lines"] if l], [])
        self.discard("Mail article")
        self.assertEqual(self.inbox(), folder_bytes("Inbox", [self.msgs["reply"], marked(self.msgs["forward"], "R"),
                                                              self.msgs["bounce"]]))


def maildir_message(subject, timeout=30):
    """The lines of the message with that subject in the account's Maildir, once it is there."""
    boxes = glob.glob(os.path.join(STATE, "data", "mail", "testuser3", "Maildir", "*", "*"))
    deadline = time.monotonic() + timeout
    want = b"Subject: " + subject.encode()
    while True:
        for path in glob.glob(os.path.join(STATE, "data", "mail", "testuser3", "Maildir", "*", "*")):
            try:
                with open(path, "rb") as f:
                    lines = f.read().split(b"\n")
            except FileNotFoundError:  # taken from new/ to cur/ by a reader meanwhile
                continue
            head = lines[:lines.index(b"")] if b"" in lines else lines
            if want in head:
                return lines
        if time.monotonic() > deadline:
            raise AssertionError(f"no message {subject!r} among {len(boxes)} in the Maildir")
        time.sleep(0.2)


def header(lines, name):
    head = lines[:lines.index(b"")]
    found = [l[len(name) + 2:].decode() for l in head if l.lower().startswith(name.lower().encode() + b": ")]
    return found[0] if found else None


def trimmed(lines):
    """Without the empty lines at the end (the last line end of the file)."""
    lines = list(lines)
    while lines and lines[-1] in (b"", ""):
        lines.pop()
    return lines


def body(lines):
    return [l.decode() for l in trimmed(lines[lines.index(b"") + 1:])]


class Arrivals(AnswerCase):
    ENV = {"smtp-host": "127.0.0.1", "nntp-host": "127.0.0.1", "user": "sender", "site": "lab.test",
           "signame": "{maildir}/sig.txt"}

    def setUp(self):
        if not (STATE and greets(25, b"220")):
            self.skipTest("needs the lab's Postfix and Dovecot and NORVANE_SERVERS_STATE")
        super().setUp()
        with open(os.path.join(self.maildir, "sig.txt"), "wb") as f:
            f.write(b"-- \nsigned " + self.tag.encode() + b"\n")

    def send(self, caption):
        self.p.request("click", window=caption, control=200)
        while self.p.wait_idle(60000) == "modal":
            self.fail("unexpected box: %r" % self.p.messagebox())
        self.assertNotIn(caption, [w["title"] for w in self.p.windows()])

    def test_reply_forward_and_bounce_arrive_with_the_headers_of_their_modes(self):
        tag = self.tag
        sent = {}
        for kind, command, caption in [("reply", 501, "Mail article"), ("forward", 503, "Forward article"),
                                       ("bounce", 514, "Bounce article")]:
            self.select(kind)
            w, shown = self.open_compose(command, caption)
            if kind == "forward":
                self.p.request("set_text", window=caption, control=TO, text=RCPT)
            if kind == "bounce":
                # The address of the last forward is proposed.
                self.assertEqual(self.fields(w)[0], RCPT)
            # What arrives is the window's body, its line ends and all.
            sent[kind] = control(w, BODY)["lines"]
            self.assertIn(f"the {kind} body", shown)
            self.send(caption)

        reply = maildir_message(f"Re: {tag} reply")
        self.assertEqual(header(reply, "To"), AUTHOR)
        self.assertEqual(header(reply, "From"), "sender@lab.test")
        self.assertIsNone(header(reply, "cc"))
        self.assertEqual(sent["reply"][0], f"In article <reply.{tag}@lab.test> {AUTHOR} writes:")
        self.assertEqual(body(reply), sent["reply"] + ["-- ", f"signed {tag}"])

        forward = maildir_message(f"{tag} forward")
        self.assertEqual(header(forward, "To"), RCPT)
        self.assertEqual(header(forward, "From"), "sender@lab.test")
        self.assertEqual(sent["forward"][0], "--- Forwarded message follows ---")
        self.assertEqual(body(forward), trimmed(sent["forward"]))

        # A bounce goes out in the author's name: the envelope carries the bare address.
        bounce = maildir_message(f"{tag} bounce")
        self.assertEqual(header(bounce, "From"), AUTHOR)
        self.assertEqual(header(bounce, "Return-Path"), "<" + RCPT + ">")
        self.assertEqual(header(bounce, "To"), RCPT)
        self.assertEqual(body(bounce), trimmed(sent["bounce"]))
        # The line starting with a dot came through the dot-stuffing unchanged.
        self.assertIn(".dot line", sent["bounce"])

        # Each went out as a message of its own: a date and a new Message-ID, not the answered one's.
        ids = {header(m, "Message-ID") for m in (reply, forward, bounce)}
        self.assertEqual(len(ids), 3, ids)
        self.assertFalse(any(i is None or self.tag in i for i in ids), ids)
        self.assertTrue(all(header(m, "Date") for m in (reply, forward, bounce)))

        self.assertEqual(self.inbox(), folder_bytes("Inbox", [marked(self.msgs["reply"], "A"),
                                                              marked(self.msgs["forward"], "F"),
                                                              marked(self.msgs["bounce"], "B")]))
        folders = control(self.p.dump("Mail"), FOLDERS)["items"]
        self.assertIn("Outgoing Mail", folders)
        self.select("reply")
        self.p.request("activate", window="Mail", control=FOLDERS, index=folders.index("Outgoing Mail"))
        self.assertEqual(self.p.wait_idle(), "idle")
        self.assertEqual(len(control(self.p.dump("Mail"), ITEMS)["items"]), 3)
        self.assertEqual(self.p.quit(), 0)


if __name__ == "__main__":
    unittest.main()
