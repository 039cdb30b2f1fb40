"""The news window against the lab's INN2, through the automation channel: the subscribed groups,
a group opened and its unread articles listed, an article read, ">>" through the articles and on
across the group boundary, Toggle and Skip, the Group menu, the View switches, Reconnect, Save and
Append, Archive/Move, Extract, Cancel, the close request, the five orders and four line formats, a
cross-posted article read in one group, the read marks in NEWS.INI after quit and in the next
run, and a follow-up, a reply and a forward sent through the compose windows."""

import binascii
import datetime
import email.utils
import os
import socket
import tempfile
import time
import unittest

from automation import Norvane
from mail_folders import show_mail_window, write_folder
from news_servers import STATE, delivered_mail, inject, inn_reachable, servers
from test_compose_send import body_of, nntp_article

GROUPS, ITEMS, VIEWER = 201, 202, 203
PREVIOUS, NEXT, VIEW_LIST, FORMAT = 204, 205, 206, 207
RECONNECT, CANCEL, TOGGLE = 102, 506, 507
REPLY, FORWARD, FOLLOW = 501, 503, 505
TO, SUBJECT, BODY, SEND = 101, 102, 204, 200
READ_ALL, UNREAD_10, UNSUBSCRIBE, CATCH_UP = 401, 404, 406, 407
SKIP_ALL_BUTTON = 105
SAVE, APPEND, EXTRACT, ARCHIVE = 509, 510, 511, 513
FULL_HEADERS, WORD_WRAP, ROT13 = 601, 602, 603
BY_DATE, BY_NAME, BY_SUBJECT, BY_THREAD, UNSORTED = 604, 605, 606, 607, 608
READ = "\u00bb"  # the mark of a read article


def item(mark, rest):
    """An item line as the pane holds it: the read mark or a blank, a tab, then the rest."""
    return (READ if mark else " ") + "\t" + rest


def control(dump, cid):
    return [c for c in dump["controls"] if c["id"] == cid][0]


class NewsWindowCase(unittest.TestCase):
    def setUp(self):
        if not inn_reachable() or not STATE:
            self.skipTest("needs the lab's INN2 on 127.0.0.1:119 and NORVANE_SERVERS_STATE")
        self.maildir = tempfile.mkdtemp(prefix="nvnewswin")
        self.tag = f"nvtest.win.{os.getpid()}.{self._testMethodName[5:9]}"

    def two_groups(self, first, second):
        """Two new groups with that many bulk articles each, both subscribed."""
        g, h = self.tag + ".g", self.tag + ".h"
        servers("newgroup", g, h)
        servers("post-articles", first, g)
        servers("post-articles", second, h)
        self.subscribe(g, h)
        return g, h

    def subscribe(self, *groups):
        with open(os.path.join(self.maildir, "NEWS.INI"), "wb") as f:
            f.write("".join(f"{g} Y\r\n" for g in groups).encode())

    def run_program(self, **env):
        p = Norvane(maildir=self.maildir, env={"nntp-host": "127.0.0.1", **env})
        p.__enter__()
        self.addCleanup(p.__exit__, None, None, None)
        p.start_up()
        self.p = p
        return p

    def dump(self):
        return self.p.dump("News")

    def pane(self, cid):
        return control(self.dump(), cid)

    def act(self, op, cid, **fields):
        self.p.request(op, window="News", control=cid, **fields)
        self.assertEqual(self.p.wait_idle(), "idle")

    def command(self, cid):
        self.p.command(cid, window="News")
        self.assertEqual(self.p.wait_idle(), "idle")

    def ini(self):
        with open(os.path.join(self.maildir, "NEWS.INI"), "rb") as f:
            return f.read()


