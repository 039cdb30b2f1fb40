"""The demo of tools/run: with --demo and a fresh home it starts its own real servers, fills them,
and the program greets the demo news server; the user's own settings file is never written, and
the servers stop when the program ends. Needs root (the servers do); skips otherwise."""

import os
import socket
import subprocess
import sys
import tempfile
import unittest

from automation import Norvane

SOURCE = os.environ.get("NORVANE_SOURCE_DIR") or os.path.join(os.path.dirname(__file__), "..", "..")
DEMO_PORTS = {"news": 11119, "news with login": 11120, "POP3": 11110, "SMTP": 11025}


def greeting(port):
    """The first line the server on 127.0.0.1:port sends, or None when nothing listens."""
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=5) as s:
            return s.makefile("rb").readline().decode("latin-1").rstrip("\r\n")
    except OSError:
        return None


def descendants(pid):
    try:
        with open(f"/proc/{pid}/task/{pid}/children") as f:
            kids = [int(k) for k in f.read().split()]
    except OSError:
        return []
    return kids + [d for k in kids for d in descendants(k)]


class Demo(unittest.TestCase):
    def setUp(self):
        busy = [name for name, port in DEMO_PORTS.items() if greeting(port) is not None]
        if busy:
            self.skipTest(f"the demo's ports are taken ({', '.join(busy)}): is a demo running already?")

    def test_demo_greets_and_stops_with_the_program(self):
        user_maildir = tempfile.mkdtemp(prefix="nvdemo-user")
        user_settings = os.path.join(user_maildir, "NEWS.PRM")
        self.assertFalse(os.path.exists(user_settings))
        os.environ["NORVANE_PROGRAM"] = os.path.join(SOURCE, "tools", "run")
        p = Norvane(maildir=user_maildir, args=["--demo"], start_timeout=300)
        state = os.path.join(p.sockdir, ".local", "state", "norvane")
        try:
            boxes = p.start_up(timeout_ms=60000, stop_at="Subscribe to News Groups")
            self.assertEqual([b["caption"] for b in boxes], ["Norvane"], boxes)
            # A first run shows the setup dialogs (filled in with the demo server; Cancel keeps it),
            # and once connected the demo server's groups to subscribe to (its list replaced the
            # greeting on the status line).
            self.assertEqual(p.first_run_dialogs, ["Norvane Setup", "Network Configuration"])
            p.request("select", window="modal", control=101, text="demo")
            self.assertEqual(next(c["items"] for c in p.dump("modal")["controls"] if c["id"] == 104),
                             ["demo.announce", "demo.binaries", "demo.programming", "demo.talk"])
            p.press("OK")
            self.assertEqual(p.wait_idle(), "idle")
            s = p.settings()
            self.assertEqual(s["settings"]["nntp-host"], "127.0.0.1:11119")
            self.assertEqual(s["state"]["settingsPath"], os.path.join(state, "demo", "NEWS.PRM"))
            self.assertEqual(p.quit(timeout=120), 0, p.output())
            self.assertEqual({name: greeting(port) for name, port in DEMO_PORTS.items()},
                             dict.fromkeys(DEMO_PORTS), "the demo servers still answer")
            self.assertTrue(os.path.exists(os.path.join(state, "demo", "NEWS.PRM")))
            self.assertFalse(os.path.exists(user_settings), "the user's own settings file was written")
        finally:
            leftovers = descendants(p.proc.pid)
            p.kill()
            for pid in leftovers:
                try:
                    os.kill(pid, 9)
                except OSError:
                    pass
            subprocess.run([os.path.join(SOURCE, "tests", "servers", "stop"),
                            os.path.join(state, "demo-servers"), "--remove"], capture_output=True)


if __name__ == "__main__":
    if os.geteuid() != 0:
        print("skipped: the demo servers need root")
        sys.exit(77)
    unittest.main()
