"""When tools/run picks the demo: only when the program would find no news server in any of its
sources (settings file of its mail directory, lower-case environment strings, options, a first
bare word), with later sources overriding earlier ones."""

import os
import subprocess
import tempfile
import unittest

SOURCE = os.environ.get("NORVANE_SOURCE_DIR") or os.path.join(os.path.dirname(__file__), "..", "..")
DEMO = os.path.join(SOURCE, "tools", "demo", "demo.py")


def server_given(program_dir, args, env, home):
    base = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": home, **env}
    return subprocess.run(["python3", DEMO, "server-given", program_dir, *args], env=base).returncode == 0


class DemoChoice(unittest.TestCase):
    def test_sources_of_the_news_server(self):
        home = tempfile.mkdtemp(prefix="nvchoice")
        program_dir = tempfile.mkdtemp(prefix="nvprog")     # writable: the default mail directory
        other = tempfile.mkdtemp(prefix="nvmail")
        with open(os.path.join(program_dir, "NEWS.PRM"), "w") as f:
            f.write("organization = x\r\n")
        with open(os.path.join(other, "NEWS.PRM"), "w") as f:
            f.write("NNTP-Host = news.example\r\n")
        xdg = os.path.join(home, ".local", "share", "norvane")
        os.makedirs(xdg)
        with open(os.path.join(xdg, "NEWS.PRM"), "w") as f:
            f.write("nntp-host news.xdg\r\n")
        readonly = os.path.join(home, "gone")              # not writable: the XDG directory instead
        cases = [
            ("nothing anywhere", program_dir, [], {}, False),
            ("option", program_dir, ["-nntp-host=news"], {}, True),
            ("option with blanks and capitals", program_dir, ["-NNTP-Host = news"], {}, True),
            ("first bare word", program_dir, ["-nobatch", "news"], {}, True),
            ("lower-case environment string", program_dir, [], {"nntp-host": "news"}, True),
            ("upper-case variable is no setting", program_dir, [], {"NNTP-HOST": "news"}, False),
            ("file of the mail directory named by maildir", program_dir, [], {"maildir": other}, True),
            ("file of the mail directory named by an option", program_dir, [f"-maildir={other}"], {}, True),
            ("file given, then emptied by an option", program_dir, [f"-maildir={other}", "-nntp-host="], {}, False),
            ("empty option, then a bare word", program_dir, ["-nntp-host=", "news"], {}, True),
            ("unwritable program directory: the XDG one", readonly, [], {}, True),
            ("other option only", program_dir, ["-debug=t"], {}, False),
        ]
        for name, pdir, args, env, given in cases:
            with self.subTest(name):
                self.assertEqual(server_given(pdir + "/", args, env, home), given)


if __name__ == "__main__":
    unittest.main()
