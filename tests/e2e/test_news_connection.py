"""The news connection of the start and the shut-down: against the lab's INN2 the greeting ends
up on the news window's status line, a login on the AUTHINFO port keeps its password out of the
protocol log, and shut-down says QUIT (seen by a listener of the test's own, since INN does not
tell a QUIT from a dropped connection)."""

import os
import socket
import tempfile
import threading
import unittest

from automation import Norvane, known_maildir
from news_servers import inn_reachable


def scrambled(password):
    """The stored form of a password in NEWS.PRM, computed independently of the program."""
    state, out = 0x5EED2A57, []
    for ch in password:
        state ^= (state << 13) & 0xFFFFFFFF
        state ^= state >> 17
        state ^= (state << 5) & 0xFFFFFFFF
        out.append(chr(((ord(ch) + state % 96 + 64) % 96) + 32))
    return "".join(out)


def mail_directory(password):
    """A mail directory whose NEWS.PRM logs in to the AUTHINFO port with the password."""
    d = known_maildir("nvnews")
    with open(os.path.join(d, "NEWS.PRM"), "w", newline="") as f:
        f.write("nntp-host = 127.0.0.1:1119\r\nnntp-username = testuser\r\n"
                f'nntp-password = "{scrambled(password)}"\r\n')
    return d


def log_path(name):
    d = os.path.join(os.environ.get("NORVANE_BUILD_DIR", tempfile.gettempdir()), "test-logs")
    os.makedirs(d, exist_ok=True)
    return os.path.join(d, name)


class QuitListener(threading.Thread):
    """Greets each of `count` clients in turn ("200 listener ready N"), answers QUIT and records
    the lines of every connection."""

    def __init__(self, count=1):
        super().__init__(daemon=True)
        self.server = socket.create_server(("127.0.0.1", 0))
        self.port = self.server.getsockname()[1]
        self.count = count
        self.sessions = []

    def run(self):
        for n in range(1, self.count + 1):
            conn, _ = self.server.accept()
            lines = []
            self.sessions.append(lines)
            with conn:
                conn.sendall(f"200 listener ready {n}\r\n".encode())
                data = b""
                while True:
                    chunk = conn.recv(4096)
                    if not chunk:
                        break
                    data += chunk
                    while b"\r\n" in data:
                        line, data = data.split(b"\r\n", 1)
                        lines.append(line.decode())
                        if line == b"QUIT":
                            conn.sendall(b"205 bye\r\n")
        self.server.close()


class HungAfterQuit(threading.Thread):
    """Greets one client, records its lines and, once QUIT has come, neither answers nor reads
    nor closes until the test releases it: a server that hangs at the end."""

    def __init__(self):
        super().__init__(daemon=True)
        self.server = socket.create_server(("127.0.0.1", 0))
        self.port = self.server.getsockname()[1]
        self.lines = []
        self.release = threading.Event()

    def run(self):
        conn, _ = self.server.accept()
        with conn:
            conn.sendall(b"200 hung server ready\r\n")
            data = b""
            while b"QUIT\r\n" not in data:
                chunk = conn.recv(4096)
                if not chunk:
                    break
                data += chunk
            self.lines = data.decode().split("\r\n")[:-1]
            self.release.wait()
        self.server.close()