class Reading(NewsWindowCase):
    def test_read_on_across_the_group_boundary_and_keep_the_marks(self):
        g, h = self.two_groups(3, 2)
        p = self.run_program()
        d = self.dump()
        self.assertEqual(control(d, GROUPS)["items"], [g, h])
        self.assertEqual(control(d, ITEMS)["items"], [])
        self.assertEqual([c["text"] for c in d["controls"] if c["kind"] == "button"],
                         ["<<", ">>", "View/list", "Format", "Skip all", "Post", "Follow", "Reply", "Archive",
                          "Extract"])

        # Opening the group lists its unread articles and selects the first.
        self.act("activate", GROUPS, index=0)
        d = self.dump()
        items = control(d, ITEMS)
        self.assertEqual(items["items"], [item(False, f"Bulk Poster\t2\tbulk article {i}") for i in (1, 2, 3)])
        self.assertEqual(items["selected"], [0])
        self.assertTrue(items["focused"])
        self.assertTrue(d["status"].startswith("  bulk article 1, by Bulk Poster,  "), d["status"])
        self.assertEqual(d["position"], "1 of 3")

        # Opening an item shows the article and marks it read.
        self.act("activate", ITEMS, index=0)
        d = self.dump()
        viewer = control(d, VIEWER)
        self.assertTrue(viewer["visible"] and viewer["focused"])
        self.assertFalse(control(d, ITEMS)["visible"])
        lines = viewer["lines"]
        self.assertEqual(lines[0], "From: Bulk Poster <bulk@lab.test>")
        self.assertEqual(lines[1], "Subject: bulk article 1")
        self.assertTrue(lines[2].startswith("Date: "))
        self.assertEqual(lines[3:], ["", "This is bulk article 1 of 3.", "Second line."])
        self.assertEqual(control(d, ITEMS)["items"][0], item(True, "Bulk Poster\t2\tbulk article 1"))

        # ">>" (the button, F8) in the viewer reads on, "<<" (F7) back; after the last article
        # ">>" goes back to the lists.
        for how, n in ((("click", NEXT), 2), (("key", VIEWER, "F8"), 3), (("key", VIEWER, "F7"), 2),
                       (("click", NEXT), 3)):
            if how[0] == "click":
                self.act("click", how[1])
            else:
                self.act("key", how[1], key=how[2])
            d = self.dump()
            self.assertIn(f"Subject: bulk article {n}", control(d, VIEWER)["lines"])
            self.assertEqual(d["position"], f"{n} of 3")
        self.act("click", NEXT)
        d = self.dump()
        self.assertFalse(control(d, VIEWER)["visible"])
        self.assertTrue(control(d, ITEMS)["focused"])
        self.assertEqual(control(d, ITEMS)["items"],
                         [item(True, f"Bulk Poster\t2\tbulk article {i}") for i in (1, 2, 3)])

        # ">>" in the lists scans on to the next group with unread articles.
        self.act("click", NEXT)
        d = self.dump()
        self.assertEqual(control(d, GROUPS)["selected"], [1])
        self.assertEqual(control(d, ITEMS)["items"],
                         [item(False, f"Bulk Poster\t2\tbulk article {i}") for i in (1, 2)])

        # Toggle (F5) marks the selected article and moves on without loading; on the last line
        # it stays there, and a second Toggle makes the article unread again.
        steps = [
            ([True, False], [1]),
            ([True, True], [1]),
            ([True, False], [1]),
        ]
        for marks, selected in steps:
            self.act("key", ITEMS, key="F5")
            d = self.dump()
            self.assertEqual(control(d, ITEMS)["items"],
                             [item(m, f"Bulk Poster\t2\tbulk article {i}") for m, i in zip(marks, (1, 2))])
            self.assertEqual(control(d, ITEMS)["selected"], selected)
            self.assertEqual(control(d, VIEWER)["lines"], [])

        # "<<" in the lists goes back to the first group, which has nothing unread left.
        self.act("click", PREVIOUS)
        self.assertEqual(self.pane(GROUPS)["selected"], [0])
        self.assertEqual(self.pane(ITEMS)["items"], [])

        self.assertEqual(p.quit(), 0)
        self.assertEqual(self.ini(), f"{g} Y 3\r\n{h} Y 2 2\r\n".encode())

        # The next run lists only what is still unread.
        self.run_program()
        self.act("activate", GROUPS, index=0)
        self.assertEqual(self.pane(ITEMS)["items"], [])
        self.act("activate", GROUPS, index=1)
        self.assertEqual(self.pane(ITEMS)["items"], [item(False, "Bulk Poster\t2\tbulk article 2")])

    def test_view_switches_and_reconnect(self):
        g = self.tag + ".v"
        servers("newgroup", g)
        now = email.utils.format_datetime(datetime.datetime.now(datetime.timezone.utc))
        inject([(g, "Ann <ann@lab.test>", "Secret", now, ["Uryyb jbeyq."]),
                (g, "Ann <ann@lab.test>", "Plain", now, ["Hello again."])])
        self.subscribe(g)
        p = self.run_program()
        self.act("activate", GROUPS, index=0)
        self.act("activate", ITEMS, index=0)
        shown = self.pane(VIEWER)["lines"]
        self.assertEqual(shown[-1], "Uryyb jbeyq.")

        def checked(cid):
            return [m for m in p.request("menu")["items"] if m["id"] == cid][0]["checked"]

        # In view mode a switch loads the article again with the new setting.
        self.command(ROT13)
        self.assertTrue(checked(ROT13))
        self.assertEqual(self.pane(VIEWER)["lines"][-1], "Hello world.")
        self.command(FULL_HEADERS)
        self.assertTrue(checked(FULL_HEADERS))
        full = self.pane(VIEWER)["lines"]
        self.assertTrue(any(line.startswith("Message-ID: <nvwin.") for line in full), full)
        self.assertTrue(any(line.startswith("Path: ") for line in full), full)

        # In list mode only the flag and its check mark change.
        self.act("click", VIEW_LIST)
        self.command(WORD_WRAP)
        self.assertTrue(checked(WORD_WRAP))
        self.assertFalse(self.pane(VIEWER)["visible"])
        self.assertEqual(self.pane(VIEWER)["lines"], full)

        # Reconnect from the viewer: back to the lists with the item pane and viewer empty; the
        # group opens again on the new connection with the article still unread.
        self.act("click", VIEW_LIST)
        self.assertTrue(self.pane(VIEWER)["visible"])
        self.command(RECONNECT)
        d = self.dump()
        self.assertFalse(control(d, VIEWER)["visible"])
        self.assertEqual(control(d, VIEWER)["lines"], [])
        self.assertEqual(control(d, ITEMS)["items"], [])
        self.assertEqual(control(d, GROUPS)["selected"], [0])
        self.act("activate", GROUPS, index=0)
        self.assertEqual(self.pane(ITEMS)["items"], [item(False, "Ann\t1\tPlain")])

    def test_a_cross_posted_article_read_in_one_group_is_read_in_the_other(self):
        a, b = self.tag + ".a", self.tag + ".b"
        servers("newgroup", a, b)
        now = email.utils.format_datetime(datetime.datetime.now(datetime.timezone.utc))
        inject([(f"{a},{b}", "Cy <cy@lab.test>", "Both", now, ["In two groups."]),
                (b, "Cy <cy@lab.test>", "Only here", now, ["In one group."])])
        self.subscribe(a, b)
        self.run_program()
        self.act("activate", GROUPS, index=0)
        self.act("activate", ITEMS, index=0)
        self.assertEqual(self.pane(VIEWER)["lines"][-1], "In two groups.")
        self.act("click", VIEW_LIST)
        self.act("activate", GROUPS, index=1)
        self.assertEqual(self.pane(ITEMS)["items"], [item(False, "Cy\t1\tOnly here")])


