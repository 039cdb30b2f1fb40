"""The group and item panes of the mail window through the channel: incremental search as one
types (a prefix found, Ctrl+N, a miss, Backspace), the view switch, and stepping through the
groups with ">>" and "<<" up to both ends, and a request repeated with "times"."""

import tempfile
import unittest

from automation import Norvane
from mail_folders import control, item_has_subject, show_mail_window, write_folder

GROUPS, ITEMS, VIEWER = 201, 202, 203
PREVIOUS, NEXT, VIEW_LIST, FORMAT = 204, 205, 206, 207
# The group pane sorts them, with the "Incoming Mail" the window makes: alt.test, comp.news.misc,
# Incoming Mail, misc.newsletters, news.answers, zeta.
FOLDERS = [
    ("N.MFL", "news.answers", [("dan", "faq", ["answers"])]),
    ("A.MFL", "alt.test", [("ann", "hello", ["first", "second"]), ("bob", "again", ["third"])]),
    ("C.MFL", "comp.news.misc", []),
    ("M.MFL", "misc.newsletters", []),
    ("Z.MFL", "zeta", []),
]


class ListPanes(unittest.TestCase):
    def setUp(self):
        self.maildir = tempfile.mkdtemp(prefix="nvpanes")
        for name, title, messages in FOLDERS:
            write_folder(self.maildir, name, title, messages)
        self.p = Norvane(maildir=self.maildir)
        self.p.__enter__()
        self.addCleanup(self.p.__exit__, None, None, None)
        self.p.start_up()
        d = show_mail_window(self.p)
        # Nothing listed yet: the group pane has the focus.
        self.assertTrue(control(d, GROUPS)["focused"])
        self.assertEqual(control(d, GROUPS)["items"],
                         ["alt.test", "comp.news.misc", "Incoming Mail", "misc.newsletters", "news.answers",
                          "zeta"])

    def pane(self, cid):
        return control(self.p.dump("Mail"), cid)

    def selected(self, cid=GROUPS):
        return self.pane(cid)["selected"]

    def type(self, text):
        self.p.request("type", window="Mail", control=GROUPS, text=text)

    def key(self, name, cid=GROUPS):
        self.p.request("key", window="Mail", control=cid, key=name)

    def test_search_without_a_selection(self):
        # Nothing matches: the selection stays empty.
        self.type("q")
        self.assertEqual(self.selected(), [])
        # The search starts at the first entry.
        self.type("m")
        self.assertEqual(self.selected(), [1])

    def test_incremental_search(self):
        self.p.request("select", window="Mail", control=GROUPS, index=0)
        steps = [
            ("type", "n", [1]),        # the first entry from the current one that holds "n"
            ("type", "ew", [1]),       # "new" still matches there
            ("key", "Ctrl+N", [3]),    # the next entry that holds "new"
            ("key", "Ctrl+N", [4]),
            ("key", "Ctrl+N", [1]),    # round from the last entry to the first
            ("type", "q", [1]),        # a miss: nothing moves ...
            ("type", "z", [5]),        # ... and the next letter starts afresh
            ("type", "e", [5]),
            ("key", "Backspace", [5]), # a control character: the next letter starts afresh
            ("type", "al", [0]),       # "al" found from "zeta" onward, round to alt.test
        ]
        for kind, what, want in steps:
            with self.subTest(kind=kind, what=what):
                if kind == "type":
                    self.type(what)
                else:
                    self.key(what)
                self.assertEqual(self.selected(), want)

    def test_backspace_drops_the_search_text(self):
        self.p.request("select", window="Mail", control=GROUPS, index=0)
        self.type("new")
        self.assertEqual(self.selected(), [1])
        # Without the Backspace "newa" would match nothing; "a" alone matches Incoming Mail next.
        self.key("Backspace")
        self.type("a")
        self.assertEqual(self.selected(), [2])

    def test_view_switch(self):
        self.p.request("activate", window="Mail", control=GROUPS, index=0)
        self.assertEqual(self.p.wait_idle(), "idle")
        items = self.pane(ITEMS)
        self.assertEqual(len(items["items"]), 2)
        self.assertEqual(items["selected"], [0])
        self.assertTrue(items["focused"])
        # The item pane takes several entries, the group pane one.
        self.p.request("select", window="Mail", control=ITEMS, indices=[0, 1])
        self.assertEqual(self.selected(ITEMS), [0, 1])
        self.p.request("select", window="Mail", control=ITEMS, index=0)
        self.assertEqual(self.selected(ITEMS), [0])
        self.p.request("select", window="Mail", control=GROUPS, indices=[0, 3])
        self.assertEqual(self.selected(), [3])
        self.p.request("select", window="Mail", control=GROUPS, index=0)
        self.p.request("click", window="Mail", control=VIEW_LIST)
        d = self.p.dump("Mail")
        viewer = control(d, VIEWER)
        self.assertTrue(viewer["visible"])
        self.assertTrue(viewer["focused"])
        self.assertFalse(control(d, GROUPS)["visible"])
        self.assertFalse(control(d, ITEMS)["visible"])
        # The view opened the selected item on its own.
        first, second = items["items"]
        subject = {s for s in ("hello", "again") if item_has_subject(first, s)}.pop()
        self.assertIn("Subject: " + subject, viewer["lines"])
        lines = viewer["lines"]
        # Format in view mode only changes how the viewer draws.
        self.p.request("click", window="Mail", control=FORMAT)
        d = self.p.dump("Mail")
        self.assertTrue(control(d, VIEWER)["visible"])
        self.assertEqual(control(d, VIEWER)["lines"], lines)
        self.p.request("click", window="Mail", control=VIEW_LIST)
        d = self.p.dump("Mail")
        self.assertFalse(control(d, VIEWER)["visible"])
        self.assertTrue(control(d, GROUPS)["visible"])
        self.assertTrue(control(d, ITEMS)["focused"])
        # Enter on an item opens it as a double click does; Escape there goes to the groups.
        self.key("Down", ITEMS)
        self.key("Enter", ITEMS)
        d = self.p.dump("Mail")
        self.assertTrue(control(d, VIEWER)["visible"])
        self.assertEqual(d["position"], "2 of 2")
        subject = {s for s in ("hello", "again") if item_has_subject(second, s)}.pop()
        self.assertIn("Subject: " + subject, control(d, VIEWER)["lines"])
        self.p.request("key", window="Mail", control=VIEWER, key="Escape")
        self.key("Escape", ITEMS)
        d = self.p.dump("Mail")
        self.assertTrue(control(d, GROUPS)["focused"])
        self.assertEqual(control(d, ITEMS)["selected"], [1])

    def test_group_stepping_to_both_ends(self):
        cases = [
            # start, button, group selected after, items listed after
            (0, NEXT, 4, 1),      # over the three empty folders to the next with items
            (4, NEXT, 5, 0),      # nothing after has items: stops at the last group
            (5, NEXT, 5, None),   # at the last group nothing happens
            (4, PREVIOUS, 0, 2),  # back over the empty folders
            (1, PREVIOUS, 0, 2),
            (0, PREVIOUS, 0, None),
        ]
        for start, button, want, count in cases:
            with self.subTest(start=start, button=button):
                self.p.request("activate", window="Mail", control=GROUPS, index=start)
                self.assertEqual(self.p.wait_idle(), "idle")
                before = self.pane(ITEMS)["items"]
                self.p.request("click", window="Mail", control=button)
                self.assertEqual(self.p.wait_idle(), "idle")
                d = self.p.dump("Mail")
                self.assertEqual(control(d, GROUPS)["selected"], [want])
                items = control(d, ITEMS)["items"]
                self.assertEqual(len(items), len(before) if count is None else count)
                if count is not None:
                    focus = ITEMS if items else GROUPS
                    self.assertTrue(control(d, focus)["focused"], "the focus goes to the pane in use")

    def test_a_request_repeated_with_times(self):
        # Each repeat acts as one more key press, up to the end of the pane.
        self.p.request("select", window="Mail", control=GROUPS, index=0)
        self.assertEqual(self.p.request("key", window="Mail", control=GROUPS, key="Down", times=3)["state"], "done")
        self.assertEqual(self.selected(), [3])
        self.p.request("key", window="Mail", control=GROUPS, key="Down", times=50)
        self.assertEqual(self.selected(), [5])
        # A modal loop ends the repeats: one about box, and nothing after it.
        self.assertEqual(self.p.command(999, times=3)["state"], "modal")
        self.p.press("OK")
        self.assertEqual(self.p.wait_idle(), "idle")
        self.assertNotIn("messagebox", [w["kind"] for w in self.p.windows()])
        # A refusal is the answer.
        self.assertFalse(self.p.raw("key", window="Mail", control=VIEWER, key="Down", times=2)["ok"])


if __name__ == "__main__":
    unittest.main()
