"""Opening a folder of 100 000 messages in the mail window through the automation channel, until
the item pane lists them and the program is idle again, beside the store's scan of the same
folder alone (bench_mailwin_scan) in the same run, the two taking turns round by round. The
median of ROUNDS rounds of each; every side reads the folder once before it is timed, so both run
from the page cache."""

import os
import shutil
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
from automation import Norvane  # noqa: E402
from mail_folders import control, show_mail_window  # noqa: E402

MESSAGES = int(os.environ.get("MESSAGES", "100000"))
ROUNDS = int(os.environ.get("ROUNDS", "11"))
TITLE = "Big folder"


def generate(path):
    words = "the folder message store scan mail window list pane item".split()
    with open(path, "wb") as f:
        f.write(f"/title {TITLE}\r\n".encode())
        chunk = []
        for i in range(MESSAGES):
            day, hour, minute = 1 + i // 1440, i // 60 % 24, i % 60
            body = "".join(" ".join(words[(i + k + j) % len(words)] for j in range(10)) + "\r\n" for k in range(8))
            chunk.append(f"From user{i % 977}@example.org Mon Jan {day % 28 + 1:2d} {hour:02d}:{minute:02d}:00 1994\r\n"
                         f"From: User {i % 977} <user{i % 977}@example.org>\r\n"
                         f"Subject: message {i} about the {words[i % len(words)]}\r\n"
                         f"Date: Mon, {day % 28 + 1} Jan 1994 {hour:02d}:{minute:02d}:00 +0000\r\n"
                         f"X-status: N\r\n\r\n{body}")
            if len(chunk) == 1000:
                f.write("".join(chunk).encode())
                chunk = []
        f.write("".join(chunk).encode())


def median(v):
    return sorted(v)[len(v) // 2]


class ScanAlone:
    """The store's scan of the folder in a process of its own that stays warm between rounds."""

    def __init__(self, work):
        scan = os.path.join(ROOT, "build", "bench", "bench_mailwin_scan")
        self.proc = subprocess.Popen([scan, work, TITLE, "-"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     text=True)

    def __call__(self):
        self.proc.stdin.write("scan\n")
        self.proc.stdin.flush()
        ms, listed = self.proc.stdout.readline().split()
        if int(listed) != MESSAGES:
            raise SystemExit(f"mailwin: the scan listed {listed} of {MESSAGES}")
        return float(ms)

    def close(self):
        self.proc.stdin.close()
        self.proc.wait()


def rounds(work):
    """Each round opens the folder in the window, then times the scan alone: the two sides take
    turns, so a machine that is busier for a while slows both."""
    ours, peer = [], []
    scan_alone = ScanAlone(work)
    with Norvane(maildir=work + "/") as p:
        p.start_up()
        d = show_mail_window(p)
        index = control(d, 201)["items"].index(TITLE)
        for r in range(ROUNDS + 1):
            # Another folder first, so that each round opens the big one afresh.
            p.request("select", window="Mail", control=201, index=1 - index if index < 2 else 0)
            p.wait_idle()
            t = time.monotonic()
            p.request("activate", window="Mail", control=201, index=index)
            state = p.wait_idle(600000)
            elapsed = (time.monotonic() - t) * 1000
            if state != "idle":
                raise SystemExit(f"mailwin: the window did not come back idle ({state})")
            listed = len(control(p.dump("Mail"), 202)["items"])
            if listed != MESSAGES:
                raise SystemExit(f"mailwin: the item pane lists {listed} of {MESSAGES}")
            # The program quiet again after the dump, so that it takes nothing from the scan.
            p.wait_idle()
            scan = scan_alone()
            if r:
                ours.append(elapsed)
                peer.append(scan)
        p.quit()
    scan_alone.close()
    return median(ours), median(peer)


def main():
    # Both sides on one CPU (CPU=N picks it): the CPUs of a shared machine differ in speed for a
    # while, and a side that happened to land on a faster one would skew the ratio.
    cpu = int(os.environ.get("CPU", min(os.sched_getaffinity(0))))
    os.sched_setaffinity(0, {cpu})
    work = tempfile.mkdtemp(prefix="nvbench-mailwin")
    try:
        folder = os.path.join(work, "BIG.MFL")
        generate(folder)
        size = os.path.getsize(folder)
        ours, peer = rounds(work)
        print(f"folder of {MESSAGES} messages, {size / 1e6:.1f} MB; {ROUNDS} rounds, medians; on CPU {cpu}")
        print(f"mail window open through the channel: {ours:.1f} ms; store scan alone: {peer:.1f} ms")
        print(f"mailwin: ours {ours:.1f} ms, store scan {peer:.1f} ms, ratio {ours / peer:.3f}")
    finally:
        shutil.rmtree(work, True)


if __name__ == "__main__":
    main()
