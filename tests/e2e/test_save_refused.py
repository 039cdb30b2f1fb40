"""A mail directory the program may not write: "Sa&ve settings" shows "Unable to save setup",
the old NEWS.PRM stays as it was, and shut-down reports the same and still ends with exit code 0."""

import os
import tempfile
import unittest

from automation import Norvane

NOBODY = 65534
OLD = b"nntp-host = old.example\r\nsite = old.site\r\n"


class SaveRefused(unittest.TestCase):
    def setUp(self):
        # Root ignores file modes, so the program runs as nobody in a directory owned by root.
        self.dir = tempfile.mkdtemp(prefix="nvro")
        os.chmod(self.dir, 0o755)
        self.path = os.path.join(self.dir, "NEWS.PRM")
        with open(self.path, "wb") as f:
            f.write(OLD)
        os.chmod(self.path, 0o644)

    def assert_refused_box(self, p):
        p.wait_state("modal")
        box = p.messagebox()
        self.assertEqual(box["text"], "Unable to save setup")
        self.assertEqual(box["caption"], "Norvane")
        self.assertEqual(box["icon"], "warning")
        self.assertEqual(box["buttons"], ["OK"])
        p.press("OK")

    def assert_untouched(self):
        with open(self.path, "rb") as f:
            self.assertEqual(f.read(), OLD)
        self.assertEqual(sorted(os.listdir(self.dir)), ["NEWS.PRM"])

    def test_save_and_shut_down(self):
        with Norvane(maildir=self.dir, user=NOBODY, env={"site": "new.site"}) as p:
            p.start_up()
            self.assertEqual(p.settings()["settings"]["site"], "new.site")
            self.assertEqual(p.command(104)["state"], "modal")
            self.assert_refused_box(p)
            p.wait_state("idle")
            self.assert_untouched()
            p.request("quit")
            self.assert_refused_box(p)
            self.assertEqual(p.wait_exit(), 0)
            self.assert_untouched()


if __name__ == "__main__":
    unittest.main()
