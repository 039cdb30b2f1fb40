"""The whole program on the lab's TAP: the kernel's echo requests are answered by the stack that
the program's own message loop drives (the driver's wake-up and the idle action), while the
program sits idle. Runs inside the lab namespace (NORVANE_LAB)."""

import os
import subprocess
import sys
import tempfile
import unittest

from automation import Norvane

STACK_IP = "192.168.77.2"


class ProgramOnTheTap(unittest.TestCase):
    def test_idle_program_answers_ping(self):
        with Norvane(maildir=tempfile.mkdtemp(prefix="nvping"),
                     env={"NORVANE_PKTDRV": "tap:nvtap0@0x61", "myip": STACK_IP, "netmask": "255.255.255.0"}) as p:
            p.start_up()
            self.assertTrue(p.settings()["state"]["networkUp"])
            ping = subprocess.run(["ping", "-n", "-c", "5", "-i", "0.2", "-W", "5", STACK_IP],
                                  capture_output=True, text=True, timeout=60)
            self.assertIn("5 received", ping.stdout, ping.stdout + ping.stderr)
            # Still idle and usable afterwards; shut-down releases the device.
            self.assertEqual(p.wait_idle(), "idle")
            self.assertEqual(p.quit(), 0)


if __name__ == "__main__":
    if not os.environ.get("NORVANE_LAB"):
        print("NORVANE_LAB not set: run inside a lab namespace (skipped)")
        sys.exit(77)
    unittest.main()
