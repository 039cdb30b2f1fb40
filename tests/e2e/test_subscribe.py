"""The Subscribe dialog against the lab's INN2, as a user meets it: on a first run once connected,
from the Group menu later; the hierarchy and search views, groups created since NEWS.GRP was
written shown as new, clicks that subscribe and unsubscribe at once, and what NEWS.INI and
NEWS.GRP hold after the program has ended. Each test uses groups of its own."""

import os
import tempfile
import time
import unittest

from automation import Norvane
from news_servers import STATE, inn_reachable, read, servers

SUBSCRIBE, UNSUBSCRIBE = 405, 406
DIALOG = "Subscribe to News Groups"


def items(dump, control):
    return next(c for c in dump["controls"] if c["id"] == control)["items"]


def selected(dump, control):
    return next(c for c in dump["controls"] if c["id"] == control)["selected"]


def sides(p):
    """The subscribed and the unsubscribed list of the open dialog."""
    d = p.dump("modal")
    return items(d, 103), items(d, 104)


def group_pane(p):
    return items(p.dump("News"), 201)


class Subscribe(unittest.TestCase):
    def setUp(self):
        if not inn_reachable() or not STATE:
            self.skipTest("needs the lab's INN2 on 127.0.0.1:119 and NORVANE_SERVERS_STATE")
        self.maildir = tempfile.mkdtemp(prefix="nvsub")
        # A hierarchy of this test's own: a group named like it and three below it. The "." after
        # the pid keeps a longer pid of another test from matching.
        self.tag = f"nvsub{os.getpid()}{self._testMethodName[5:9]}"
        t = self.tag
        self.top, self.alpha, self.one, self.two = t, t + ".alpha", t + ".beta.one", t + ".beta.two"
        servers("newgroup", self.top, self.alpha, self.one, self.two)

    def program(self, **kw):
        return Norvane(maildir=self.maildir, env={"nntp-host": "127.0.0.1"}, **kw)

    def write(self, name, text):
        with open(os.path.join(self.maildir, name), "wb") as f:
            f.write(text.encode())

    def ours(self, names):
        return [n for n in names if n.startswith(self.tag)]

    def test_first_run_subscribes_two_groups_kept_for_the_next_start(self):
        with self.program() as p:
            p.start_up(stop_at=DIALOG)
            self.assertEqual(p.first_run_dialogs, ["Norvane Setup", "Network Configuration"])
            opened = p.dump("modal")
            self.assertIn(self.tag, items(opened, 101))
            self.assertIn("misc", items(opened, 101))
            self.assertEqual(sides(p), ([], []))
            # The hierarchy shows the group named like it too.
            p.request("select", window="modal", control=101, text=self.tag)
            self.assertEqual(sides(p), ([], [self.top, self.alpha, self.one, self.two]))
            p.request("select", window="modal", control=104, text=self.alpha)
            p.request("select", window="modal", control=104, text=self.two)
            self.assertEqual(sides(p), ([self.alpha, self.two], [self.top, self.one]))
            # Each click has subscribed already: the news window lists both behind the dialog.
            self.assertEqual(group_pane(p), [self.alpha, self.two])
            p.press("OK")
            self.assertEqual(p.wait_idle(), "idle")
            self.assertEqual(p.quit(), 0)
        self.assertEqual(read(os.path.join(self.maildir, "NEWS.INI")), f"{self.alpha} Y \r\n{self.two} Y \r\n".encode())
        grp = read(os.path.join(self.maildir, "NEWS.GRP")).decode().split("\r\n")
        self.assertEqual(grp[0], str(int(time.strftime("%y%m%d"))))
        self.assertEqual(self.ours(grp), [self.top, self.alpha, self.one, self.two])

        with self.program() as p:
            p.start_up()
            self.assertEqual(p.first_run_dialogs, [])
            self.assertEqual([w["title"] for w in p.windows() if w["kind"] == "dialog"], [])
            self.assertEqual(group_pane(p), [self.alpha, self.two])
            self.assertEqual(p.quit(), 0)

    def test_search_lists_every_group_holding_the_text(self):
        self.write("NEWS.INI", f"{self.alpha} Y\r\n")
        t = self.tag[2:]  # inside the names, not at their start
        cases = [  # set, then typed letter by letter
            (t + ".", "", [self.alpha], [self.one, self.two]),
            (t + ".beta.t", "", [], [self.two]),
            ("", "", [], []),
            (t.upper() + ".", "", [], []),
            (t + ".beta.", "o", [], [self.one]),
        ]
        with self.program() as p:
            p.start_up()
            self.assertEqual(group_pane(p), [self.alpha])
            self.assertEqual(p.command(SUBSCRIBE, window="News")["state"], "modal")
            self.assertEqual(p.dump("modal")["title"], DIALOG)
            for text, typed, on, off in cases:
                with self.subTest(text=text, typed=typed):
                    p.request("set_text", window="modal", control=102, text=text)
                    if typed:
                        p.request("type", window="modal", control=102, text=typed)
                    # The tag is this test's own: no other group holds it.
                    self.assertEqual(sides(p), (on, off))
            p.press("OK")
            self.assertEqual(p.wait_idle(), "idle")
            self.assertEqual(p.quit(), 0)

    def test_groups_missing_from_news_grp_come_as_new(self):
        # NEWS.GRP from 1999 knows two of the groups: the server is asked for the groups created
        # since, and the other two are the new ones.
        self.write("NEWS.INI", f"{self.alpha} Y\r\n")
        self.write("NEWS.GRP", f"991231\r\n{self.alpha}\r\n{self.top}\r\n")
        log = os.path.join(self.maildir, "debug.log")
        with self.program(args=["-dbfile=" + log]) as p:
            p.start_up()
            self.assertEqual(p.command(SUBSCRIBE, window="News")["state"], "modal")
            p.wait_state("modal")
            box = p.messagebox()
            self.assertEqual((box["text"], box["caption"], box["buttons"]),
                             ("There are new news-groups", "Subscribe", ["OK"]))
            p.press("OK")
            p.wait_state("modal")
            subscribed, unsubscribed = sides(p)
            self.assertEqual((self.ours(subscribed), self.ours(unsubscribed)), ([], [self.one, self.two]))
            # Another view, then the new groups again with the button.
            p.request("select", window="modal", control=101, text=self.tag)
            self.assertEqual(sides(p), ([self.alpha], [self.top, self.one, self.two]))
            p.press("New Groups")
            subscribed, unsubscribed = sides(p)
            self.assertEqual((self.ours(subscribed), self.ours(unsubscribed)), ([], [self.one, self.two]))
            # Subscribed from the new groups' view, it moves to the other side there.
            p.request("select", window="modal", control=104, text=self.one)
            subscribed, unsubscribed = sides(p)
            self.assertEqual((self.ours(subscribed), self.ours(unsubscribed)), ([self.one], [self.two]))
            p.press("OK")
            self.assertEqual(p.wait_idle(), "idle")
            self.assertEqual(group_pane(p), [self.alpha, self.one])
            self.assertEqual(p.quit(), 0)
        with open(log, encoding="latin-1") as f:
            self.assertIn("NEWGROUPS 991231 000000", f.read())
        grp = read(os.path.join(self.maildir, "NEWS.GRP")).decode().split("\r\n")
        self.assertEqual(grp[0], str(int(time.strftime("%y%m%d"))))
        self.assertEqual(self.ours(grp), [self.top, self.alpha, self.one, self.two])
        self.assertEqual(read(os.path.join(self.maildir, "NEWS.INI")), f"{self.alpha} Y \r\n{self.one} Y \r\n".encode())

    def test_unsubscribe_in_the_dialog_and_from_the_group_menu(self):
        # beta.one and beta.two have read states: they stay in NEWS.INI, beta.two as unsubscribed.
        self.write("NEWS.INI", f"{self.alpha} Y\r\n{self.one} Y 5 3-4\r\n{self.two} Y 7\r\n")
        with self.program() as p:
            p.start_up()
            self.assertEqual(group_pane(p), [self.alpha, self.one, self.two])
            self.assertEqual(p.command(SUBSCRIBE, window="News")["state"], "modal")
            p.request("select", window="modal", control=101, text=self.tag)
            self.assertEqual(sides(p), ([self.alpha, self.one, self.two], [self.top]))
            p.request("select", window="modal", control=103, text=self.alpha)
            self.assertEqual(sides(p), ([self.one, self.two], [self.top, self.alpha]))
            self.assertEqual(selected(p.dump("modal"), 103), [0])
            news = p.dump("News")
            self.assertEqual((items(news, 201), selected(news, 201)), ([self.one, self.two], [0]))
            p.press("OK")
            self.assertEqual(p.wait_idle(), "idle")

            p.request("select", window="News", control=201, text=self.two)
            self.assertEqual(p.command(UNSUBSCRIBE, window="News")["state"], "done")
            self.assertEqual(group_pane(p), [self.one])
            self.assertEqual(p.quit(), 0)
        self.assertEqual(read(os.path.join(self.maildir, "NEWS.INI")),
                         f"{self.one} Y 5 3-4\r\n{self.two} N 7\r\n".encode())


if __name__ == "__main__":
    unittest.main()
