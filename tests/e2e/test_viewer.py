"""The article viewer in the mail window, driven through the channel: selections made with the
mouse (drag requests) and copied with Ctrl+Insert give the exact clipboard text; the keys scroll
it; a 10 000-line message scrolls to its end; Page Down and Page Up at the ends step items."""

import os
import tempfile
import unittest

from automation import Norvane
from mail_folders import control, item_has_subject, show_mail_window, write_folder

VIEWER = 203
SHORT = ["first line of text", "second line", "third line here"]
LONG_LINE = "wide " * 50
BIG = [f"line {i}" for i in range(10000)]


class Viewer(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.maildir = tempfile.mkdtemp(prefix="nvviewer")
        write_folder(cls.maildir, "A.MFL", "Inbox", [
            ("ann", "short", SHORT),
            ("bob", "wide", [LONG_LINE]),
            ("cy", "big", BIG),
        ])
        cls.p = Norvane(maildir=cls.maildir)
        cls.p.__enter__()
        cls.p.start_up()
        show_mail_window(cls.p)
        cls.p.request("activate", window="Mail", control=201, index=0)
        assert cls.p.wait_idle() == "idle"

    @classmethod
    def tearDownClass(cls):
        cls.p.quit()
        cls.p.__exit__(None, None, None)

    def open_item(self, subject):
        d = self.p.dump("Mail")
        if control(d, VIEWER)["visible"]:
            self.key("Escape")
            d = self.p.dump("Mail")
        items = control(d, 202)["items"]
        index = [i for i, t in enumerate(items) if item_has_subject(t, subject)][0]
        self.p.request("activate", window="Mail", control=202, index=index)
        self.assertEqual(self.p.wait_idle(), "idle")
        return control(self.p.dump("Mail"), VIEWER)

    def viewer(self):
        return control(self.p.dump("Mail"), VIEWER)

    def key(self, name):
        self.p.request("key", window="Mail", control=VIEWER, key=name)

    def test_selection_copied_exactly(self):
        v = self.open_item("short")
        self.assertTrue(v["visible"])
        lines = v["lines"]
        self.assertEqual(lines[-3:], SHORT)
        n = len(lines)
        l1, l2, l3 = n - 3, n - 2, n - 1
        cases = [
            # from the middle of the third line back to the middle of the first
            ([l3, 5], [l1, 6], "line of text\r\nsecond line\r\nthird\r\n", [l1, 6], [l3, 5]),
            # forwards within one line
            ([l2, 0], [l2, 6], "second\r\n", [l2, 0], [l2, 6]),
            # ending at column 0 of a line takes its line end and none of its characters
            ([l1, 6], [l2, 0], "line of text\r\n\r\n", [l1, 6], [l2, 0]),
            # a click without a drag: an empty selection copies one line end
            ([l2, 3], None, "\r\n", [l2, 3], [l2, 3]),
        ]
        for start, end, text, lo, hi in cases:
            with self.subTest(start=start, end=end):
                fields = {"from": start} if end is None else {"from": start, "to": end}
                self.p.request("drag", window="Mail", control=VIEWER, **fields)
                v = self.viewer()
                self.assertEqual(v["anchor"], start)
                self.assertEqual(v["caret"], end or start)
                self.key("Ctrl+Insert")
                self.assertEqual(self.p.request("clipboard")["text"], text)
                self.assertEqual(sorted([v["anchor"], v["caret"]]), [lo, hi])
        # Insert without Ctrl copies nothing.
        self.p.request("drag", window="Mail", control=VIEWER, **{"from": [l1, 0], "to": [l1, 5]})
        self.key("Insert")
        self.assertEqual(self.p.request("clipboard")["text"], "\r\n")

    def test_wide_line_scrolls_sideways(self):
        v = self.open_item("wide")
        self.assertGreater(v["range"][1], 0)
        self.assertEqual(v["scroll"], [0, 0])
        self.key("End")
        self.assertEqual(self.viewer()["scroll"], [0, v["range"][1]])
        self.key("Left")
        self.assertEqual(self.viewer()["scroll"], [0, v["range"][1] - 1])
        self.key("Home")
        self.assertEqual(self.viewer()["scroll"], [0, 0])
        # The last characters of the line can be reached and selected once scrolled there.
        self.key("End")
        n = len(self.viewer()["lines"])
        end = len(LONG_LINE)
        self.p.request("drag", window="Mail", control=VIEWER, **{"from": [n - 1, end - 10], "to": [n - 1, end - 1]})
        self.key("Ctrl+Insert")
        self.assertEqual(self.p.request("clipboard")["text"], "wide wide\r\n")
        # Scrolled back to the start, the end of the line is off the page and no click reaches it.
        self.key("Home")
        answer = self.p.raw("drag", window="Mail", control=VIEWER, **{"from": [n - 1, end - 1]})
        self.assertFalse(answer["ok"])

    def test_big_message_to_its_end_and_back(self):
        v = self.open_item("big")
        n = len(v["lines"])
        self.assertEqual(v["lines"][-1], "line 9999")
        page = v["page"][0]
        self.assertEqual(v["range"][0], n - page - 1)
        self.key("Ctrl+End")
        v = self.viewer()
        self.assertEqual(v["scroll"][0], v["range"][0])
        # The last line is on the page: it can be selected and copied.
        self.p.request("drag", window="Mail", control=VIEWER, **{"from": [n - 1, 0], "to": [n - 1, 9]})
        self.key("Ctrl+Insert")
        self.assertEqual(self.p.request("clipboard")["text"], "line 9999\r\n")
        self.key("Up")
        self.assertEqual(self.viewer()["scroll"][0], v["range"][0] - 1)
        self.key("PageUp")
        self.assertEqual(self.viewer()["scroll"][0], v["range"][0] - 1 - page)
        self.key("Ctrl+Home")
        self.assertEqual(self.viewer()["scroll"][0], 0)
        self.key("PageDown")
        self.assertEqual(self.viewer()["scroll"][0], page)

    def test_page_keys_at_the_ends_step_items(self):
        self.open_item("wide")
        items = control(self.p.dump("Mail"), 202)["items"]
        at = [i for i, t in enumerate(items) if item_has_subject(t, "wide")][0]
        self.assertEqual(at, 1, "the three items list newest first, then in reverse file order")
        # A one-page message: its first page is also its last.
        self.key("PageDown")
        self.assertEqual(self.p.dump("Mail")["position"], "3 of 3")
        self.assertEqual(self.viewer()["lines"][-1], SHORT[-1])
        self.key("PageUp")
        self.assertEqual(self.p.dump("Mail")["position"], "2 of 3")
        self.assertEqual(self.viewer()["lines"][-1], LONG_LINE)
        # Page Down on the last page of the last item goes back to the lists, focus on the items.
        self.key("PageDown")
        self.key("PageDown")
        d = self.p.dump("Mail")
        self.assertFalse(control(d, VIEWER)["visible"])
        self.assertTrue(control(d, 202)["visible"])
        self.assertTrue(control(d, 202)["focused"])
        self.assertEqual(control(d, 202)["selected"], [2])
        # Page Up on the first page of the first item goes back to the lists too.
        self.open_item("big")
        self.key("PageUp")
        self.assertFalse(self.viewer()["visible"])
        # Escape in the viewer goes back to the lists as well.
        self.open_item("big")
        self.key("Escape")
        self.assertFalse(self.viewer()["visible"])

if __name__ == "__main__":
    unittest.main()
