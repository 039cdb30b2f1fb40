"""A group scan that does not run to its end, against a scripted news server of the test's own (no
real server drops a connection or stalls at a chosen line): the server closes the connection in
the middle of the overview data, and File / Reconnect brings the news window back; the busy
dialog's Cancel pressed through the channel during a long scan leaves a window that goes on
reading on the same connection."""

import socket
import threading
import unittest

from automation import Norvane, known_maildir

GROUPS, ITEMS, VIEWER, VIEW_LIST = 201, 202, 203, 206
RECONNECT = 102
GROUP, ARTICLES = "fake.scan", 400


def overview(n):
    return (f"{n}\tsubject {n}\tPoster <poster@fake.test>\tMon, 1 Jan 2024 10:00:00 +0000\t"
            f"<{n}@fake.test>\t\t300\t1\r\n")


def article(n):
    return (f"220 {n} <{n}@fake.test> article\r\nFrom: Poster <poster@fake.test>\r\n"
            f"Newsgroups: {GROUP}\r\nSubject: subject {n}\r\nDate: Mon, 1 Jan 2024 10:00:00 +0000\r\n"
            f"Message-ID: <{n}@fake.test>\r\n\r\nBody of article {n}.\r\n.\r\n")


class ScriptedNews(threading.Thread):
    """Serves one group of ARTICLES articles to each client in turn. `plans` says, per
    connection, how its overview data goes: "drop N" closes the connection after N overview lines,
    "hold N" stops after N lines until `release` is set (`holding` tells when it has stopped),
    anything else (and every connection past the plans) serves everything. The commands of each
    connection are recorded in `sessions`."""

    def __init__(self, plans):
        super().__init__(daemon=True)
        self.server = socket.create_server(("127.0.0.1", 0))
        self.port = self.server.getsockname()[1]
        self.plans = plans
        self.sessions = []
        self.holding = threading.Event()
        self.release = threading.Event()
        self.stopped = False

    def run(self):
        n = 0
        while not self.stopped:
            try:
                conn, _ = self.server.accept()
            except OSError:
                return
            plan = (self.plans[n] if n < len(self.plans) else "serve").split()
            n += 1
            lines = []
            self.sessions.append(lines)
            with conn:
                self.serve(conn, n, plan, lines)

    def stop(self):
        self.stopped = True
        self.release.set()
        self.server.close()

    def serve(self, conn, n, plan, lines):
        conn.sendall(f"200 fake news ready {n}\r\n".encode())
        limit = int(plan[1]) if plan[0] in ("drop", "hold") else None
        sent = 0
        data = b""
        while True:
            chunk = conn.recv(4096)
            if not chunk:
                return
            data += chunk
            while b"\r\n" in data:
                line, data = data.split(b"\r\n", 1)
                command = line.decode()
                lines.append(command)
                words = command.split()
                verb = words[0].upper() if words else ""
                if verb == "QUIT":
                    conn.sendall(b"205 bye\r\n")
                    return
                if verb == "GROUP":
                    conn.sendall(f"211 {ARTICLES} 1 {ARTICLES} {GROUP}\r\n".encode())
                elif verb == "XOVER" and words[1:] == ["0"]:
                    conn.sendall(b"224 overview follows\r\n.\r\n")
                elif verb == "XOVER":
                    first, last = map(int, words[1].split("-"))
                    conn.sendall(b"224 overview follows\r\n")
                    for k in range(first, min(last, ARTICLES) + 1):
                        if limit is not None and sent == limit:
                            if plan[0] == "drop":
                                # A close after everything sent so far (a FIN, not the reset that
                                # unread commands would cause), then deaf to the client.
                                conn.shutdown(socket.SHUT_WR)
                                while conn.recv(4096):
                                    pass
                                return
                            self.holding.set()
                            self.release.wait(60)
                            limit = None
                        conn.sendall(overview(k).encode())
                        sent += 1
                    conn.sendall(b".\r\n")
                elif verb == "ARTICLE":
                    conn.sendall(article(int(words[1])).encode())
                elif verb == "XHDR" and words[1:2] == ["XREF"]:
                    conn.sendall(f"221 xref\r\n{words[2]} fake.host {GROUP}:{words[2]}\r\n.\r\n".encode())
                else:
                    conn.sendall(b"500 what?\r\n")


def control(dump, cid):
    return [c for c in dump["controls"] if c["id"] == cid][0]


