"""The network start of the deferred start: a missing packet driver gives "No packet driver
loaded" after the about box, leaves the program usable and logs the driver's reasons to the
console window; an installed driver brings the network up."""

import tempfile
import unittest

from automation import Norvane


class NetworkStart(unittest.TestCase):
    def test_missing_driver(self):
        with Norvane(maildir=tempfile.mkdtemp(prefix="nvnet"),
                     env={"NORVANE_PKTDRV": "tap:nvnosuchdev@0x61"}) as p:
            boxes = p.start_up()
            self.assertEqual([(b["caption"], b["text"], b["icon"]) for b in boxes[1:]],
                             [("Norvane Error", "No packet driver loaded", "warning")])
            self.assertFalse(p.settings()["state"]["networkUp"])
            lines = p.dump("Norvane log")["lines"]
            self.assertTrue(any("nvnosuchdev" in l for l in lines), lines)
            # Local work goes on: the settings can still be saved.
            self.assertEqual(p.command(104)["state"], "done")
            self.assertEqual(p.quit(), 0)

    def test_default_driver(self):
        with Norvane(maildir=tempfile.mkdtemp(prefix="nvnet")) as p:
            boxes = p.start_up()
            self.assertNotIn("No packet driver loaded", [b["text"] for b in boxes])
            self.assertTrue(p.settings()["state"]["networkUp"])
            self.assertEqual(p.quit(), 0)


if __name__ == "__main__":
    unittest.main()