class NewsConnection(unittest.TestCase):
    def test_greeting_on_status_line(self):
        if not inn_reachable(119):
            self.skipTest("no news server on 127.0.0.1:119 (run inside the test lab)")
        with Norvane(maildir=known_maildir("nvnews"),
                     env={"nntp-host": "127.0.0.1"}) as p:
            boxes = p.start_up()
            self.assertEqual([b["caption"] for b in boxes], ["Norvane"], boxes)
            status = p.dump("News")["status"]
            self.assertTrue(status.startswith("200 ") and "InterNetNews" in status, status)
            self.assertEqual(p.quit(), 0)

    def test_login_keeps_the_password_out_of_the_log(self):
        if not inn_reachable(1119):
            self.skipTest("no news server on 127.0.0.1:1119 (run inside the test lab)")
        log = log_path("e2e-news-login.log")
        with Norvane(maildir=mail_directory("testpass"), args=[f"-dbfile={log}"]) as p:
            boxes = p.start_up()
            self.assertEqual([b["caption"] for b in boxes], ["Norvane"], boxes)
            self.assertTrue(p.dump("News")["status"].startswith("200 "))
            self.assertEqual(p.quit(), 0)
        with open(log, encoding="latin-1") as f:
            text = f.read()
        self.assertIn("AUTHINFO USER testuser", text)
        self.assertIn("AUTHINFO PASS", text)
        self.assertNotIn("testpass", text)

    def test_wrong_password_is_refused(self):
        if not inn_reachable(1119):
            self.skipTest("no news server on 127.0.0.1:1119 (run inside the test lab)")
        with Norvane(maildir=mail_directory("wrong-pw")) as p:
            boxes = p.start_up()
            self.assertEqual([(b["caption"], b["text"]) for b in boxes[1:]],
                             [("Norvane Error", "Unable to open NNTP")])
            self.assertEqual(p.quit(), 0)

    def test_shut_down_says_quit(self):
        listener = QuitListener()
        listener.start()
        with Norvane(maildir=known_maildir("nvnews"),
                     env={"nntp-host": f"127.0.0.1:{listener.port}"}) as p:
            p.start_up()
            self.assertEqual(p.dump("News")["status"], "200 listener ready 1")
            self.assertEqual(p.quit(), 0)
        listener.join(10)
        self.assertEqual(listener.sessions, [["QUIT"]])

    def test_cancel_ends_a_shut_down_that_waits_for_a_hung_server(self):
        # The busy dialog of the shut-down has Cancel, and Cancel gives up on the server.
        server = HungAfterQuit()
        server.start()
        try:
            with Norvane(maildir=known_maildir("nvnews"),
                         env={"nntp-host": f"127.0.0.1:{server.port}"}) as p:
                p.start_up()
                p.request("quit")
                busy = []
                for _ in range(500):
                    busy = [w for w in p.windows() if w["kind"] == "busy"]
                    if busy:
                        break
                self.assertEqual([w["title"] for w in busy], ["Disconnecting"])
                cancel = [c for c in p.dump("Disconnecting")["controls"] if c["id"] == 2]
                self.assertEqual([(c["text"], c["enabled"]) for c in cancel], [("Cancel", True)])
                p.request("click", window="Disconnecting", control=2)
                self.assertEqual(p.wait_exit(120), 0)
        finally:
            server.release.set()
            server.join(10)
        self.assertEqual(server.lines, ["QUIT"])

    def test_reconnect(self):
        # File/Reconnect says QUIT, then greets the server anew on the port of the host text.
        listener = QuitListener(count=2)
        listener.start()
        with Norvane(maildir=known_maildir("nvnews"),
                     env={"nntp-host": f"127.0.0.1:{listener.port}"}) as p:
            p.start_up()
            self.assertEqual(p.command(102, window="News")["state"], "done")
            self.assertEqual(p.wait_idle(), "idle")
            self.assertEqual(p.dump("News")["status"], "200 listener ready 2")
            self.assertEqual(p.quit(), 0)
        listener.join(10)
        self.assertEqual(listener.sessions, [["QUIT"], ["QUIT"]])

    def test_a_host_changed_in_setup_takes_its_own_port(self):
        # From A to B:port, then to a host without a port: that one is dialled on 119, not on
        # the port the host before it named.
        first, second = QuitListener(count=2), QuitListener(count=2)
        first.start()
        second.start()
        with Norvane(maildir=known_maildir("nvnews"), args=["-timeout=5"],
                     env={"nntp-host": f"127.0.0.1:{first.port}"}) as p:
            p.start_up()
            self.assertEqual(p.dump("News")["status"], "200 listener ready 1")
            for host in (f"127.0.0.1:{second.port}", "127.0.0.1"):
                self.assertEqual(p.command(101)["state"], "modal")
                p.request("set_text", window="modal", control=101, text=host)
                p.press("Ok")
                p.wait_state("idle")
                p.command(102, window="News")
                p.settle()
                if host != "127.0.0.1":
                    self.assertEqual(p.dump("News")["status"], "200 listener ready 1")
            self.assertFalse(p.dump("News")["status"].startswith("200 listener"))
            self.assertEqual(p.quit(), 0)
        self.assertEqual(first.sessions, [["QUIT"]])
        self.assertEqual(second.sessions, [["QUIT"]])


if __name__ == "__main__":
    unittest.main()
