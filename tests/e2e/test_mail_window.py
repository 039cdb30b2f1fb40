"""The mail window through the channel, checked in the folder files: folders made and deleted
from the folder pane, status letters written as messages are read, Delete, Move (also to a
folder made from the choice dialog), Compress and the automatic compress on opening a folder
with its Retry and Cancel, Save, Append and Print, and the commands grayed while it has the
focus."""

import binascii
import glob
import os
import shutil
import subprocess
import tempfile
import unittest

from automation import Norvane
from mail_folders import control, folder_bytes, item_has_subject, marked, message, rewritten, show_mail_window

FOLDERS, ITEMS, VIEWER = 201, 202, 203


class MailWindowCase(unittest.TestCase):
    # (file name, title, messages) written before the program starts.
    FILES = []
    ENV = {}

    def setUp(self):
        self.maildir = tempfile.mkdtemp(prefix="nvmailwin")
        self.addCleanup(shutil.rmtree, self.maildir, True)
        for name, title, messages in self.FILES:
            self.write(name, folder_bytes(title, messages))
        env = {k: v.replace("{maildir}", self.maildir) for k, v in self.ENV.items()}
        self.p = Norvane(maildir=self.maildir + "/", env=env or None)
        self.p.__enter__()
        self.addCleanup(self.p.__exit__, None, None, None)
        self.p.start_up()
        show_mail_window(self.p)

    def write(self, name, data):
        with open(os.path.join(self.maildir, name), "wb") as f:
            f.write(data)

    def read(self, name):
        with open(os.path.join(self.maildir, name), "rb") as f:
            return f.read()

    def titles(self):
        """Folder file name by title, from the files' first lines."""
        out = {}
        for path in glob.glob(os.path.join(self.maildir, "*.MFL")):
            with open(path, "rb") as f:
                first = f.readline().rstrip(b"\r\n")
            out[first[len(b"/title "):].decode()] = os.path.basename(path)
        return out

    def pane(self, cid):
        return control(self.p.dump("Mail"), cid)

    def open_folder(self, title):
        index = self.pane(FOLDERS)["items"].index(title)
        self.p.request("activate", window="Mail", control=FOLDERS, index=index)

    def item_index(self, subject):
        items = self.pane(ITEMS)["items"]
        found = [i for i, t in enumerate(items) if item_has_subject(t, subject)]
        self.assertEqual(len(found), 1, items)
        return found[0]

    def box(self, text, caption, answer):
        self.assertEqual(self.p.wait_idle(), "modal")
        b = self.p.messagebox()
        self.assertEqual((b["text"], b["caption"]), (text, caption))
        self.p.press(answer)
        return b

    def answer_input(self, caption, prompt, text):
        self.assertEqual(self.p.wait_idle(), "modal")
        d = self.p.dump("modal")
        self.assertEqual(d["title"], caption)
        self.assertIn(prompt, [c["text"] for c in d["controls"] if c["kind"] == "static"])
        if text is None:
            self.p.request("click", window="modal", control=2)
        else:
            self.p.request("set_text", window="modal", control=100, text=text)
            self.p.request("click", window="modal", control=1)


A = message("ann@here", "alpha", "N", ["one"], 5)
B = message("bob@here", "beta", "A", ["two", "lines"], 4)
C = message("cy@here", "gamma", "N", ["three"], 3)