def subjects(dump):
    return [line.rsplit("\t", 1)[-1] for line in control(dump, ITEMS)["items"]]


class InterruptedScan(unittest.TestCase):
    def start(self, plans):
        server = ScriptedNews(plans)
        server.start()
        self.addCleanup(server.stop)
        maildir = known_maildir("nvscanfault")
        with open(maildir + "/NEWS.INI", "wb") as f:
            f.write(f"{GROUP} Y\r\n".encode())
        p = Norvane(maildir=maildir, env={"nntp-host": f"127.0.0.1:{server.port}"})
        p.__enter__()
        self.addCleanup(p.__exit__, None, None, None)
        p.start_up()
        return server, p

    def test_a_connection_dropped_mid_scan_and_reconnect(self):
        # The third batch breaks off after 20 of its lines.
        server, p = self.start(["drop 120"])
        p.request("activate", window="News", control=GROUPS, index=0)
        boxes = p.settle()
        self.assertEqual([(b["caption"], b["text"]) for b in boxes], [("Norvane Error", "580 Not connected")])
        # What came before the break is listed, and the window is still in use.
        d = p.dump("News")
        self.assertEqual(subjects(d), [f"subject {n}" for n in range(1, 121)])
        self.assertEqual(control(d, ITEMS)["selected"], [0])

        # Reconnect: the lists again with an empty item pane and viewer, on a new connection.
        p.command(RECONNECT, window="News")
        self.assertEqual(p.settle(), [])
        d = p.dump("News")
        self.assertEqual(d["status"], "200 fake news ready 2")
        self.assertEqual(control(d, ITEMS)["items"], [])
        self.assertFalse(control(d, VIEWER)["visible"])
        self.assertEqual(control(d, GROUPS)["selected"], [0])

        # The group scans whole now, the articles of the broken scan still unread, and reads.
        p.request("activate", window="News", control=GROUPS, index=0)
        self.assertEqual(p.settle(), [])
        d = p.dump("News")
        self.assertEqual(subjects(d), [f"subject {n}" for n in range(1, ARTICLES + 1)])
        self.assertEqual({line[0] for line in control(d, ITEMS)["items"]}, {" "})
        p.request("activate", window="News", control=ITEMS, index=0)
        self.assertEqual(p.settle(), [])
        self.assertEqual(control(p.dump("News"), VIEWER)["lines"][-1], "Body of article 1.")
        self.assertEqual(len(server.sessions), 2)
        self.assertIn("ARTICLE 1", server.sessions[1])
        self.assertIn("XHDR XREF 1", server.sessions[1])
        self.assertEqual(p.quit(), 0)

    def test_cancel_of_a_long_scan_leaves_a_usable_window(self):
        # The first batch stalls after 20 lines until the test lets it go on.
        server, p = self.start(["hold 20"])
        self.assertEqual(p.request("activate", window="News", control=GROUPS, index=0, busy=True)["state"], "busy")
        self.assertTrue(server.holding.wait(30), "the scan reached the server")
        busy = [w for w in p.windows() if w["kind"] == "busy"]
        self.assertEqual([w["title"] for w in busy], ["Scanning group"])
        cancel = control(p.dump("Scanning group"), 2)
        self.assertEqual((cancel["text"], cancel["enabled"]), ("Cancel", True))
        p.press("Cancel")
        server.release.set()
        self.assertEqual(p.settle(), [])
        self.assertNotIn("busy", [w["kind"] for w in p.windows()])

        # The scan stopped after the batch it was in; the rest stays for the next scan.
        d = p.dump("News")
        self.assertEqual(subjects(d), [f"subject {n}" for n in range(1, 51)])
        self.assertEqual(d["position"], "1 of 50")

        # The connection is in step: an article loads, and a rescan lists the rest.
        p.request("activate", window="News", control=ITEMS, index=0)
        self.assertEqual(p.settle(), [])
        self.assertEqual(control(p.dump("News"), VIEWER)["lines"][-1], "Body of article 1.")
        p.request("click", window="News", control=VIEW_LIST)
        p.request("activate", window="News", control=GROUPS, index=0)
        self.assertEqual(p.settle(), [])
        self.assertEqual(subjects(p.dump("News")), [f"subject {n}" for n in range(2, ARTICLES + 1)])
        self.assertEqual(len(server.sessions), 1)
        self.assertEqual(p.quit(), 0)


if __name__ == "__main__":
    unittest.main()
