"""The debug log: a dbfile that can be created is created anew; one in a missing directory
sends the log to the console window "Norvane log"."""

import os
import tempfile
import unittest

from automation import Norvane


class DebugLog(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="nvlog")

    def consoles(self, p):
        return [w for w in p.windows() if w["kind"] == "console"]

    def test_missing_directory_goes_to_console(self):
        target = os.path.join(self.dir, "no", "such", "dir", "debug.log")
        with Norvane(maildir=self.dir, env={"dbfile": target}) as p:
            p.start_up()
            consoles = self.consoles(p)
            self.assertEqual(len(consoles), 1)
            self.assertEqual(consoles[0]["title"], "Norvane log")
            self.assertTrue(consoles[0]["visible"])
            lines = p.dump("Norvane log")["lines"]
            self.assertIn("Unable to create debug log " + target, lines)
            self.assertTrue(p.settings()["settings"] is not None)
            self.assertEqual(p.quit(), 0)
        self.assertFalse(os.path.exists(os.path.dirname(target)))

    def test_file_is_created_anew(self):
        target = os.path.join(self.dir, "debug.log")
        with open(target, "w") as f:
            f.write("left from an earlier run\n")
        with Norvane(maildir=self.dir, args=["-dbfile=" + target]) as p:
            p.start_up()
            self.assertEqual(self.consoles(p), [])
            with open(target) as f:
                self.assertNotIn("earlier run", f.read())
            self.assertEqual(p.quit(), 0)

    def test_no_dbfile_opens_no_console_until_a_line_is_written(self):
        with Norvane(maildir=self.dir) as p:
            p.start_up()
            self.assertEqual(self.consoles(p), [])
            self.assertEqual(p.quit(), 0)


if __name__ == "__main__":
    unittest.main()