class Folders(MailWindowCase):
    FILES = [("INBOX.MFL", "Inbox", [A])]

    def test_incoming_mail_made_at_start(self):
        self.assertIn("Incoming Mail", self.titles())
        self.assertEqual(self.pane(FOLDERS)["items"], ["Inbox", "Incoming Mail"])

    def test_insert_and_delete_folders(self):
        # Insert in the folder pane asks for the title; Cancel makes nothing.
        self.p.request("key", window="Mail", control=FOLDERS, key="Insert")
        self.answer_input("Insert folder", "Title", None)
        self.assertEqual(self.p.wait_idle(), "idle")
        self.assertEqual(sorted(self.titles()), ["Inbox", "Incoming Mail"])
        # New folders land at their sorted place, selected; a title starting with punctuation
        # keeps the pane in step with the folder list.
        for title, want in [("Archive", ["Archive", "Inbox", "Incoming Mail"]),
                            ("#misc", ["#misc", "Archive", "Inbox", "Incoming Mail"])]:
            with self.subTest(title=title):
                self.p.command(304, window="Mail")
                self.answer_input("Insert folder", "Title", title)
                self.assertEqual(self.p.wait_idle(), "idle")
                pane = self.pane(FOLDERS)
                self.assertEqual(pane["items"], want)
                self.assertEqual(pane["selected"], [want.index(title)])
                self.assertEqual(self.read(self.titles()[title]), rewritten(title, []))
        # The same title in another case is refused, and nothing is made.
        self.p.command(304, window="Mail")
        self.answer_input("Insert folder", "Title", "ARCHIVE")
        b = self.box("A folder with that title already exists", "Insert Folder", "OK")
        self.assertEqual(b["icon"], "warning")
        self.assertEqual(len(self.titles()), 4)
        # Selecting the punctuated folder opens that folder (empty), not its neighbour.
        self.open_folder("#misc")
        self.assertEqual(self.p.wait_idle(), "idle")
        self.assertEqual(self.pane(ITEMS)["items"], [])
        self.open_folder("Inbox")
        self.assertEqual(self.p.wait_idle(), "idle")
        self.assertEqual(len(self.pane(ITEMS)["items"]), 1)
        # Delete folder: Cancel keeps it, OK erases the file; the next entry is selected.
        self.p.request("select", window="Mail", control=FOLDERS, index=1)
        archive = self.titles()["Archive"]
        self.p.request("key", window="Mail", control=FOLDERS, key="Delete")
        self.box('Delete the folder named "Archive"', "Delete Folder", "Cancel")
        self.assertTrue(os.path.exists(os.path.join(self.maildir, archive)))
        self.p.command(305, window="Mail")
        b = self.box('Delete the folder named "Archive"', "Delete Folder", "OK")
        self.assertEqual(b["buttons"], ["OK", "Cancel"])
        self.assertEqual(self.p.wait_idle(), "idle")
        self.assertFalse(os.path.exists(os.path.join(self.maildir, archive)))
        pane = self.pane(FOLDERS)
        self.assertEqual(pane["items"], ["#misc", "Inbox", "Incoming Mail"])
        self.assertEqual(pane["selected"], [1])

    def test_incoming_mail_deleted_comes_back_at_the_next_start(self):
        self.p.request("select", window="Mail", control=FOLDERS, index=1)
        self.p.command(305, window="Mail")
        self.box('Delete the folder named "Incoming Mail"', "Delete Folder", "OK")
        self.assertEqual(self.p.wait_idle(), "idle")
        self.assertEqual(list(self.titles()), ["Inbox"])
        self.p.quit()
        with Norvane(maildir=self.maildir + "/") as again:
            again.start_up()
            self.assertEqual(sorted(self.titles()), ["Inbox", "Incoming Mail"])
            again.quit()


