"""The setup and network setup dialogs: a first run with no news server opens both before
connecting, OK stores the fields as typed and writes NEWS.PRM at once, a field the program cannot
use is refused with its message, protect mode keeps the menu from opening them, and an empty news
host gives one message that points to the dialog. The network stays down (no driver), so nothing
leaves the machine."""

import os
import tempfile
import unittest

from automation import Norvane

NO_DRIVER = {"NORVANE_PKTDRV": "tap:nvnosuchdev@0x61"}
NO_HOST_TEXT = "No news server is set up. Choose Setup... in the File menu and enter the News Host Name."


def fields(dump):
    return {c["id"]: c for c in dump["controls"]}


def settings_lines(maildir):
    with open(os.path.join(maildir, "NEWS.PRM"), "rb") as f:
        return f.read().split(b"\r\n")


class FirstRun(unittest.TestCase):
    def test_first_run_opens_both_dialogs_and_saves_what_was_typed(self):
        maildir = tempfile.mkdtemp(prefix="nvsetup")
        with Norvane(maildir=maildir, env=NO_DRIVER) as p:
            p.wait_state("modal")
            self.assertEqual(p.messagebox()["caption"], "Norvane")
            p.press("OK")
            p.wait_state("modal")
            setup = p.dump("modal")
            self.assertEqual((setup["title"], setup["class"]), ("Norvane Setup", "SETUP_DLG"))
            c = fields(setup)
            self.assertEqual(sorted(c), [1, 2] + list(range(101, 127)))
            self.assertEqual(c[114]["text"], "LOCAL")
            self.assertEqual((c[111]["kind"], c[111]["checked"]), ("checkbox", False))
            edits = [i for i in range(101, 127) if c[i]["kind"] == "edit"]
            self.assertEqual(edits, list(range(101, 111)) + [112, 113, 114, 124, 125, 126])
            self.assertFalse(any(c[i]["readonly"] for i in edits))
            # News, mail and POP each: plain, TLS, STARTTLS, plain chosen.
            for first in (115, 118, 121):
                self.assertEqual([(c[i]["kind"], c[i]["text"], c[i]["checked"]) for i in range(first, first + 3)],
                                 [("radio", "Plain", True), ("radio", "TLS", False), ("radio", "STARTTLS", False)])
            self.assertFalse(os.path.exists(os.path.join(maildir, "NEWS.PRM")))
            typed = {101: "News.Example.Org", 102: "mail.example.org:2525", 103: "jdoe",
                     104: "example.org", 105: "Jane Doe", 106: " Acme  Widgets ",
                     107: "my sig.txt", 108: "pop.example.org", 109: "jane", 110: "pop secret",
                     112: "reader", 113: "news secret", 114: "EST", 124: "jsmtp", 125: "smtp secret",
                     126: "/etc/lab-ca.pem"}
            for control, text in typed.items():
                p.request("set_text", window="modal", control=control, text=text)
            p.request("click", window="modal", control=111)
            for control in (117, 119, 122):
                p.request("click", window="modal", control=control)
            c = fields(p.dump("modal"))
            self.assertEqual([i for i in range(115, 124) if c[i]["checked"]], [117, 119, 122])
            p.press("Ok")

            p.wait_state("modal")
            net = p.dump("modal")
            self.assertEqual((net["title"], net["class"]), ("Network Configuration", "NET_PKT"))
            c = fields(net)
            self.assertEqual({i: c[i]["text"] for i in range(101, 111)},
                             {101: "bootp", 102: "0.0.0.0", 103: "0.0.0.0", 104: "0.0.0.0",
                              105: "0.0.0.0", 106: "", 107: "00", 108: "1500", 109: "4096",
                              110: "1460"})
            # The setup dialog's OK has written the file already.
            self.assertIn(b"nntp-host           = News.Example.Org", settings_lines(maildir))
            typed = {101: "10.0.2.15", 102: "255.255.255.0", 103: "10.0.2.2", 104: "10.0.2.3",
                     105: "no address", 106: "example.org", 107: "5", 108: "576", 109: "lots",
                     110: "1460"}
            for control, text in typed.items():
                p.request("set_text", window="modal", control=control, text=text)
            p.press("Ok")
            p.wait_state("modal")
            box = p.messagebox()
            self.assertEqual((box["caption"], box["text"], box["icon"]),
                             ("Net setup", "You may need to restart Norvane for the network setup "
                              "to take effect", "information"))
            p.press("OK")
            boxes = p.settle()
            self.assertEqual([b["text"] for b in boxes], ["No packet driver loaded"])
            state = p.settings()["settings"]

            lines = settings_lines(maildir)
            self.assertEqual(lines[-1], b"", "every line ends in CR LF")
            by_key = {l.split(b"=", 1)[0].strip(): l for l in lines if l}
            expected = {
                b"vector": b"vector              = 60",
                b"myip": b"myip                = 10.0.2.15",
                b"netmask": b"netmask             = 255.255.255.0",
                b"mygateway": b"mygateway           = 10.0.2.2",
                b"mtu": b"mtu                 = 576",
                b"mss": b"mss                 = 536",
                b"rwin": b"rwin                = 20",
                b"user": b"user                = jdoe",
                b"site": b"site                = example.org",
                b"fullname": b"fullname            = Jane Doe",
                b"nntp-host": b"nntp-host           = News.Example.Org",
                b"smtp-host": b"smtp-host           = mail.example.org:2525",
                b"time-host": b"time-host           = 0.0.0.0",
                b"dns-host": b"dns-host            = 10.0.2.3",
                b"domain": b"domain              = example.org",
                b"organization": b'organization        = " Acme  Widgets "',
                b"signame": b"signame             = my sig.txt",
                b"pop-host": b"pop-host            = pop.example.org",
                b"pop-username": b"pop-username        = jane",
                b"pop-readonly": b"pop-readonly        = 1",
                b"nntp-username": b"nntp-username       = reader",
                b"time-zone": b"time-zone           = EST",
                b"nntp-tls": b"nntp-tls            = starttls",
                b"smtp-tls": b"smtp-tls            = tls",
                b"pop-tls": b"pop-tls             = tls",
                b"smtp-username": b"smtp-username       = jsmtp",
                b"tls-ca-file": b"tls-ca-file         = /etc/lab-ca.pem",
            }
            self.assertEqual({k: by_key.get(k) for k in expected}, expected)
            self.assertTrue(by_key[b"smtp-password"].startswith(b'smtp-password       = "'))
            for key in (b"pop-password", b"nntp-password"):
                self.assertEqual(by_key[key], key.ljust(20) + b"= " + state[key.decode()].encode("latin-1"))
            text = b"\r\n".join(lines)
            self.assertNotIn(b"pop secret", text)
            self.assertNotIn(b"news secret", text)
            self.assertNotIn(b"smtp secret", text)
            self.assertEqual(p.quit(), 0)

        # Read back by the file reader at the next start, the host is lower-cased. No NEWS.INI
        # was written (nothing was subscribed), so this is still a first run.
        with Norvane(maildir=maildir, env=NO_DRIVER) as p:
            boxes = p.start_up()
            self.assertEqual(p.first_run_dialogs, ["Norvane Setup", "Network Configuration"])
            self.assertEqual([b["text"] for b in boxes[1:]], ["No packet driver loaded"])
            s = p.settings()["settings"]
            self.assertEqual((s["nntp-host"], s["organization"], s["signame"]),
                             ("news.example.org", '" Acme  Widgets "', "mysig.txt"))
            self.assertEqual(p.quit(), 0)

    def test_cancel_changes_nothing_and_an_empty_news_host_says_where_to_set_it(self):
        # The network is up (the embedded one) but there is no server to connect to.
        maildir = tempfile.mkdtemp(prefix="nvsetup")
        with Norvane(maildir=maildir) as p:
            boxes = p.start_up()
            self.assertEqual(p.first_run_dialogs, ["Norvane Setup", "Network Configuration"])
            self.assertEqual([(b["caption"], b["text"]) for b in boxes[1:]],
                             [("Norvane Error", NO_HOST_TEXT)])
            self.assertFalse(os.path.exists(os.path.join(maildir, "NEWS.PRM")))
            self.assertEqual(p.settings()["settings"]["nntp-host"], "")
            # Reconnect with no host: the same one message, nothing dialled.
            p.command(102, window="News")
            self.assertEqual([b["text"] for b in p.settle()], [NO_HOST_TEXT])
            self.assertEqual(p.quit(), 0)

    def test_a_first_run_shows_the_configured_news_host(self):
        # A host named by an option still gets the first-run dialogs, filled in with it; Cancel
        # keeps it.
        with Norvane(maildir=tempfile.mkdtemp(prefix="nvsetup"), env=NO_DRIVER,
                     args=["-nntp-host=news.invalid"]) as p:
            p.wait_state("modal")
            p.press("OK")
            p.wait_state("modal")
            setup = p.dump("modal")
            self.assertEqual(setup["title"], "Norvane Setup")
            self.assertEqual(fields(setup)[101]["text"], "news.invalid")
            p.press("Cancel")
            p.wait_state("modal")
            self.assertEqual(p.dump("modal")["title"], "Network Configuration")
            p.press("Cancel")
            p.settle()
            self.assertEqual(p.settings()["settings"]["nntp-host"], "news.invalid")
            self.assertEqual(p.quit(), 0)


