"""The compose windows without a server: the body editor's hard wrap with reflow, Tab, the selection
that survives a focus change, Insert and Attach through the file dialog, the 8-bit question before
sending, and the discard question on closing."""

import os
import tempfile
import unittest

from automation import ChannelError, Norvane

MAIL = "Mail Article"
POST = "Post Article"
BODY = 204


def maildir_with_a_group():
    """A mail directory whose NEWS.INI subscribes one group: the news window has a current group,
    which Post needs, and no server is asked for anything."""
    d = tempfile.mkdtemp(prefix="nvcompose")
    with open(os.path.join(d, "NEWS.INI"), "wb") as f:
        f.write(b"misc.test Y\r\n")
    return d


def words(*lengths, letter="w"):
    """Words of the given lengths, each ended by a blank, with letters that tell them apart."""
    out = []
    for i, n in enumerate(lengths):
        out.append((chr(ord("a") + i % 26) * n) + " ")
    return out


class Compose(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = maildir_with_a_group()
        cls.p = Norvane(maildir=cls.dir)
        cls.p.start_up()

    @classmethod
    def tearDownClass(cls):
        # Whatever a failed test left open is discarded so the program can end.
        for w in cls.p.windows():
            if w["title"] in (MAIL, POST):
                cls.p.request("close", window=w["title"])
                if cls.p.wait_idle() == "modal":
                    cls.p.press("Yes")
        code = cls.p.quit()
        cls.p.kill()
        assert code == 0, code

    def open(self, command, title):
        self.assertEqual(self.p.command(command, window="News")["state"], "done")
        self.assertIn(title, [w["title"] for w in self.p.windows()])
        self.addCleanup(self.discard, title)
        return title

    def discard(self, title):
        if title not in [w["title"] for w in self.p.windows()]:
            return
        self.p.request("close", window=title)
        if self.p.wait_idle() == "modal":
            self.p.press("Yes")
        self.p.wait_state("idle")

    def control(self, title, id):
        return next(c for c in self.p.dump(title)["controls"] if c["id"] == id)

    def body(self, title):
        return self.control(title, BODY)

    def test_typed_lines_wrap_at_80_columns(self):
        cases = [
            # what is typed, the lines it gives
            ("x" * 90, ["x" * 79, "x" * 11]),
            # the blank at index 78 is the last one a break may use: the line keeps it
            ("a" * 78 + " " + "b" * 5, ["a" * 78 + " ", "b" * 5]),
            # a blank at index 79 is too far: the break falls after 79 characters
            ("a" * 79 + " bcd", ["a" * 79, " bcd"]),
            # a blank at index 0 does not count either
            (" " + "a" * 85, [" " + "a" * 78, "a" * 7]),
        ]
        for typed, lines in cases:
            with self.subTest(typed=typed[:12]):
                w = self.open(502, MAIL)
                self.p.request("type", window=w, control=BODY, text=typed)
                self.assertEqual(self.body(w)["lines"], lines)
                self.discard(w)

    def test_insertion_in_the_first_line_reflows_the_paragraph(self):
        w = self.open(502, MAIL)
        # Twenty words of ten characters: seven to a line, the eighth's blank would be column 80.
        para = words(*[9] * 20)
        self.p.request("type", window=w, control=BODY, text="".join(para))
        self.p.request("key", window=w, control=BODY, key="Enter")
        self.p.request("key", window=w, control=BODY, key="Enter")
        self.p.request("type", window=w, control=BODY, text="after the paragraph")
        self.assertEqual(len("".join(para)), 200)
        self.assertEqual(self.body(w)["lines"],
                         ["".join(para[0:7]), "".join(para[7:14]), "".join(para[14:20]), "", "after the paragraph"])
        # A word typed at the start of the first line pushes one word down into every line.
        self.p.request("key", window=w, control=BODY, key="Ctrl+Home")
        self.p.request("type", window=w, control=BODY, text="INSERTED! ")
        body = self.body(w)
        self.assertEqual(body["lines"], ["INSERTED! " + "".join(para[0:6]), "".join(para[6:13]),
                                         "".join(para[13:20]), "", "after the paragraph"])
        # The caret stays behind what was typed; the empty line kept the next paragraph apart.
        self.assertEqual(body["caret"], [0, 10])

    def test_a_line_ended_by_enter_joins_the_next_with_a_blank(self):
        w = self.open(502, MAIL)
        first = "".join(words(*[9] * 7)) + "last"  # 74 characters, no blank at the end
        self.p.request("set_text", window=w, control=BODY, text=first + "\nnext line\n\nother")
        self.p.request("key", window=w, control=BODY, key="Ctrl+Home")
        self.p.request("key", window=w, control=BODY, key="End")
        self.p.request("type", window=w, control=BODY, text=" verylongword")
        self.assertEqual(self.body(w)["lines"],
                         [first + " ", "verylongword next line", "", "other"])
        self.assertEqual(self.body(w)["caret"], [1, 12])

    def test_tab_inserts_a_tab_and_shift_tab_leaves(self):
        w = self.open(502, MAIL)
        self.p.request("type", window=w, control=BODY, text="a")
        self.p.request("key", window=w, control=BODY, key="Tab")
        self.p.request("type", window=w, control=BODY, text="b")
        self.assertEqual(self.body(w)["lines"], ["a\tb"])
        self.assertTrue(self.body(w)["focused"])
        self.p.request("key", window=w, control=BODY, key="Shift+Tab")
        self.assertTrue(self.control(w, 103)["focused"])  # Cc, the last field
        self.assertEqual(self.body(w)["lines"], ["a\tb"])

    def test_selection_survives_a_focus_change(self):
        w = self.open(502, MAIL)
        self.p.request("type", window=w, control=BODY, text="hello world")
        for _ in range(5):
            self.p.request("key", window=w, control=BODY, key="Shift+Left")
        self.assertEqual(self.body(w)["selection"], [6, 5])
        self.p.request("key", window=w, control=BODY, key="Shift+Tab")
        self.p.request("type", window=w, control=103, text="cc@example.org")
        self.p.request("key", window=w, control=103, key="Tab")
        body = self.body(w)
        self.assertTrue(body["focused"])
        self.assertEqual(body["selection"], [6, 5])
        self.assertEqual(self.control(w, 103)["text"], "cc@example.org")

    def test_discard_question_on_closing(self):
        w = self.open(502, MAIL)
        self.p.request("type", window=w, control=BODY, text="a changed text")
        for button in ("No", "Cancel"):
            self.assertEqual(self.p.request("close", window=w)["state"], "modal")
            box = self.p.messagebox()
            self.assertEqual((box["text"], box["caption"], box["buttons"]),
                             ("Do you wish to discard this electronic mail", MAIL, ["Yes", "No", "Cancel"]))
            self.p.press(button)
            self.p.wait_state("idle")
            self.assertIn(w, [x["title"] for x in self.p.windows()])
        # Discard asks the same; Yes closes the window for good.
        self.assertEqual(self.p.request("click", window=w, control=201)["state"], "modal")
        self.p.press("Yes")
        self.p.wait_state("idle")
        self.assertNotIn(w, [x["title"] for x in self.p.windows()])

        post = self.open(504, POST)
        self.assertEqual(self.p.request("close", window=post)["state"], "modal")
        self.assertEqual(self.p.messagebox()["text"], "Do you wish to discard this posting")
        self.assertEqual(self.p.messagebox()["caption"], POST)
        self.p.press("Yes")
        self.p.wait_state("idle")
        self.assertNotIn(post, [x["title"] for x in self.p.windows()])

    def test_fields_and_layout(self):
        post = self.open(504, POST)
        d = self.p.dump(post)
        ids = [(c["id"], c["kind"]) for c in d["controls"] if c["id"] > 0]
        self.assertEqual(ids, [(200, "button"), (201, "button"), (203, "button"), (202, "button"),
                               (101, "edit"), (102, "edit"), (103, "edit"), (104, "edit"), (105, "edit"),
                               (BODY, "edit")])
        labels = [c["text"] for c in d["controls"] if c["role"] == "label"]
        self.assertEqual(labels, ["Newsgroups:", "Subject:", "Keywords:", "Summary:", "Distribution:"])
        # While a compose window has the focus, the list commands are grayed.
        enabled = {i["id"]: i["enabled"] for i in self.p.request("menu")["items"] if i["id"]}
        for id in (102, 105, 107, 301, 303, 304, 305, 306, 401, 409, 501, 504, 513, 601, 608):
            self.assertFalse(enabled[id], id)
        self.assertTrue(enabled[101] and enabled[103])
        self.discard(post)
        # Closed: the list window has the focus and its commands back, and the Window menu forgets it.
        items = self.p.request("menu")["items"]
        enabled = {i["id"]: i["enabled"] for i in items if i["id"]}
        self.assertTrue(enabled[504] and enabled[601])
        self.assertEqual([i["text"] for i in items if i["id"] >= 0xFF00], ["&1 News", "&2 Mail"])
        mail = self.open(502, MAIL)
        labels = [c["text"] for c in self.p.dump(mail)["controls"] if c["role"] == "label"]
        self.assertEqual(labels, ["To:", "Subject:", "Cc:"])

    def test_insert_and_attach_through_the_file_dialog(self):
        w = self.open(502, MAIL)
        path = os.path.join(self.dir, "insert.txt")
        with open(path, "wb") as f:
            f.write(b"first line\r\n" + b"y" * 300 + b"\nlast, without its line end")
        self.p.request("type", window=w, control=BODY, text="> ")
        self.assertEqual(self.p.request("click", window=w, control=203)["state"], "modal")
        self.assertEqual(self.p.request("file_dialog")["filter"], "Text Files (*.txt)")
        self.p.request("choose_file", path=path)
        self.p.wait_state("idle")
        # Inserted at the caret, each line cut at 255 characters, none of them wrapped.
        self.assertEqual(self.body(w)["lines"], ["> first line", "y" * 255, "last, without its line end", ""])
        self.assertEqual(self.p.settings()["settings"]["insert-path"], self.dir + "/*.txt")

        self.p.request("click", window=w, control=202)
        self.p.request("choose_file", cancel=True)
        self.p.wait_state("idle")
        self.assertEqual(self.p.dump(w)["status"], "")
        self.p.request("click", window=w, control=202)
        self.p.request("choose_file", path=path)
        self.p.wait_state("idle")
        self.assertEqual(self.p.dump(w)["status"], "Attachment: " + path)
        # Cancel keeps the file chosen before.
        self.p.request("click", window=w, control=202)
        self.p.request("choose_file", cancel=True)
        self.p.wait_state("idle")
        self.assertEqual(self.p.dump(w)["status"], "Attachment: " + path)

    def test_insert_of_a_file_that_cannot_be_read(self):
        w = self.open(502, MAIL)
        # The program's own memory file opens, and its first page cannot be read.
        path = "/proc/%d/mem" % self.p.request("hello")["pid"]
        self.p.request("click", window=w, control=203)
        self.p.request("choose_file", path=path)
        if self.p.wait_idle() == "modal":
            box = self.p.messagebox()
            self.assertEqual((box["text"], box["caption"]), ("Unable to read file", "Load file"))
            self.p.press("OK")
        else:
            self.fail("no box for a file that cannot be read")
        self.assertEqual(self.body(w)["lines"], [""])

    def test_insert_stops_when_the_body_is_full(self):
        w = self.open(502, MAIL)
        path = os.path.join(self.dir, "large.txt")
        with open(path, "wb") as f:
            for i in range(1000):  # 100 000 characters with their line ends
                f.write(b"%05d" % i + b"." * 94 + b"\n")
        self.p.request("click", window=w, control=203)
        self.p.request("choose_file", path=path)
        self.assertEqual(self.p.wait_idle(), "modal")
        box = self.p.messagebox()
        self.assertEqual((box["text"], box["caption"]), ("file too large", "Load file"))
        self.p.press("OK")
        lines = self.body(w)["lines"]
        # What fitted stays: whole lines from the first on, the last one cut where the body ended.
        self.assertEqual(sum(len(l) + 1 for l in lines) - 1, 65520)
        self.assertEqual(lines[0], "00000" + "." * 94)
        self.assertEqual(lines[654], "00654" + "." * 94)
        self.assertTrue(lines[655].startswith("00655"))

    def test_a_failed_send_keeps_the_window_and_its_question(self):
        w = self.open(502, MAIL)
        self.p.request("set_text", window=w, control=101, text="someone@example.org")
        self.p.request("type", window=w, control=BODY, text="kept after the failure")
        self.p.request("click", window=w, control=200)
        boxes = []
        while self.p.wait_idle() == "modal":
            boxes.append(self.p.messagebox())
            self.p.press("OK")
        self.assertTrue(boxes)  # no mail server: the sender said why
        self.assertIn(w, [x["title"] for x in self.p.windows()])
        self.assertEqual(self.body(w)["lines"], ["kept after the failure"])
        self.assertEqual(self.p.request("close", window=w)["state"], "modal")
        self.assertEqual(self.p.messagebox()["text"], "Do you wish to discard this electronic mail")
        self.p.press("Yes")
        self.p.wait_state("idle")

    def test_text_beyond_the_8_bit_set_is_not_sent_unasked(self):
        w = self.open(502, MAIL)
        self.p.request("set_text", window=w, control=101, text="someone@example.org")
        self.p.request("set_text", window=w, control=BODY, text="caf\u00e9 \u041f\u0440\u0438\u0432\u0435\u0442")
        msg = os.path.join(self.dir, "post.msg")
        if os.path.exists(msg):  # left by another test's send
            os.remove(msg)
        self.assertEqual(self.p.request("click", window=w, control=200)["state"], "modal")
        box = self.p.messagebox()
        self.assertEqual(box["caption"], MAIL)
        self.assertIn("\u041f", box["text"])
        self.assertEqual(box["buttons"], ["Yes", "No"])
        self.p.press("No")
        self.p.wait_state("idle")
        # Nothing went out and nothing changed: the window and its text are as they were.
        self.assertFalse(os.path.exists(os.path.join(self.dir, "post.msg")))
        self.assertEqual(self.body(w)["lines"], ["caf\u00e9 \u041f\u0440\u0438\u0432\u0435\u0442"])


class ComposeAtExit(unittest.TestCase):
    def test_a_changed_compose_window_can_keep_the_program_running(self):
        with Norvane(maildir=maildir_with_a_group()) as p:
            p.start_up()
            p.command(504, window="News")
            p.request("type", window=POST, control=BODY, text="not yet posted")
            p.request("quit")
            self.assertEqual(p.wait_idle(), "modal")
            self.assertEqual(p.messagebox()["text"], "Do you wish to discard this posting")
            p.press("No")
            self.assertEqual(p.wait_idle(), "idle")
            self.assertIn(POST, [w["title"] for w in p.windows()])
            p.request("quit")
            self.assertEqual(p.wait_idle(), "modal")
            p.press("Yes")
            self.assertEqual(p.wait_exit(), 0)


if __name__ == "__main__":
    unittest.main()
