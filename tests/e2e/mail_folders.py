"""Mail folders for the tests of the list windows: folder files written into a mail directory,
and the mail window brought to the front as a user would (its entry in the Window menu)."""

import os
import re

WHEN = b"Mon Jan  1 10:00:00 2024"


def write_folder(maildir, filename, title, messages):
    """messages: (sender, subject, body lines) in file order."""
    with open(os.path.join(maildir, filename), "wb") as f:
        f.write(b"/title " + title.encode() + b"\n")
        for sender, subject, body in messages:
            f.write(b"From " + sender.encode() + b" " + WHEN + b"\n")
            f.write(b"From: " + sender.encode() + b"\nSubject: " + subject.encode() + b"\n\n")
            for line in body:
                f.write(line.encode() + b"\n")


def show_mail_window(p):
    """Activates the mail window through the Window menu and gives its dump."""
    entry = [i for i in p.request("menu")["items"] if i["id"] >= 0xFF00 and i["text"].endswith(" Mail")]
    assert entry, "the Window menu lists no mail window"
    p.command(entry[0]["id"])
    assert p.wait_idle() == "idle"
    return p.dump("Mail")


def control(dump, cid):
    return [c for c in dump["controls"] if c["id"] == cid][0]


def item_has_subject(line, subject):
    """An item pane line (status, sender, subject, date in columns) shows that subject."""
    return re.search(r"(^|\s)" + re.escape(subject) + r"(\s|$)", line) is not None


def message(sender, subject, status, body, day, extra=()):
    """One message of a folder file, as bytes; `day` orders them by date (a later day first).
    `extra`: more header lines, after the Date."""
    head = f"From {sender.split()[-1].strip('<>')} Mon Jan {day:2d} 10:00:00 2024\n".encode()
    head += f"From: {sender}\nSubject: {subject}\nDate: Mon, {day} Jan 2024 10:00:00 +0000\n".encode()
    head += b"".join(line.encode() + b"\n" for line in extra)
    if status is not None:
        head += ("X-status: " + status).ljust(11).encode() + b"\n"
    return head + b"\n" + b"".join(line.encode() + b"\n" for line in body)


def folder_bytes(title, messages, eol=b"\n"):
    return b"/title " + title.encode() + eol + b"".join(messages)


def rewritten(title, messages):
    """A folder file the program wrote whole (a compress, a new folder): its title line ends in
    CR LF."""
    return folder_bytes(title, messages, b"\r\n")


def marked(msg, letter):
    """The message with its status letter changed in place."""
    at = msg.index(b"X-status: ") + len(b"X-status: ")
    return msg[:at] + letter.encode() + msg[at + 1:]