class SaveAndClose(NewsWindowCase):
    def test_save_append_and_the_close_request(self):
        g = self.tag + ".s"
        servers("newgroup", g)
        servers("post-articles", 2, g)
        self.subscribe(g)
        p = self.run_program()
        self.act("activate", GROUPS, index=0)
        out = os.path.join(self.maildir, "saved.txt")

        def answer(cid, path):
            p.command(cid, window="News")
            p.wait_state("modal")
            self.assertTrue(p.request("file_dialog")["ok"])
            p.request("choose_file", path=path)

        # Save in list mode loads the selected article first, marks it read and shows it.
        answer(SAVE, out)
        self.assertEqual(p.wait_idle(), "idle")
        lines = self.pane(VIEWER)["lines"]
        self.assertIn("Subject: bulk article 1", lines)
        self.assertTrue(self.pane(VIEWER)["visible"])
        text = ("\r\n".join(lines) + "\r\n").encode()
        with open(out, "rb") as f:
            self.assertEqual(f.read(), text)
        self.assertEqual(p.settings()["settings"]["save-filename"], out)
        answer(APPEND, out)
        self.assertEqual(p.wait_idle(), "idle")
        with open(out, "rb") as f:
            self.assertEqual(f.read(), text + text)

        # A file that cannot be written is reported with the command's own box.
        for cid, box in ((SAVE, ("Error saving to file", "Save article")),
                         (APPEND, ("Error appending to file", "Append article"))):
            answer(cid, os.path.join(self.maildir, "missing", "x.txt"))
            p.wait_state("modal")
            b = p.messagebox()
            self.assertEqual((b["text"], b["caption"], b["buttons"]), box + (["OK"],))
            p.press("OK")
            self.assertEqual(p.wait_idle(), "idle")

        # The close request goes back to the lists; a second one does nothing.
        for _ in range(2):
            p.request("close", window="News")
            self.assertEqual(p.wait_idle(), "idle")
            d = self.dump()
            self.assertFalse(control(d, VIEWER)["visible"])
            self.assertTrue(control(d, ITEMS)["visible"])
        self.assertIn("News", [w["title"] for w in p.windows()])


