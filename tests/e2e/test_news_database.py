"""The group database across runs of the program against the lab's INN2: read state made in one run
is in NEWS.INI for the next, which keeps it (NEWS.INI bytes)."""

import os
import tempfile
import unittest

from automation import Norvane
from news_servers import STATE, inn_reachable, read, servers

CATCH_UP_ALL, ZAP_ALL = 409, 301


def run_once(maildir, command, text, caption, button):
    """One run of the program: the command from the news window, its question answered."""
    with Norvane(maildir=maildir, env={"nntp-host": "127.0.0.1"}) as p:
        p.start_up()
        p.command(command, window="News")
        p.wait_state("modal")
        box = p.messagebox()
        assert (box["text"], box["caption"]) == (text, caption), box
        p.press(button)
        p.wait_state("idle")
        assert p.quit() == 0


class NewsDatabase(unittest.TestCase):
    def setUp(self):
        if not inn_reachable() or not STATE:
            self.skipTest("needs the lab's INN2 on 127.0.0.1:119 and NORVANE_SERVERS_STATE")
        self.maildir = tempfile.mkdtemp(prefix="nvnewsdb")

    def test_read_state_of_one_run_is_there_in_the_next(self):
        tag = f"nvtest.e2e.{os.getpid()}"
        g, h = tag + ".g", tag + ".h"
        servers("newgroup", g, h)
        servers("post-articles", 3, g)
        servers("post-articles", 2, h)
        ini = os.path.join(self.maildir, "NEWS.INI")
        with open(ini, "wb") as f:
            f.write(f"{g} Y\r\n{h} Y\r\n".encode())

        run_once(self.maildir, CATCH_UP_ALL, "Do you really wish to Catch up all groups.", "Catch up All", "OK")
        self.assertEqual(read(ini), f"{g} Y 3\r\n{h} Y 2\r\n".encode())

        # The second run changes only the subscriptions: the read state it saves is the first run's.
        servers("post-articles", 1, g)
        run_once(self.maildir, ZAP_ALL, "Do you really want to zap (delete) all news groups?", "Zap Groups", "Yes")
        self.assertEqual(read(ini), f"{g} N 3\r\n{h} N 2\r\n".encode())


if __name__ == "__main__":
    unittest.main()
