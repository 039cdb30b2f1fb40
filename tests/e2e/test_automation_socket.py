"""The automation socket: created with mode 0600, one client at a time, a stale socket replaced,
and a path that is something else refused without touching it."""

import os
import socket
import stat
import subprocess
import tempfile
import time
import unittest

from automation import Norvane, program_path


class AutomationSocket(unittest.TestCase):
    def test_mode_and_one_client_at_a_time(self):
        with Norvane(maildir=tempfile.mkdtemp(prefix="nvsock")) as p:
            self.assertEqual(stat.S_IMODE(os.stat(p.socket_path).st_mode), 0o600)
            self.assertTrue(stat.S_ISSOCK(os.stat(p.socket_path).st_mode))
            second = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            second.settimeout(20)
            second.connect(p.socket_path)
            # The program closes the second connection without answering it (it may be closed
            # before the request is even written).
            try:
                second.sendall(b'{"op":"hello"}\n')
                self.assertEqual(second.recv(100), b"")
            except (ConnectionResetError, BrokenPipeError):
                pass
            second.close()
            self.assertEqual(p.request("hello")["pid"], p.proc.pid)
            p.start_up()
            self.assertEqual(p.quit(), 0)
            # Its socket goes with it.
            self.assertFalse(os.path.exists(p.socket_path))

    def run_program(self, path):
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "QT_QPA_PLATFORM": "offscreen",
               "NORVANE_AUTOMATION": path, "maildir": tempfile.mkdtemp(prefix="nvsock")}
        return subprocess.run([program_path()], env=env, capture_output=True, timeout=60)

    def test_path_that_is_not_a_socket_is_refused(self):
        d = tempfile.mkdtemp(prefix="nvsock")
        path = os.path.join(d, "channel")
        with open(path, "w") as f:
            f.write("keep me")
        result = self.run_program(path)
        self.assertNotEqual(result.returncode, 0)
        self.assertIn(b"not a socket", result.stderr)
        with open(path) as f:
            self.assertEqual(f.read(), "keep me")

    def test_stale_socket_is_replaced(self):
        d = tempfile.mkdtemp(prefix="nvsock")
        path = os.path.join(d, "stale")
        s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        s.bind(path)
        s.close()  # nobody listens: a stale socket
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "QT_QPA_PLATFORM": "offscreen",
               "NORVANE_AUTOMATION": path, "maildir": d}
        proc = subprocess.Popen([program_path()], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            c = None
            for _ in range(400):
                try:
                    c = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
                    c.connect(path)
                    break
                except OSError:
                    c.close()
                    c = None
                    if proc.poll() is not None:
                        break
                    time.sleep(0.05)
            self.assertIsNotNone(c, "the program did not take over the stale socket")
            c.settimeout(20)
            c.sendall(b'{"op":"hello"}\n')
            self.assertIn(b'"ok":true', c.recv(1000))
            c.close()
        finally:
            proc.kill()
            proc.wait()


if __name__ == "__main__":
    unittest.main()