def article_reply(message_id):
    """The server's reply line to ARTICLE for that identifier."""
    with socket.create_connection(("127.0.0.1", 119), timeout=10) as s:
        f = s.makefile("rb")
        f.readline()
        s.sendall(f"ARTICLE {message_id}\r\n".encode())
        return f.readline().decode().strip()


class Cancelling(NewsWindowCase):
    def test_cancel_of_ones_own_article_from_the_lists(self):
        g = self.tag + ".c"
        servers("newgroup", g)
        now = email.utils.format_datetime(datetime.datetime.now(datetime.timezone.utc))
        inject([(g, "Me <me@lab.test>", "Regret", now, ["Oops."])])
        self.subscribe(g)
        p = self.run_program(user="me", site="lab.test")
        self.act("activate", GROUPS, index=0)
        # Nothing is loaded yet: the command loads the article for its identifier (with full
        # headers here, so that the test sees it too).
        self.command(FULL_HEADERS)
        p.command(CANCEL, window="News")
        p.wait_state("modal")
        box = p.messagebox()
        self.assertEqual((box["text"], box["caption"]), ("Do you wish to cancel the article", "Cancel Article"))
        p.press("OK")
        self.assertEqual(p.wait_idle(), "idle", p.raw("messagebox"))
        lines = self.pane(VIEWER)["lines"]
        self.assertIn("Subject: Regret", lines)
        [mid] = [line.split(" ", 1)[1] for line in lines if line.startswith("Message-ID: ")]
        self.assertTrue(article_reply(mid).startswith("430"), article_reply(mid))


class Extracting(NewsWindowCase):
    def test_a_file_in_three_posts_comes_back_byte_exact(self):
        g = self.tag + ".x"
        servers("newgroup", g)
        data = bytes(range(256)) * 9 + b"tail"
        lines = [binascii.b2a_uu(data[i:i + 45]).decode().rstrip("\n") for i in range(0, len(data), 45)]
        third = len(lines) // 3
        parts = [["begin 644 data.bin"] + lines[:third], lines[third:2 * third], lines[2 * third:] + ["`", "end"]]
        now = email.utils.format_datetime(datetime.datetime.now(datetime.timezone.utc))
        inject([(g, "Up <up@lab.test>", f"data.bin ({k}/3)", now, body) for k, body in enumerate(parts, 1)])
        self.subscribe(g)
        p = self.run_program()
        self.act("activate", GROUPS, index=0)
        self.p.request("select", window="News", control=ITEMS, indices=[0, 1, 2])
        out = tempfile.mkdtemp(prefix="nvextract")
        p.command(EXTRACT, window="News")
        p.wait_state("modal")
        self.assertEqual(p.dump("modal")["title"], "Extract article(s)")
        p.request("set_text", window="modal", control=100, text=out)
        p.request("click", window="modal", control=1)
        self.assertEqual(p.wait_idle(), "idle", p.raw("messagebox"))
        with open(os.path.join(out, "data.bin"), "rb") as f:
            self.assertEqual(f.read(), data)
        # Loading for the extraction marks nothing read.
        self.assertEqual([line[0] for line in self.pane(ITEMS)["items"]], [" ", " ", " "])


