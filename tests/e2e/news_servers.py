"""The lab's real servers for the end-to-end tests: whether the news server answers, the scripts
of tests/servers run on the instance that NORVANE_SERVERS_STATE names, articles fed to INN2, and a
delivered mail read from the mailbox files that Dovecot serves."""

import os
import socket
import subprocess
import time

SOURCE = os.environ.get("NORVANE_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))
STATE = os.environ.get("NORVANE_SERVERS_STATE")


def greets(port, code):
    """Whether a server on the loopback port greets with that reply code (bytes)."""
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=2) as s:
            return s.recv(200).startswith(code)
    except OSError:
        return False


def inn_reachable(port=119):
    return greets(port, b"200")


def servers(script, *args):
    subprocess.run([os.path.join(SOURCE, "tests", "servers", script), STATE, *map(str, args)],
                   check=True, stdout=subprocess.DEVNULL)


def inject(articles):
    """Articles given as (newsgroups, from, subject, date, body lines[, more header lines]), fed to
    INN2 in one batch; gives their Message-IDs."""
    batch, run, ids = b"", time.time_ns(), []
    for i, (groups, sender, subject, date, body, *more) in enumerate(articles):
        ids.append(f"<nvwin.{os.getpid()}.{run}.{i}@lab.test>")
        art = (f"Path: e2e.lab.test!not-for-mail\nFrom: {sender}\nNewsgroups: {groups}\n"
               f"Subject: {subject}\nDate: {date}\nMessage-ID: {ids[-1]}\n" + "".join(more) +
               f"Lines: {len(body)}\n\n" + "".join(line + "\n" for line in body)).encode()
        batch += b"#! rnews %d\n" % len(art) + art
    subprocess.run([os.path.join(SOURCE, "tests", "servers", "inject"), STATE], check=True,
                   stdout=subprocess.DEVNULL, input=batch)
    return ids


def read(path):
    with open(path, "rb") as f:
        return f.read()


def delivered_mail(user, subject):
    """The lines of the user's delivered message with that subject, as the Maildir that Dovecot
    serves holds it, or None. Read from the files: a POP3 session of this test would lock the
    mailbox against another test reading it at the same time."""
    box = os.path.join(STATE, "data", "mail", user, "Maildir")
    for part in ("new", "cur"):
        for name in sorted(os.listdir(os.path.join(box, part))):
            with open(os.path.join(box, part, name), "rb") as f:
                lines = f.read().split(b"\n")
            lines = [line[:-1] if line.endswith(b"\r") else line for line in lines]
            if b"Subject: " + subject.encode() in lines[:lines.index(b"")]:
                return lines
    return None
