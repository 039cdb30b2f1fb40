"""Client of the automation channel: starts build/norvane with a socket and drives it.

    with Norvane(maildir=d, env={"nntp-host": "news"}, args=["-debug=t"]) as p:
        p.wait_idle()
        p.request("command", id=104)
        code = p.quit()
"""

import json
import os
import shutil
import socket
import subprocess
import tempfile
import time


def known_maildir(prefix):
    """A fresh mail directory of someone who has run the program before: an empty NEWS.INI in it,
    so the start opens none of the dialogs of a first run (setup, network setup, Subscribe)."""
    d = tempfile.mkdtemp(prefix=prefix)
    open(os.path.join(d, "NEWS.INI"), "wb").close()
    return d


class ChannelError(Exception):
    """An answer with ok false."""

    def __init__(self, op, answer):
        super().__init__(f"{op}: {answer.get('error')}")
        self.answer = answer


def program_path():
    path = os.environ.get("NORVANE_PROGRAM")
    if path:
        return path
    build = os.environ.get("NORVANE_BUILD_DIR") or os.path.join(
        os.path.dirname(__file__), "..", "..", "build")
    return os.path.join(build, "norvane")


class Norvane:
    """One running program. `env` adds environment strings; `clean_env` starts from an
    environment with only what Qt needs, so lower-case variables of the caller never leak in.
    `user` runs the program as that uid/gid (setpriv)."""

    def __init__(self, maildir, args=(), env=None, user=None, clean_env=True, start_timeout=30):
        self.sockdir = tempfile.mkdtemp(prefix="nvauto")
        os.chmod(self.sockdir, 0o777)
        self.socket_path = os.path.join(self.sockdir, "channel")
        base = {} if clean_env else dict(os.environ)
        for k in ("PATH", "LANG", "LC_ALL"):
            if k in os.environ:
                base[k] = os.environ[k]
        base.setdefault("PATH", "/usr/bin:/bin")
        base["QT_QPA_PLATFORM"] = os.environ.get("QT_QPA_PLATFORM", "offscreen")
        base["NORVANE_AUTOMATION"] = self.socket_path
        runtime = os.path.join(self.sockdir, "runtime")
        os.mkdir(runtime, 0o700)
        if user is not None:
            os.chown(runtime, user, user)
        base["HOME"] = self.sockdir
        base["XDG_RUNTIME_DIR"] = runtime
        base["maildir"] = maildir
        base.update(env or {})
        cmd = [program_path(), *args]
        if user is not None:
            cmd = ["setpriv", f"--reuid={user}", f"--regid={user}", "--clear-groups", *cmd]
        # Output goes to a file: a pipe nobody reads would stop a chatty program.
        self.output_path = os.path.join(self.sockdir, "output")
        with open(self.output_path, "wb") as out:
            self.proc = subprocess.Popen(cmd, env=base, stdout=out, stderr=subprocess.STDOUT)
        self.sock = None
        self.buffer = b""
        deadline = time.monotonic() + start_timeout
        while True:
            if self.proc.poll() is not None:
                raise RuntimeError(f"norvane exited with {self.proc.returncode}: {self.output()}")
            try:
                s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
                s.connect(self.socket_path)
                self.sock = s
                break
            except OSError:
                s.close()
                if time.monotonic() > deadline:
                    self.kill()
                    raise RuntimeError("the automation socket did not appear")
                time.sleep(0.05)
        self.sock.settimeout(60)
        self.hello = self.request("hello")

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.kill()
        return False

    def raw(self, op, **fields):
        """Sends one request and gives the whole answer, ok or not."""
        msg = dict(op=op, **fields)
        self.sock.sendall(json.dumps(msg).encode() + b"\n")
        while b"\n" not in self.buffer:
            chunk = self.sock.recv(65536)
            if not chunk:
                raise ConnectionError(f"{op}: the program closed the channel")
            self.buffer += chunk
        line, self.buffer = self.buffer.split(b"\n", 1)
        return json.loads(line)

    def request(self, op, **fields):
        answer = self.raw(op, **fields)
        if not answer.get("ok"):
            raise ChannelError(op, answer)
        return answer

    def wait_idle(self, timeout_ms=20000):
        return self.request("wait_idle", timeout_ms=timeout_ms)["state"]

    def wait_state(self, state, timeout_ms=20000):
        got = self.wait_idle(timeout_ms)
        if got != state:
            raise AssertionError(f"expected the program {state}, it is {got}")

    def messagebox(self):
        return self.request("messagebox")

    def press(self, button):
        return self.request("press", button=button)

    def windows(self):
        return self.request("windows")["windows"]

    def dump(self, window="active"):
        return self.request("dump", window=window)

    def command(self, id, **fields):
        return self.request("command", id=id, **fields)

    def settings(self):
        return self.request("settings")

    # The dialogs of a first run, in their order, and the button that closes each unchanged.
    FIRST_RUN_DIALOGS = {"Norvane Setup": "Cancel", "Network Configuration": "Cancel",
                         "Subscribe to News Groups": "OK"}

    def start_up(self, timeout_ms=20000, stop_at=None):
        """Answers the boxes of the start until the program is idle: first the about box, then
        the error boxes of a network or news server that is not there ("Norvane Error"). The
        dialogs of a first run (the two setup dialogs, and once connected the Subscribe dialog)
        are closed without changes; their titles are kept in `first_run_dialogs`. With `stop_at`
        the start ends when the dialog of that title is open, and leaves it open. Gives the
        boxes, about box first."""
        boxes = []
        self.first_run_dialogs = []
        while True:
            state = self.wait_idle(timeout_ms)
            if state == "idle":
                if not boxes:
                    raise AssertionError("the start showed no about box")
                if stop_at:
                    raise AssertionError(f"the start ended without the dialog {stop_at}")
                return boxes
            if state != "modal":
                raise AssertionError(f"the start did not settle: {state}")
            box = self.raw("messagebox")
            if not box.get("ok"):
                title = self.dump("modal")["title"]
                if boxes and title == stop_at:
                    return boxes
                if boxes and title in self.FIRST_RUN_DIALOGS and title not in self.first_run_dialogs:
                    self.first_run_dialogs.append(title)
                    self.press(self.FIRST_RUN_DIALOGS[title])
                    continue
                raise AssertionError(f"unexpected dialog during the start: {title}")
            expected = "Norvane" if not boxes else "Norvane Error"
            if box["caption"] != expected:
                raise AssertionError(f"unexpected box during the start: {box}")
            boxes.append(box)
            self.press("OK")

    def settle(self, timeout_ms=20000):
        """Answers error boxes ("Norvane Error", e.g. of a news server that is not there) until
        the program is idle; gives them."""
        boxes = []
        while True:
            state = self.wait_idle(timeout_ms)
            if state == "idle":
                return boxes
            box = self.messagebox() if state == "modal" else None
            if not box or box["caption"] != "Norvane Error":
                raise AssertionError(f"the program did not settle: {state} {box}")
            boxes.append(box)
            self.press("OK")

    def quit(self, timeout=30):
        self.request("quit")
        return self.wait_exit(timeout)

    def wait_exit(self, timeout=30):
        try:
            self.proc.wait(timeout)
        finally:
            self.close_socket()
        return self.proc.returncode

    def close_socket(self):
        if self.sock:
            self.sock.close()
            self.sock = None

    def output(self):
        """What the program wrote to its standard output and error."""
        try:
            with open(self.output_path, "rb") as f:
                return f.read().decode(errors="replace")
        except OSError:
            return ""

    def kill(self):
        self.close_socket()
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        shutil.rmtree(self.sockdir, ignore_errors=True)