class Archiving(NewsWindowCase):
    def folder_files(self):
        # INCOMING.MFL is "Incoming Mail", which the mail window keeps in every mail directory.
        return [n for n in os.listdir(self.maildir) if n.upper().endswith(".MFL") and n != "INCOMING.MFL"]

    def test_archive_into_the_group_folder_created_on_request(self):
        g = self.tag + ".a"
        servers("newgroup", g)
        servers("post-articles", 3, g)
        self.subscribe(g)
        write_folder(self.maildir, "KEEP.MFL", "Keep", [])
        write_folder(self.maildir, "INCOMING.MFL", "Incoming Mail", [])
        p = self.run_program()
        self.act("activate", GROUPS, index=0)
        title = "News: " + g

        # A Cancel to the question archives nothing and makes no folder.
        p.command(ARCHIVE, window="News")
        p.wait_state("modal")
        box = p.messagebox()
        self.assertEqual((box["text"], box["caption"], box["buttons"]),
                         (f'The folder "{title}" does not exist. Create it?', "Archive article(s)",
                          ["Yes", "No", "Cancel"]))
        p.press("Cancel")
        self.assertEqual(p.wait_idle(), "idle")
        self.assertEqual(self.folder_files(), ["KEEP.MFL"])

        # No offers the folders; OK without a choice keeps the dialog open.
        p.command(ARCHIVE, window="News")
        p.wait_state("modal")
        p.press("No")
        p.wait_state("modal")
        d = p.dump("modal")
        self.assertEqual(d["title"], "Select Mail Folder")
        self.assertEqual(control(d, 101)["items"], ["Incoming Mail", "Keep"])
        p.request("click", window="modal", control=1)
        p.wait_state("modal")
        p.request("select", window="modal", control=101, index=1)
        p.request("click", window="modal", control=1)
        self.assertEqual(p.wait_idle(), "idle")
        with open(os.path.join(self.maildir, "KEEP.MFL"), "rb") as f:
            self.assertIn(b"Subject: bulk article 1\r\n", f.read())

        # Yes creates it; two selected articles go in, neither marked read.
        self.p.request("select", window="News", control=ITEMS, indices=[0, 2])
        p.command(ARCHIVE, window="News")
        p.wait_state("modal")
        p.press("Yes")
        self.assertEqual(p.wait_idle(), "idle")
        self.assertEqual([line[0] for line in self.pane(ITEMS)["items"]], [" ", " ", " "])
        [name] = [n for n in self.folder_files() if n != "KEEP.MFL"]
        with open(os.path.join(self.maildir, name), "rb") as f:
            text = f.read()
        self.assertTrue(text.startswith(f"/title {title}\r\n".encode()), text[:80])
        for n, there in ((1, True), (2, False), (3, True)):
            self.assertEqual(f"Subject: bulk article {n}\r\n".encode() in text, there, n)
        # With full headers, as the folder keeps them.
        self.assertEqual(text.count(b"\r\nMessage-ID: <bulk."), 2)

        # The folder exists now: the article shown goes in without a question.
        self.act("activate", ITEMS, index=1)
        p.command(ARCHIVE, window="News")
        self.assertEqual(p.wait_idle(), "idle")
        with open(os.path.join(self.maildir, name), "rb") as f:
            self.assertIn(b"Subject: bulk article 2\r\n", f.read())
        self.assertIn("Subject: bulk article 2", self.pane(VIEWER)["lines"])
        self.assertIn(title, control(show_mail_window(p), GROUPS)["items"])


