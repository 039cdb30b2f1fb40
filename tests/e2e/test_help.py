"""Help: F1 opens the help viewer on the topic of the window or setup dialog that has the focus,
the Help menu on the topic of its command; the viewer's list of topics, Index and Back move
between topics."""

import tempfile
import unittest

from automation import Norvane

NO_DRIVER = {"NORVANE_PKTDRV": "tap:nvnosuchdev@0x61"}


def shown(p, window="Norvane Help"):
    """The topic the viewer shows: its title, its text lines and the selected list entry."""
    c = {c["id"]: c for c in p.dump(window)["controls"]}
    items = c[102]["items"]
    selected = [items[i] for i in c[102]["selected"]]
    return c[100]["text"], c[101]["lines"], selected


class Help(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        maildir = tempfile.mkdtemp(prefix="nvhelp")
        with open(maildir + "/NEWS.PRM", "wb") as f:
            f.write(b"nntp-host = news.invalid\r\n")
        cls.p = Norvane(maildir=maildir, env=NO_DRIVER)
        cls.p.start_up()

    @classmethod
    def tearDownClass(cls):
        cls.p.quit()
        cls.p.kill()

    def window_f1(self, child_entry, title):
        p = self.p
        p.command(child_entry)  # the Window menu's entry activates that child
        self.assertTrue([w for w in p.windows() if w["title"] == title and w["focused"]])
        self.assertEqual(p.request("key", window=title, key="F1")["state"], "done")
        viewer = [w for w in p.windows() if w["kind"] == "help"]
        self.assertEqual([(w["title"], w["visible"]) for w in viewer], [("Norvane Help", True)])
        return shown(p)

    def test_f1_opens_the_topic_of_the_focused_window(self):
        for entry, window, topic, phrase in (
                (0xFF00, "News", "The news window", "subscribed groups"),
                (0xFF01, "Mail", "The mail window", "mail folders")):
            with self.subTest(window=window):
                title, lines, selected = self.window_f1(entry, window)
                self.assertEqual((title, selected), (topic, [topic]))
                self.assertIn(phrase, lines[0])

    def test_help_menu_commands_open_their_topics(self):
        p = self.p
        for command, window, topic in ((902, "Norvane Help", "Keyboard"),
                                       (903, "Norvane Help", "Commands"),
                                       (904, "Norvane Help", "Procedures"),
                                       (906, "Norvane Help", "Buttons"),
                                       (905, "Using Help", "Using Help")):
            with self.subTest(command=command):
                self.assertEqual(p.command(command)["state"], "done")
                title, lines, selected = shown(p, window)
                self.assertEqual((title, selected), (topic, [topic]))
                self.assertTrue(lines and lines[0], lines)
        p.command(902)
        self.assertIn("F1\tHelp on the window that has the focus", shown(p)[1])

    def test_topic_list_index_and_back(self):
        p = self.p
        self.window_f1(0xFF00, "News")
        p.request("select", window="Norvane Help", control=102, text="Setup")
        title, lines, _ = shown(p)
        self.assertEqual(title, "Setup")
        # Prose lines are joined into one paragraph; each field is a paragraph of its own.
        self.assertEqual(lines[0], "News Host Name: the news server, optionally followed by a colon "
                                   "and a port (119 when none is given). Without it Norvane cannot "
                                   "read news.")
        p.request("click", window="Norvane Help", control=103)
        self.assertEqual(shown(p)[0], "Contents")
        p.request("click", window="Norvane Help", control=104)
        self.assertEqual(shown(p)[0], "Setup")
        p.request("click", window="Norvane Help", control=104)
        self.assertEqual(shown(p)[0], "The news window")

    def test_f1_in_a_setup_dialog_opens_its_topic_above_it(self):
        p = self.p
        for command, title, topic in ((101, "Norvane Setup", "Setup"),
                                      (106, "Network Configuration", "Network setup")):
            with self.subTest(dialog=title):
                self.assertEqual(p.command(command)["state"], "modal")
                p.request("key", window="modal", key="F1")
                # The viewer takes the input until it is closed; the dialog waits below it.
                self.assertEqual(p.dump("modal")["title"], "Norvane Help")
                self.assertEqual(shown(p)[0], topic)
                self.assertFalse(p.raw("press", button="Cancel")["ok"])
                p.request("close", window="Norvane Help")
                self.assertEqual(p.dump("modal")["title"], title)
                p.press("Cancel")
                self.assertEqual(p.wait_idle(), "idle")
        # Asked for outside a dialog, the viewer stands beside the windows again.
        self.window_f1(0xFF00, "News")
        self.assertEqual(p.wait_idle(), "idle")

    def test_closed_viewer_opens_again(self):
        p = self.p
        self.window_f1(0xFF00, "News")
        p.request("close", window="Norvane Help")
        self.assertEqual([w["visible"] for w in p.windows() if w["kind"] == "help"], [False])
        self.assertEqual(self.window_f1(0xFF01, "Mail")[0], "The mail window")


if __name__ == "__main__":
    unittest.main()