class Messages(MailWindowCase):
    FILES = [("INBOX.MFL", "Inbox", [A, B, C]), ("KEEP.MFL", "Keep", [])]

    def setUp(self):
        super().setUp()
        self.open_folder("Inbox")
        self.assertEqual(self.p.wait_idle(), "idle")

    def test_lines_and_status_letters(self):
        items = self.pane(ITEMS)["items"]
        # Oldest first; the status letter leads every line.
        self.assertEqual([t[0] for t in items], ["N", "A", "N"])
        for i, subject in enumerate(["gamma", "beta", "alpha"]):
            self.assertTrue(item_has_subject(items[i], subject), items[i])
        d = self.p.dump("Mail")
        self.assertEqual(d["position"], "1 of 3")
        self.assertEqual(d["status"], " [N] gamma, by cy@here,  Mon, 3 Jan 2024 10:00:00 +0000")
        # Reading a new message marks it read in the file; an answered one stays answered.
        for subject, before, after in [("alpha", "N", "R"), ("beta", "A", "A")]:
            with self.subTest(subject=subject):
                i = self.item_index(subject)
                self.p.request("activate", window="Mail", control=ITEMS, index=i)
                self.assertEqual(self.p.wait_idle(), "idle")
                self.assertEqual(self.pane(ITEMS)["items"][i][0], after)
                self.assertTrue(self.p.dump("Mail")["status"].startswith(f" [{after}] {subject}"))
                self.p.request("key", window="Mail", control=VIEWER, key="Escape")
        self.assertEqual(self.read("INBOX.MFL"), folder_bytes("Inbox", [marked(A, "R"), B, C]))

    def test_delete_in_list_and_view_mode(self):
        # Two selected: the box, then both marked deleted and gone from the pane.
        self.p.request("select", window="Mail", control=ITEMS, indices=[0, 2])
        self.p.command(512, window="Mail")
        self.box("Delete selected item(s)", "Delete Mail Item(s)", "Cancel")
        self.assertEqual(self.read("INBOX.MFL"), folder_bytes("Inbox", [A, B, C]))
        self.p.request("key", window="Mail", control=ITEMS, key="Delete")
        self.box("Delete selected item(s)", "Delete Mail Item(s)", "OK")
        self.assertEqual(self.p.wait_idle(), "idle")
        self.assertEqual(self.read("INBOX.MFL"), folder_bytes("Inbox", [marked(A, "D"), B, marked(C, "D")]))
        items = self.pane(ITEMS)
        self.assertEqual(len(items["items"]), 1)
        self.assertEqual(items["selected"], [0])
        # In view mode, deleting the last message goes back to the lists.
        self.p.request("activate", window="Mail", control=ITEMS, index=0)
        self.assertEqual(self.p.wait_idle(), "idle")
        self.p.request("key", window="Mail", control=VIEWER, key="Delete")
        self.assertEqual(self.p.wait_idle(), "idle")
        d = self.p.dump("Mail")
        self.assertFalse(control(d, VIEWER)["visible"])
        self.assertEqual(control(d, ITEMS)["items"], [])
        self.assertEqual(self.read("INBOX.MFL"),
                         folder_bytes("Inbox", [marked(A, "D"), marked(B, "D"), marked(C, "D")]))

    def choose_folder(self, title, create=None):
        self.assertEqual(self.p.wait_idle(), "modal")
        d = self.p.dump("modal")
        self.assertEqual(d["title"], "Select Mail Folder")
        if create:
            self.p.request("click", window="modal", control=102)
            self.answer_input("Insert folder", "Title", create)
            self.assertEqual(self.p.wait_idle(), "modal")
            d = self.p.dump("modal")
        items = control(d, 101)["items"]
        self.p.request("select", window="modal", control=101, index=items.index(title))
        self.p.press("Ok")
        self.assertEqual(self.p.wait_idle(), "idle")
        return items

    def test_move_to_other_folders(self):
        # List mode: the copies go to the end of the target in list order (gamma, beta), the
        # originals are marked deleted.
        self.p.request("select", window="Mail", control=ITEMS, indices=[0, 1])
        listed = self.p.command(1108, window="Mail")  # Ctrl+V
        self.assertEqual(listed["state"], "modal")
        self.assertEqual(self.choose_folder("Keep"), ["Inbox", "Incoming Mail", "Keep"])
        self.assertEqual(self.read("INBOX.MFL"), folder_bytes("Inbox", [A, marked(B, "D"), marked(C, "D")]))
        self.assertEqual(self.read("KEEP.MFL"), folder_bytes("Keep", [C, B]))
        self.assertEqual(len(self.pane(ITEMS)["items"]), 1)
        # View mode, into a folder made from the dialog: the lists come back after the last one.
        self.p.request("activate", window="Mail", control=ITEMS, index=0)
        self.assertEqual(self.p.wait_idle(), "idle")
        self.p.request("click", window="Mail", control=108)
        items = self.choose_folder("Later", create="Later")
        self.assertEqual(items, ["Inbox", "Incoming Mail", "Keep", "Later"])
        later = self.titles()["Later"]
        # Read before it moved: the copy carries the read letter.
        self.assertEqual(self.read(later), rewritten("Later", [marked(A, "R")]))
        self.assertEqual(self.read("INBOX.MFL"),
                         folder_bytes("Inbox", [marked(A, "D"), marked(B, "D"), marked(C, "D")]))
        self.assertFalse(self.pane(VIEWER)["visible"])

    def test_move_into_its_own_folder(self):
        self.p.request("select", window="Mail", control=ITEMS, index=self.item_index("gamma"))
        self.p.command(513, window="Mail")
        self.choose_folder("Inbox")
        self.assertEqual(self.read("INBOX.MFL"), folder_bytes("Inbox", [A, B, marked(C, "D"), C]))

    def test_keys_toggles_and_close(self):
        viewer = lambda: self.pane(VIEWER)
        i = self.item_index("beta")
        self.p.request("activate", window="Mail", control=ITEMS, index=i)
        self.assertEqual(self.p.wait_idle(), "idle")
        self.assertNotIn("X-status: A", viewer()["lines"])
        # Full headers shows the message again with every header line.
        self.p.command(601, window="Mail")
        self.assertEqual(self.p.wait_idle(), "idle")
        self.assertIn("X-status: A", viewer()["lines"])
        self.p.command(601, window="Mail")
        # Ctrl+D does nothing here; F8 steps to the next message, F7 back.
        for command, position, visible in [(1107, "2 of 3", True), (1007, "3 of 3", True),
                                           (1006, "2 of 3", True), (1008, "2 of 3", False),
                                           (1008, "2 of 3", True)]:
            with self.subTest(command=command):
                self.p.command(command, window="Mail")
                self.assertEqual(self.p.wait_idle(), "idle")
                d = self.p.dump("Mail")
                self.assertEqual((d["position"], control(d, VIEWER)["visible"]), (position, visible))
        # Closing the window only goes back to the lists; in list mode it does nothing.
        for _ in range(2):
            self.p.request("close", window="Mail")
            self.assertEqual(self.p.wait_idle(), "idle")
            d = self.p.dump("Mail")
            self.assertFalse(control(d, VIEWER)["visible"])
            self.assertTrue(control(d, ITEMS)["visible"])
        # Only the messages shown were marked read: alpha, stepped to; beta stays answered.
        self.assertEqual(self.read("INBOX.MFL"), folder_bytes("Inbox", [marked(A, "R"), B, C]))

    def test_sort_orders_rescan_the_folder(self):
        cases = [
            (606, ["alpha", "beta", "gamma"]),  # by subject
            (608, ["alpha", "beta", "gamma"]),  # unsorted: file order
            (604, ["gamma", "beta", "alpha"]),  # by date
        ]
        for command, want in cases:
            with self.subTest(command=command):
                # A message appended behind the program's back shows only after a rescan.
                with open(os.path.join(self.maildir, "INBOX.MFL"), "ab") as f:
                    f.write(message("late@here", f"zz{command}", "N", ["late"], 1))
                self.p.command(command, window="Mail")
                self.assertEqual(self.p.wait_idle(), "idle")
                self.assertEqual(sorted(want, key=self.item_index), want)
                self.item_index(f"zz{command}")
                menu = {i["id"]: i for i in self.p.request("menu")["items"]}
                self.assertEqual([i for i in range(604, 609) if menu[i]["checked"]], [command])

    def test_compress(self):
        self.p.request("select", window="Mail", control=ITEMS, index=self.item_index("beta"))
        self.p.command(512, window="Mail")
        self.box("Delete selected item(s)", "Delete Mail Item(s)", "OK")
        self.assertEqual(self.p.wait_idle(), "idle")
        self.p.request("select", window="Mail", control=FOLDERS, index=0)
        self.p.command(306, window="Mail")
        self.box('Compress the folder named "Inbox"', "Compress Folder", "Cancel")
        self.assertEqual(self.read("INBOX.MFL"), folder_bytes("Inbox", [A, marked(B, "D"), C]))
        self.p.command(306, window="Mail")
        self.box('Compress the folder named "Inbox"', "Compress Folder", "OK")
        self.assertEqual(self.p.wait_idle(), "idle")
        # The live messages in list order, the old file kept as the backup.
        self.assertEqual(self.read("INBOX.MFL"), rewritten("Inbox", [C, A]))
        self.assertEqual(self.read("INBOX.MFB"), folder_bytes("Inbox", [A, marked(B, "D"), C]))
        self.assertEqual(len(self.pane(ITEMS)["items"]), 2)

    def test_save_append_and_print(self):
        out = os.path.join(self.maildir, "saved.txt")
        self.p.request("select", window="Mail", control=ITEMS, index=self.item_index("beta"))
        for command, want in [(509, 1), (510, 2), (509, 1)]:
            with self.subTest(command=command):
                self.assertEqual(self.p.command(command, window="Mail")["state"], "modal")
                self.p.request("choose_file", path=out)
                self.assertEqual(self.p.wait_idle(), "idle")
                with open(out, "rb") as f:
                    text = f.read().replace(b"\r\n", b"\n")
                self.assertEqual(text.count(b"Subject: beta\n"), want)
                self.assertIn(b"\ntwo\nlines\n", text)