class GroupCommands(NewsWindowCase):
    def test_skip_and_the_group_menu(self):
        g, h = self.two_groups(4, 1)
        p = self.run_program()
        self.act("activate", GROUPS, index=0)

        def listed():
            return [line.split("\t")[0] + line.split("article ")[-1] for line in self.pane(ITEMS)["items"]]

        # Skip (F6, then Ctrl+S) marks the selected article read and moves on without loading it;
        # skipping an article already read leaves it read.
        self.act("key", ITEMS, key="F6")
        self.assertEqual((listed(), self.pane(ITEMS)["selected"]), ([READ + "1", " 2", " 3", " 4"], [1]))
        self.p.request("select", window="News", control=ITEMS, index=0)
        self.act("key", ITEMS, key="Ctrl+S")
        self.assertEqual((listed(), self.pane(ITEMS)["selected"]), ([READ + "1", " 2", " 3", " 4"], [1]))
        self.assertEqual(self.pane(VIEWER)["lines"], [])

        # Each command of the Group menu and what the item pane lists after it.
        steps = [
            (READ_ALL, []),
            (UNREAD_10, [" 1", " 2", " 3", " 4"]),
            (CATCH_UP, []),
            (UNREAD_10, [" 1", " 2", " 3", " 4"]),
        ]
        for cid, want in steps:
            with self.subTest(command=cid):
                self.command(cid)
                self.assertEqual(listed(), want)
                self.assertEqual(self.pane(GROUPS)["selected"], [0])

        # Skip all reads the group and scans on to the next group with unread articles.
        self.act("click", SKIP_ALL_BUTTON)
        self.assertEqual(self.pane(GROUPS)["selected"], [1])
        self.assertEqual(listed(), [" 1"])

        # Unsubscribe takes the selected group off the pane.
        self.command(UNSUBSCRIBE)
        d = self.dump()
        self.assertEqual(control(d, GROUPS)["items"], [g])
        self.assertEqual(control(d, ITEMS)["items"], [])
        self.assertEqual(p.quit(), 0)
        self.assertEqual(self.ini(), f"{g} Y 4\r\n{h} N 1 1\r\n".encode())


class OrdersAndFormats(NewsWindowCase):
    def test_each_order_and_line_format(self):
        g = self.tag + ".o"
        servers("newgroup", g)
        base = datetime.datetime.now(datetime.timezone.utc).replace(microsecond=0) - datetime.timedelta(hours=6)

        def at(hours):
            return email.utils.format_datetime(base + datetime.timedelta(hours=hours))

        # Numbers 1 to 4 in this order.
        inject([
            (g, "Carol <carol@lab.test>", "Hello", at(2), ["one"]),
            (g, "Alice <alice@lab.test>", "Other", at(1), ["two", "lines"]),
            (g, "Bob <bob@lab.test>", "Re: hello", at(3), ["three"]),
            (g, "Dave <dave@lab.test>", "Re: other", at(0), ["four"]),
        ])
        self.subscribe(g)
        p = self.run_program()
        self.act("activate", GROUPS, index=0)

        # The fourth format, for each article by number.
        line = {1: "Carol\t1\tHello", 2: "Alice\t2\tOther", 3: "Bob\t1\tRe: hello", 4: "Dave\t1\tRe: other"}
        orders = [
            (BY_THREAD, [1, 3, 2, 4]),  # the order of a start
            (BY_DATE, [4, 2, 1, 3]),
            (BY_NAME, [2, 3, 1, 4]),
            (BY_SUBJECT, [3, 1, 4, 2]),  # equal subjects: the later article first
            (UNSORTED, [1, 2, 3, 4]),
        ]
        for cid, numbers in orders:
            with self.subTest(order=cid):
                if cid != BY_THREAD:
                    self.command(cid)
                self.assertEqual(self.pane(ITEMS)["items"], [item(False, line[n]) for n in numbers])
                checks = [m["id"] for m in p.request("menu")["items"] if BY_DATE <= m["id"] <= UNSORTED and m["checked"]]
                self.assertEqual(checks, [cid])

        # Format cycles 4, 1, 2, 3, 4 over the unsorted list.
        formats = [
            ["1 Hello", "2 Other", "3 Re: hello", "4 Re: other"],
            ["Hello (1 lines)", "Other (2 lines)", "Re: hello (1 lines)", "Re: other (1 lines)"],
            ["Carol\tHello", "Alice\tOther", "Bob\tRe: hello", "Dave\tRe: other"],
            [line[n] for n in (1, 2, 3, 4)],
        ]
        for want in formats:
            self.act("click", FORMAT)
            self.assertEqual(self.pane(ITEMS)["items"], [item(False, w) for w in want])


