"""Font (302) through the channel: the font dialog chosen with a larger font and a colour changes
the scroll units of both windows' viewers and the settings; Cancel and a face the dialog does not
offer change nothing."""

import tempfile
import unittest

from automation import Norvane
from mail_folders import control, show_mail_window, write_folder

VIEWER = 203


class ViewerFont(unittest.TestCase):
    def test_font_choice(self):
        d = tempfile.mkdtemp(prefix="nvfont")
        write_folder(d, "A.MFL", "Inbox", [("cy", "big", [f"line {i}" for i in range(3000)])])
        with Norvane(maildir=d) as p:
            p.start_up()
            show_mail_window(p)
            p.request("activate", window="Mail", control=201, index=0)
            p.request("activate", window="Mail", control=202, index=0)
            self.assertEqual(p.wait_idle(), "idle")

            def viewers():
                return control(p.dump("Mail"), VIEWER), control(p.dump("News"), VIEWER)

            mail0, news0 = viewers()
            settings0 = p.settings()["settings"]

            # Cancel, and a face that is not there, leave everything as it was.
            self.assertEqual(p.command(302, window="Mail")["state"], "modal")
            refused = p.raw("font_dialog", face="No Such Face 123", points=20)
            self.assertFalse(refused["ok"])
            self.assertEqual(p.wait_idle(), "modal")
            p.request("font_dialog", cancel=True)
            self.assertEqual(p.wait_idle(), "idle")
            self.assertEqual(viewers(), (mail0, news0))
            self.assertEqual(p.settings()["settings"], settings0)

            self.assertEqual(p.command(302, window="Mail")["state"], "modal")
            p.request("font_dialog", face="DejaVu Sans", points=20, colour="#800000")
            self.assertEqual(p.wait_idle(), "idle")
            mail1, news1 = viewers()
            # Taller lines: fewer on a page, so the article scrolls further.
            lines = len(mail1["lines"])
            self.assertLess(mail1["page"][0], mail0["page"][0])
            self.assertEqual(mail1["range"][0], lines - mail1["page"][0] - 1)
            self.assertGreater(mail1["range"][0], mail0["range"][0])
            self.assertGreater(mail1["unit"][0], mail0["unit"][0])
            self.assertEqual(news1["unit"], mail1["unit"], "the other window's viewer follows")
            self.assertNotEqual(news1["unit"], news0["unit"])
            s = p.settings()["settings"]
            self.assertTrue(s["viewer-font"].startswith("DejaVu Sans,-27,"), s["viewer-font"])
            self.assertEqual(s["viewer-colour"], str(0x000080))
            self.assertEqual(p.quit(), 0)


if __name__ == "__main__":
    unittest.main()