def uu_parts(name, data, parts):
    """The uuencoded file split into that many bodies, as a mailer splits an attachment."""
    lines = [f"begin 644 {name}"]
    lines += [binascii.b2a_uu(data[i:i + 45]).decode().rstrip("\n") for i in range(0, len(data), 45)]
    lines += ["`", "end"]
    size = -(-len(lines) // parts)
    return [["part follows"] + lines[k * size:(k + 1) * size] for k in range(parts)]


PAYLOAD = bytes(range(256)) * 20 + b"tail"


class Extract(MailWindowCase):
    # The first piece is the older, so it is listed first; a plain message sits between the pieces.
    FILES = [("PARTS.MFL", "Parts", [
        message("up@here", "blob.bin (2/2)", "N", uu_parts("blob.bin", PAYLOAD, 2)[1], 12),
        message("other@here", "unrelated", "N", ["nothing here"], 13),
        message("up@here", "blob.bin (1/2)", "N", uu_parts("blob.bin", PAYLOAD, 2)[0], 11),
    ])]

    def test_split_attachment_decoded_byte_exact(self):
        out = tempfile.mkdtemp(prefix="nvextract")
        self.addCleanup(shutil.rmtree, out, True)
        self.open_folder("Parts")
        self.assertEqual(self.p.wait_idle(), "idle")
        self.p.request("select", window="Mail", control=ITEMS,
                       indices=[self.item_index("blob.bin (1/2)"), self.item_index("blob.bin (2/2)")])
        self.assertEqual(self.p.command(1109, window="Mail")["state"], "modal")  # Ctrl+E
        self.answer_input("Extract article(s)", "Directory", out)
        while self.p.wait_idle() == "modal":
            self.p.press("No")  # an offer to open the file
        with open(os.path.join(out, "blob.bin"), "rb") as f:
            self.assertEqual(f.read(), PAYLOAD)


class Printing(MailWindowCase):
    FILES = [("INBOX.MFL", "Inbox", [A, B])]
    ENV = {"NORVANE_PRINT_TO": "{maildir}/out.pdf"}

    def test_print_numbers_items_from_zero(self):
        self.open_folder("Inbox")
        self.assertEqual(self.p.wait_idle(), "idle")
        self.p.request("click", window="Mail", control=110)
        self.assertEqual(self.p.wait_idle(), "idle")
        pdf = os.path.join(self.maildir, "out.pdf")
        text = subprocess.run(["pdftotext", pdf, "-"], capture_output=True, check=True).stdout.decode()
        self.assertIn("Mail folder: Inbox Article: 0", text)
        self.assertIn("Subject: beta", text)  # the oldest comes first
        # The heading is gone from the viewer again.
        self.assertNotIn("Mail folder: Inbox Article: 0", self.pane(VIEWER)["lines"])


def deleted_folder():
    """Four messages, three of them deleted: a quarter of one listed is less than three."""
    return [marked(A, "D"), marked(B, "D"), C, marked(message("dee@here", "delta", "N", ["x"], 2), "D")]


class AutomaticCompress(MailWindowCase):
    FILES = [("OLD.MFL", "Old", deleted_folder())]

    def test_opening_compresses(self):
        self.open_folder("Old")
        self.assertEqual(self.p.wait_idle(), "idle")
        self.assertEqual(self.read("OLD.MFL"), rewritten("Old", [C]))
        self.assertEqual(len(self.pane(ITEMS)["items"]), 1)

    def test_failed_compress_offers_retry_and_cancel(self):
        original = self.read("OLD.MFL")
        # The backup's name taken by a directory that is not empty: the compress cannot run.
        blocker = os.path.join(self.maildir, "OLD.MFB")
        os.makedirs(os.path.join(blocker, "inside"))
        self.open_folder("Old")
        b = self.box("Error - unable to compress.", "Compress mail folder", "Retry")
        self.assertEqual((b["buttons"], b["icon"]), (["Retry", "Cancel"], "warning"))
        self.box("Error - unable to compress.", "Compress mail folder", "Cancel")
        self.assertEqual(self.p.wait_idle(), "idle")
        # Nothing lost: the file as it was, its live message listed.
        self.assertEqual(self.read("OLD.MFL"), original)
        self.assertEqual(len(self.pane(ITEMS)["items"]), 1)
        # Retry once the obstacle is gone compresses.
        self.open_folder("Old")
        self.box("Error - unable to compress.", "Compress mail folder", "Retry")
        self.assertEqual(self.p.wait_idle(), "modal")
        shutil.rmtree(blocker)
        self.p.press("Retry")
        self.assertEqual(self.p.wait_idle(), "idle")
        self.assertEqual(self.read("OLD.MFL"), rewritten("Old", [C]))


class Graying(MailWindowCase):
    FILES = [("INBOX.MFL", "Inbox", [A])]
    GRAYED = {102, 301, 303, 507, 508, 504, 505, 506, 401, 402, 403, 404, 405, 406, 407}
    MAIL_COMMANDS = {105, 107, 304, 305, 306, 501, 502, 503, 514, 509, 510, 511, 512, 513,
                     601, 602, 603, 604, 605, 606, 607, 608}

    def test_grayed_commands(self):
        items = {i["id"]: i for i in self.p.request("menu")["items"]}
        for cid in sorted(self.GRAYED | self.MAIL_COMMANDS):
            with self.subTest(command=cid):
                self.assertIn(cid, items)
                self.assertEqual(items[cid]["enabled"], cid not in self.GRAYED)
        # The date order is checked while the mail window has the focus.
        self.assertEqual([i for i in range(604, 609) if items[i]["checked"]], [604])
        # A grayed command is refused through the channel as a user could not choose it.
        self.assertFalse(self.p.raw("command", id=401)["ok"])


if __name__ == "__main__":
    unittest.main()