class Answering(NewsWindowCase):
    """Follow-up, reply and forward of the article shown, each from its news command through its
    compose window and Send to what INN2 and Dovecot hold."""

    def send(self, title):
        self.p.request("click", window=title, control=SEND)
        boxes = []
        while self.p.wait_idle(60000) == "modal":
            boxes.append(self.p.messagebox())
            self.p.press("OK")
        self.assertEqual(boxes, [])
        self.assertNotIn(title, [w["title"] for w in self.p.windows()])

    def compose(self, cid, title):
        self.command(cid)
        d = self.p.dump(title)
        return {c: control(d, c)["text"] for c in (TO, SUBJECT)}, control(d, BODY)["lines"]

    def mail(self, subject):
        for _ in range(100):  # Postfix hands it to Dovecot on its own time
            if found := delivered_mail("testuser2", subject):
                return found
            time.sleep(0.2)
        self.fail(f"no mail {subject!r} in the mailbox")

    def test_follow_up_reply_and_forward_through_the_windows(self):
        g = self.tag + ".f"
        servers("newgroup", g)
        subject = self.tag + " question"
        now = email.utils.format_datetime(datetime.datetime.now(datetime.timezone.utc))
        root = f"<root.{self.tag}@lab.test>"
        [mid] = inject([(g, "Ann <ann@lab.test>", subject, now, ["Is this on?", "", "Second paragraph."],
                         f"References: {root}\n", "Reply-To: testuser2@lab.test\n")])
        self.subscribe(g)
        # A user of its own: Message-IDs are the user, a counter per mail directory and the time
        # in seconds, so two tests posting as one user in the same second would collide.
        p = self.run_program(**{"smtp-host": "127.0.0.1", "user": "answerer", "site": "lab.test"})
        self.act("activate", GROUPS, index=0)
        self.act("activate", ITEMS, index=0)
        shown = self.pane(VIEWER)["lines"]
        self.assertEqual(shown[-3:], ["Is this on?", "", "Second paragraph."])
        quoted = [f"In article {mid} Ann <ann@lab.test> writes:"] + [">" + line if line else "" for line in shown]

        # Follow-up: the group, "Re: ", the quotation; on the server with the References the
        # article had and its own Message-ID after them.
        fields, body = self.compose(FOLLOW, "Post followup")
        self.assertEqual(fields, {101: g, 102: "Re: " + subject})
        self.assertEqual(body[:len(quoted)], quoted)
        p.request("key", window="Post followup", control=BODY, key="Ctrl+End")
        p.request("type", window="Post followup", control=BODY, text="\nYes, it is.")
        self.send("Post followup")
        posted = nntp_article(g, "Re: " + subject)
        self.assertIsNotNone(posted)
        self.assertIn(f"Newsgroups: {g}".encode(), posted)
        self.assertIn(f"References: {root} {mid}".encode(), posted)
        self.assertTrue(any(line.startswith(b"From: answerer@lab.test") for line in posted), posted)
        self.assertEqual(body_of(posted)[:len(quoted)], [line.encode() for line in quoted])
        self.assertIn(b"Yes, it is.", body_of(posted))

        # Reply by mail goes to the Reply-To address, quoted the same way.
        fields, body = self.compose(REPLY, "Mail Article")
        self.assertEqual(fields, {101: "testuser2@lab.test", 102: "Re: " + subject})
        self.assertEqual(body[:len(quoted)], quoted)
        self.send("Mail Article")
        mail = self.mail("Re: " + subject)
        self.assertIn(b"To: testuser2@lab.test", mail)
        self.assertEqual(body_of(mail)[:len(quoted)], [line.encode() for line in quoted])

        # Forward: no address proposed yet, the subject as it is, the article's lines after the
        # marker line; the address is proposed to the next forward.
        fields, body = self.compose(FORWARD, "Mail Article")
        self.assertEqual(fields, {101: "", 102: subject})
        self.assertEqual(body[:len(shown) + 1], ["--- Forwarded message follows ---"] + shown)
        p.request("set_text", window="Mail Article", control=TO, text="testuser2@lab.test")
        self.send("Mail Article")
        mail = self.mail(subject)
        self.assertEqual(body_of(mail)[:len(shown) + 1],
                         [b"--- Forwarded message follows ---"] + [line.encode() for line in shown])
        self.assertEqual(p.settings()["settings"]["last-forward"], "testuser2@lab.test")


if __name__ == "__main__":
    unittest.main()
