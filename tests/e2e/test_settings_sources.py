"""Settings from NEWS.PRM, the environment and the command line, as `settings` reports them,
and the bytes "Sa&ve settings" and shut-down write back."""

import os
import stat
import tempfile
import unittest

from automation import Norvane


def line(key, value):
    return key.ljust(20) + "= " + value


# The keys in the order the writer emits them, with the values this test's sources give.
WRITTEN = [
    ("vector", "61"),
    ("myip", "bootp"),
    ("netmask", "255.255.255.0"),
    ("mygateway", "0.0.0.0"),
    ("mtu", "576"),
    ("mss", "536"),
    ("rwin", "4096"),
    ("user", ""),
    ("site", "env.site"),
    ("fullname", "File Name"),
    ("nntp-host", "Plain.Server"),
    ("smtp-host", "cmd.host"),
    ("time-host", "0.0.0.0"),
    ("dns-host", "0.0.0.0"),
    ("domain", ""),
    ("organization", "From the file  "),
    ("signame", "mysig"),
    ("options", "0"),
    ("title-format", "2"),
    ("viewer-font", "system,-12,0,0,0,0,0,0,0,0,0,0,0,0"),
    ("viewer-colour", "0"),
    ("win-posn", "0 1 -1 -1 -1 -1 10 20 810 620"),
    ("pop-host", ""),
    ("pop-username", ""),
    ("pop-password", '""'),
    ("pop-readonly", "0"),
    ("nntp-username", ""),
    ("nntp-password", '""'),
    ("extract-dir", ""),
    ("insert-path", "*.txt"),
    ("attach-path", "*.*"),
    ("save-filename", ""),
    ("save-path", "*.*"),
    ("time-zone", "LOCAL"),
    ("last-forward", ""),
]

FILE_LINES = [
    "; my settings",
    "nntp-host = file.example",
    "organization =   From the file  ",
    "mtu = 576",
    "",
    "site = file.site",
    'fullname = "File Name"',
    "vector = 0x61",
    "netmask = 255.255.255.0",
    "win-posn = 0 1 -1 -1 -1 -1 10 20 810 620",
    "nntp-host = second.example",
]


def expected_file():
    """The file after a save: each key replaces its last line (the one reading takes), the first
    nntp-host line and the lines of no key stay, keys the file did not have follow in writer
    order."""
    values = dict(WRITTEN)
    keys = [l.split("=", 1)[0].replace(" ", "").lower() if "=" in l else None for l in FILE_LINES]
    last = {k: i for i, k in enumerate(keys) if k in values}
    out = [line(k, values[k]) if last.get(k) == i else l for i, (k, l) in enumerate(zip(keys, FILE_LINES))]
    out += [line(k, v) for k, v in WRITTEN if k not in last]
    return ("\r\n".join(out) + "\r\n").encode()


class SettingsSources(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="nvset")
        self.maildir = self.dir + "/"
        with open(os.path.join(self.dir, "NEWS.PRM"), "w", newline="") as f:
            f.write("\r\n".join(FILE_LINES) + "\r\n")
        with open(os.path.join(self.dir, "NEWS.INI"), "w") as f:
            f.write("")

    def start(self):
        return Norvane(
            maildir=self.dir,  # the program adds the trailing '/'
            env={"site": "env.site", "signame": "my sig", "SITE": "upper.ignored", "USER": "root",
                 "Fullname": "mixed.ignored"},
            args=["-smtp-host= Cmd.Host", "-title-format=2", "-protect", "Plain.Server", "Later.Ignored"])

    def test_values_and_state(self):
        with self.start() as p:
            box = p.start_up()[0]
            self.assertEqual(box["caption"], "Norvane")
            got = p.settings()
            values, state = got["settings"], got["state"]
            for key, value in WRITTEN:
                self.assertEqual(values.get(key), value, key)
            self.assertEqual(set(values), {k for k, _ in WRITTEN})
            self.assertTrue(state["protectMode"])
            self.assertFalse(state["netWareMode"])
            self.assertFalse(state["fullHeaders"] or state["wordWrap"] or state["rot13"])
            self.assertEqual(state["mailDirectory"], self.maildir)
            self.assertEqual(state["settingsPath"], self.maildir + "NEWS.PRM")
            self.assertEqual(state["groupFilePath"], self.maildir + "NEWS.INI")
            self.assertEqual(state["groupSavePath"], self.maildir + "NEWS.INI")
            program_dir = os.path.dirname(os.path.realpath(p.proc.args[0])) + "/"
            self.assertEqual(state["programDirectory"], program_dir)
            self.assertEqual(p.quit(), 0)

    def test_save_command_writes_the_file(self):
        path = os.path.join(self.dir, "NEWS.PRM")
        with self.start() as p:
            p.start_up()
            self.assertEqual(p.command(104)["state"], "done")
            with open(path, "rb") as f:
                self.assertEqual(f.read(), expected_file())
            # It holds the scrambled passwords: only the user reads it.
            self.assertEqual(stat.S_IMODE(os.stat(path).st_mode), 0o600)
            self.assertFalse(os.path.exists(os.path.join(self.dir, "NEWS.$$$")))
            # Shut-down saves once more; with the file gone every key is written in writer order.
            os.unlink(path)
            self.assertEqual(p.quit(), 0)
            with open(path, "rb") as f:
                self.assertEqual(f.read(), ("".join(line(k, v) + "\r\n" for k, v in WRITTEN)).encode())


if __name__ == "__main__":
    unittest.main()
