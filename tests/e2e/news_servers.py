"""The lab's real servers for the end-to-end tests: whether the news server answers, the scripts
of tests/servers run on the instance that NORVANE_SERVERS_STATE names, articles fed to INN2, and an
article or a mail read back from INN2 and Dovecot as a plain client reads them."""

import os
import poplib
import socket
import subprocess
import time

SOURCE = os.environ.get("NORVANE_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))
STATE = os.environ.get("NORVANE_SERVERS_STATE")


def inn_reachable(port=119):
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=2) as s:
            return s.recv(200).startswith(b"200")
    except OSError:
        return False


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


def nntp_article(group, subject):
    """The lines of the article with that subject in the group, header and body, or None."""
    with socket.create_connection(("127.0.0.1", 119), timeout=10) as s:
        f = s.makefile("rb")
        f.readline()

        def command(line):
            s.sendall(line.encode() + b"\r\n")
            return f.readline().decode("latin-1")

        def text():
            lines = []
            while (line := f.readline().rstrip(b"\r\n")) != b".":
                lines.append(line[1:] if line.startswith(b"..") else line)
            return lines

        reply = command("GROUP " + group).split()
        if reply[0] != "211" or reply[1] == "0":
            return None
        for number in range(int(reply[2]), int(reply[3]) + 1):
            if command(f"ARTICLE {number}").startswith("220"):
                lines = text()
                if b"Subject: " + subject.encode() in lines:
                    return lines
    return None


def pop_message(subject, user="testuser3", password="testpass3"):
    """The lines of the account's message with that subject, left on the server; or None."""
    pop = poplib.POP3("127.0.0.1", 110, timeout=10)
    try:
        pop.user(user)
        pop.pass_(password)
        for i in range(len(pop.list()[1]), 0, -1):
            lines = pop.retr(i)[1]
            if b"Subject: " + subject.encode() in lines:
                return lines
    finally:
        pop.quit()
    return None


def body_of(lines):
    return lines[lines.index(b"") + 1:]
