"""The frame window: its menu, the about box, graying by the focused list window, the Window
list, and that a user's limits hold for the channel too."""

import tempfile
import unittest

from automation import ChannelError, Norvane

SEP = None
MENU = {
    "&File": [(101, "&Setup..."), (106, "&Network Setup..."), (102, "&Reconnect"), (104, "Sa&ve settings"),
              (105, "&Fetch mail"), SEP, (107, "&Print"), (108, "Pr&inter Setup..."), SEP, (103, "E&xit")],
    "&Edit": [(24320, "&Cut\tShift+Del"), (24321, "&Copy\tShift+Ins"), (24322, "&Paste\tCtrl+Ins"),
              (24323, "&Delete\tDel")],
    "&Special": [(302, "&Font"), (301, "&Zap all subscribed groups"), (303, "&Discard Unsubscribed groups"), SEP,
                 (304, "&Insert Folder\tIns"), (305, "&Delete folder\tDel"), (306, "&Compress folder")],
    "&Group": [(401, "&Read all"), (408, "S&kip all"), (402, "Unread &all"), (403, "&Unread 20\t^U"),
               (404, "Unread &10"), (407, "&Catch up"), (409, "Catch up a&ll"), SEP, (405, "&Subscribe"),
               (406, "U&nsubscribe")],
    "&Article": [(501, "&Reply\t^R"), (502, "&Mail\t^M"), (503, "F&orward"), (514, "&Bounce"), SEP,
                 (504, "&Post\t^P"), (505, "&Follow\t^F"), (506, "&Cancel"), SEP, (507, "&Toggle\t^T"),
                 (508, "S&kip\t^S"), SEP, (509, "&Save to file"), (510, "&Append to file"), (511, "&Extract\t^E"),
                 SEP, (512, "&Delete Article\t^D"), (513, "Archive/Mo&ve Article to folder\t^V")],
    "&View": [(601, "&Full headers"), (602, "&Word wrap"), (603, "&Rot 13"), SEP, (604, "by &Date"),
              (605, "by &Name"), (606, "by &Subject"), (607, "by Subject &Thread"), (608, "&Unsorted")],
    "&Window": [(24336, "&Tile"), (24337, "&Cascade"), SEP, (0xFF00, "&1 News"), (0xFF01, "&2 Mail")],
    "&Help": [(901, "&Index\tF1"), (902, "&Keyboard"), (903, "&Commands"), (904, "&Procedures"),
              (905, "&Using help"), SEP, (999, "&About...")],
}
POPUP_ORDER = ["&File", "&Edit", "&Special", "&Group", "&Article", "&View", "&Window", "&Help"]
NEWS_GRAYED = {105, 304, 305, 306, 512}
MAIL_GRAYED = {102, 301, 303, 401, 402, 403, 404, 405, 406, 407, 504, 505, 506, 507, 508}
ABOUT = "Norvane for Windows 1.0 Rev B final beta #4\n\n"