class Checks(unittest.TestCase):
    """Fields the program could not use are refused: the message, then the focus back in the
    field, the dialog still open and nothing stored."""

    REFUSED = [
        (101, "Norvane Setup", 101, "news.example.org:0",
         "The port after the colon in News Host Name must be a number from 1 to 65535."),
        (101, "Norvane Setup", 102, "mail.example.org:smtp",
         "The port after the colon in Mail Host Name must be a number from 1 to 65535."),
        (101, "Norvane Setup", 108, "pop.example.org:65536",
         "The port after the colon in POP Host name must be a number from 1 to 65535."),
        (106, "Network Configuration", 101, "10.0.2",
         "The IP address must be bootp, rarp or four numbers from 0 to 255 with dots between "
         "them, such as 192.168.1.20."),
        (106, "Network Configuration", 101, "boot p",
         "The IP address must be bootp, rarp or four numbers from 0 to 255 with dots between "
         "them, such as 192.168.1.20."),
        (106, "Network Configuration", 101, "10.0.2.256",
         "The IP address must be bootp, rarp or four numbers from 0 to 255 with dots between "
         "them, such as 192.168.1.20."),
    ]

    def test_refused_fields(self):
        maildir = tempfile.mkdtemp(prefix="nvcheck")
        with open(os.path.join(maildir, "NEWS.PRM"), "wb") as f:
            f.write(b"nntp-host = news.invalid\r\n")
        with Norvane(maildir=maildir, env=NO_DRIVER) as p:
            p.start_up()
            before = p.settings()["settings"]
            for command, title, control, text, message in self.REFUSED:
                with self.subTest(control=control, text=text):
                    self.assertEqual(p.command(command)["state"], "modal")
                    self.assertEqual(p.dump("modal")["title"], title)
                    p.request("set_text", window="modal", control=control, text=text)
                    p.press("Ok")
                    p.wait_state("modal")
                    box = p.messagebox()
                    self.assertEqual((box["caption"], box["text"], box["icon"]),
                                     (title, message, "warning"))
                    p.press("OK")
                    p.wait_state("modal")
                    dialog = p.dump("modal")
                    self.assertEqual(dialog["title"], title)
                    self.assertTrue(fields(dialog)[control]["focused"])
                    p.press("Cancel")
                    p.wait_state("idle")
                    self.assertEqual(p.settings()["settings"], before)
            with open(os.path.join(maildir, "NEWS.PRM"), "rb") as f:
                self.assertEqual(f.read(), b"nntp-host = news.invalid\r\n")
            # A port that is fine and the words bootp and rarp in any case are taken.
            p.command(101)
            p.request("set_text", window="modal", control=101, text="news.example.org:1119")
            p.press("Ok")
            p.wait_state("idle")
            p.command(106)
            p.request("set_text", window="modal", control=101, text="RARP")
            p.press("Ok")
            p.wait_state("modal")
            p.press("OK")
            p.wait_state("idle")
            s = p.settings()["settings"]
            self.assertEqual((s["nntp-host"], s["myip"]), ("news.example.org:1119", "RARP"))
            self.assertEqual(p.quit(), 0)


class ProtectMode(unittest.TestCase):
    def test_protect_mode_refuses_the_commands_but_not_the_first_run(self):
        maildir = tempfile.mkdtemp(prefix="nvprotect")
        with Norvane(maildir=maildir, env=NO_DRIVER, args=["-protect"]) as p:
            p.start_up()
            self.assertEqual(p.first_run_dialogs, ["Norvane Setup", "Network Configuration"])
            self.assertTrue(p.settings()["state"]["protectMode"])
            for command in (101, 106):
                with self.subTest(command=command):
                    self.assertEqual(p.command(command)["state"], "done")
                    self.assertEqual(p.wait_idle(), "idle")
                    self.assertEqual([w["title"] for w in p.windows() if w["kind"] == "dialog"], [])
            self.assertFalse(os.path.exists(os.path.join(maildir, "NEWS.PRM")))
            self.assertEqual(p.quit(), 0)


if __name__ == "__main__":
    unittest.main()
