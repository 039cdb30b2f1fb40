"""News over TLS from the start of the program against the lab's INN2: the greeting on the news
window's status line says the connection is encrypted, a login over STARTTLS keeps its password
out of the protocol log, and a certificate for another name is refused with its reason."""

import os
import socket
import tempfile
import unittest

from automation import Norvane, known_maildir
from news_servers import STATE
from test_news_connection import scrambled


def tls_lab():
    """The instance's CA file when its TLS news port takes connections, else None."""
    if not STATE or not os.path.exists(os.path.join(STATE, "tls", "ca.pem")):
        return None
    try:
        socket.create_connection(("127.0.0.1", 563), timeout=2).close()
    except OSError:
        return None
    return os.path.join(STATE, "tls", "ca.pem")


def log_path(name):
    d = os.path.join(os.environ.get("NORVANE_BUILD_DIR", tempfile.gettempdir()), "test-logs")
    os.makedirs(d, exist_ok=True)
    return os.path.join(d, name)


class NewsOverTls(unittest.TestCase):
    def setUp(self):
        self.ca = tls_lab()
        if not self.ca:
            self.skipTest("no TLS news server on 127.0.0.1:563 or no NORVANE_SERVERS_STATE (run inside the test lab)")

    def test_greeting_is_marked_encrypted(self):
        with Norvane(maildir=known_maildir("nvnewstls"),
                     env={"nntp-host": "127.0.0.1", "nntp-tls": "tls", "tls-ca-file": self.ca}) as p:
            boxes = p.start_up()
            self.assertEqual([b["caption"] for b in boxes], ["Norvane"], boxes)
            status = p.dump("News")["status"]
            self.assertTrue(status.startswith("200 ") and status.endswith(" (TLS)"), status)
            self.assertEqual(p.quit(), 0)

    def test_starttls_login_keeps_the_password_out_of_the_log(self):
        log = log_path("e2e-news-starttls.log")
        d = known_maildir("nvnewstls")
        with open(os.path.join(d, "NEWS.PRM"), "w", newline="") as f:
            f.write(f"nntp-host = 127.0.0.1:1119\r\nnntp-tls = starttls\r\ntls-ca-file = {self.ca}\r\n"
                    f'nntp-username = testuser\r\nnntp-password = "{scrambled("testpass")}"\r\n')
        with Norvane(maildir=d, args=[f"-dbfile={log}"]) as p:
            boxes = p.start_up()
            self.assertEqual([b["caption"] for b in boxes], ["Norvane"], boxes)
            self.assertTrue(p.dump("News")["status"].endswith(" (TLS)"))
            self.assertEqual(p.quit(), 0)
        with open(log, encoding="latin-1") as f:
            lines = f.read().splitlines()
        # The login goes only after the server's go-ahead, and the capabilities are asked again.
        go_ahead = next(i for i, l in enumerate(lines) if l.startswith("382 "))
        self.assertEqual(lines[go_ahead - 1], "STARTTLS")
        self.assertIn("CAPABILITIES", lines[go_ahead:])
        self.assertGreater(lines.index("AUTHINFO USER testuser"), go_ahead)
        self.assertGreater(lines.index("AUTHINFO PASS ********"), go_ahead)
        self.assertFalse(any("testpass" in l for l in lines))

    def test_certificate_for_another_name_is_refused(self):
        with Norvane(maildir=known_maildir("nvnewstls"),
                     env={"nntp-host": "127.0.0.1:5632", "nntp-tls": "tls", "tls-ca-file": self.ca}) as p:
            boxes = p.start_up()
            self.assertEqual([(b["caption"], b["text"]) for b in boxes[1:]],
                             [("Norvane Error", "Unable to open NNTP: name does not match")])
            self.assertEqual(p.quit(), 0)


if __name__ == "__main__":
    unittest.main()