class Frame(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="nvframe")
        cls.p = Norvane(maildir=cls.dir, env={"options": "5"})
        cls.about = cls.p.start_up()[0]

    @classmethod
    def tearDownClass(cls):
        code = cls.p.quit()
        cls.p.kill()
        assert code == 0, code

    def menu(self):
        return self.p.request("menu")["items"]

    def test_the_start_showed_the_about_box(self):
        self.assertTrue(self.about["text"].startswith(ABOUT), self.about["text"])
        self.assertEqual(self.about["caption"], "Norvane")
        self.assertEqual(self.about["icon"], "none")
        self.assertEqual(self.about["buttons"], ["OK"])

    def test_menu_has_every_item_and_separator(self):
        items = self.menu()
        popups = []
        for i in items:
            if i["popup"] not in popups:
                popups.append(i["popup"])
        self.assertEqual(popups, POPUP_ORDER)
        for popup, expected in MENU.items():
            got = [None if i.get("separator") else (i["id"], i["text"]) for i in items if i["popup"] == popup]
            self.assertEqual(got, expected, popup)

    def test_start_maximises_news_and_gives_it_the_focus(self):
        windows = {w["title"]: w for w in self.p.windows() if w["kind"] == "mdi"}
        self.assertTrue(windows["News"]["maximized"])
        frame = [w for w in self.p.windows() if w["kind"] == "frame"][0]
        # A maximised child shows in the frame's title, as MDI frames do.
        self.assertEqual(frame["title"], "Norvane News Reader - [News]")
        self.assertEqual(self.p.dump("Norvane News Reader")["kind"], "frame")

    def test_view_marks_follow_the_options_setting(self):
        checked = {i["id"]: i["checked"] for i in self.menu() if i["id"]}
        # options 5: bit 0 full headers, bit 2 word wrap.
        self.assertEqual((checked[601], checked[602], checked[603]), (True, True, False))

    def test_graying_follows_the_focused_window(self):
        p = self.p
        p.command(0xFF01)  # Window list: Mail
        enabled = {i["id"]: i["enabled"] for i in self.menu() if i["id"]}
        self.assertEqual({k for k, v in enabled.items() if not v}, MAIL_GRAYED)
        with self.assertRaises(ChannelError):
            p.command(102)  # grayed while Mail has the focus
        p.command(0xFF00)
        enabled = {i["id"]: i["enabled"] for i in self.menu() if i["id"]}
        self.assertEqual({k for k, v in enabled.items() if not v}, NEWS_GRAYED)
        # Reconnect runs (with no news server it may end in an error box).
        self.assertIn(p.command(102)["state"], ("done", "modal"))
        p.settle()
        focused = [w["title"] for w in p.windows() if w["focused"]]
        self.assertEqual(focused, ["News"])

    def test_about_command_is_modal_and_blocks_the_frame(self):
        p = self.p
        self.assertEqual(p.command(999)["state"], "modal")
        self.assertEqual(p.dump("modal")["kind"], "messagebox")
        self.assertTrue(p.messagebox()["text"].startswith(ABOUT))
        # Behind a modal box the frame takes no commands, from the menu or the keyboard.
        with self.assertRaises(ChannelError):
            p.command(104)
        with self.assertRaises(ChannelError):
            p.request("press", button="Yes")
        p.press("OK")
        p.wait_state("idle")
        with self.assertRaises(ChannelError):
            p.messagebox()

    def test_list_windows_cannot_be_closed(self):
        p = self.p
        p.request("close", window="News")
        p.wait_state("idle")
        titles = [w["title"] for w in p.windows() if w["kind"] == "mdi" and w["visible"]]
        self.assertEqual(sorted(titles), ["Mail", "News"])

    def test_unknown_requests_are_refused(self):
        p = self.p
        for op, fields in [("no_such_op", {}), ("dump", {"window": "No Such Window"}),
                           ("click", {"window": "News", "control": 4711}), ("key", {"window": "News", "key": "Hyper+Q"}),
                           ("file_dialog", {}), ("choose_file", {"path": "/x"})]:
            answer = p.raw(op, **fields)
            self.assertFalse(answer["ok"], op)
            self.assertTrue(answer["error"], op)
        self.assertEqual(p.request("hello")["version"], 1)


class ButtonClicks(unittest.TestCase):
    """A click on a button of a window behind makes that window the active one; in the active
    window a click leaves the focus inside it."""

    def test_a_click_activates_the_window_of_the_button(self):
        with Norvane(maildir=tempfile.mkdtemp(prefix="nvclick")) as p:
            p.start_up()
            p.command(24336)  # Tile: both windows on view
            p.command(0xFF00)
            self.assertEqual([w["title"] for w in p.windows() if w["focused"]], ["News"])
            for _ in range(2):  # from behind, then in the active window
                p.request("click", window="Mail", control=204)  # "<<" at the first folder: nothing to step to
                self.assertEqual(p.wait_idle(), "idle")
                self.assertEqual([w["title"] for w in p.windows() if w["focused"]], ["Mail"])
                focused = [c["id"] for c in p.dump("Mail")["controls"] if c.get("focused")]
                self.assertEqual(focused, [201])
            self.assertEqual(p.quit(), 0)


class ViewChecks(unittest.TestCase):
    """The View marks as the windows change them: the three flags are shared by both list
    windows, the order mark is that of the window with the focus."""

    def test_flags_and_order_follow_the_windows(self):
        with Norvane(maildir=tempfile.mkdtemp(prefix="nvview"), env={"options": "1"}) as p:
            p.start_up()

            def marks():
                return {i["id"] for i in p.request("menu")["items"] if 601 <= i["id"] <= 608 and i["checked"]}

            # News orders its articles by thread, Mail its messages by date, at first.
            self.assertEqual(marks(), {601, 607})
            p.command(602, window="News")
            p.command(601, window="News")
            p.command(605, window="News")
            self.assertEqual(marks(), {602, 605})
            p.command(0xFF01)  # Mail gets the focus: its own order, the same flags
            self.assertEqual(marks(), {602, 604})
            p.command(603, window="Mail")
            p.command(608, window="Mail")
            self.assertEqual(marks(), {602, 603, 608})
            p.command(0xFF00)
            self.assertEqual(marks(), {602, 603, 605})
            state = p.settings()["state"]
            self.assertEqual((state["fullHeaders"], state["wordWrap"], state["rot13"]), (False, True, True))
            self.assertEqual(p.quit(), 0)


if __name__ == "__main__":
    unittest.main()
