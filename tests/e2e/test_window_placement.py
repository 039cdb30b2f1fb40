"""The frame opens at the placement win-posn saved, in its show state, and "Sa&ve settings"
writes back the normal rectangle and show state it has."""

import os
import tempfile
import unittest

from automation import Norvane


def saved_posn(path):
    with open(path, "rb") as f:
        for raw in f.read().split(b"\r\n"):
            if raw.startswith(b"win-posn"):
                return raw.split(b"=", 1)[1].strip().decode()
    return None


class WindowPlacement(unittest.TestCase):
    def run_with(self, posn):
        d = tempfile.mkdtemp(prefix="nvposn")
        path = os.path.join(d, "NEWS.PRM")
        with open(path, "w") as f:
            f.write(f"win-posn = {posn}\r\n")
        with Norvane(maildir=d) as p:
            p.start_up()
            frame = [w for w in p.windows() if w["kind"] == "frame"][0]
            p.command(104)
            self.assertEqual(p.quit(), 0)
        return frame, saved_posn(path)

    def test_cases(self):
        for posn, maximized, minimized in [
            ("0 1 -1 -1 -1 -1 10 20 810 620", False, False),
            ("0 3 -1 -1 -1 -1 30 40 630 440", True, False),
            ("0 2 -1 -1 -1 -1 50 60 450 360", False, True),
        ]:
            with self.subTest(posn=posn):
                frame, saved = self.run_with(posn)
                self.assertEqual(frame["maximized"], maximized)
                self.assertEqual(frame["minimized"], minimized)
                self.assertEqual(saved, posn)


if __name__ == "__main__":
    unittest.main()
