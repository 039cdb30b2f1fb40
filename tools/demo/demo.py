#!/usr/bin/env python3
"""Sample content and settings of the demo servers, generated (no copied corpora).

    demo.py articles          an rnews batch on stdout: threads, cross-posts and a
                              uuencoded picture in two parts, in the groups of GROUPS
    demo.py welcome HOST PORT send the welcome mail to the demo account by SMTP
    demo.py settings HOST NNTP SMTP POP3
                              the NEWS.PRM of the demo mail directory on stdout
    demo.py server-given PROGRAM_DIR [ARG...]
                              exit 0 when the program, started from PROGRAM_DIR
                              with ARGs in this environment, would find a news server
"""
import binascii
import datetime
import os
import random
import smtplib
import struct
import sys
import zlib
from email.message import EmailMessage

DOMAIN = "lab.test"
ACCOUNT, PASSWORD = "testuser", "testpass"
GROUPS = {
    "demo.announce": "News about this demo.",
    "demo.talk": "Anything goes.",
    "demo.programming": "Code, tools and the people who write them.",
    "demo.binaries": "Encoded files.",
}
PEOPLE = ["Ada Quill <ada@lab.test>", "Bram Osterly <bram@lab.test>", "Cora Finch <cora@lab.test>",
          "Dario Venn <dario@lab.test>", "Elsa Marrow <elsa@lab.test>", "Farid Loom <farid@lab.test>",
          "Greta Holm <greta@lab.test>", "Hugo Brack <hugo@lab.test>", "Ines Calder <ines@lab.test>"]
TOPICS = {
    "demo.talk": ["Favourite keyboard layouts", "Best coffee for late nights", "Is the weather ever right",
                  "Books worth a second read", "Trains versus planes", "Old computers in the attic",
                  "Learning a second language", "Music while working", "The perfect desk",
                  "Winter hobbies", "Cats or dogs", "Board games for two"],
    "demo.programming": ["Tabs or spaces, again", "Why is my loop slow", "Reading other people's code",
                         "A tiny regex engine", "Testing without mocks", "Undefined behaviour stories",
                         "Build times and how to cut them", "Naming things", "Pointer puzzles",
                         "Error messages that help", "The joy of small tools", "Parsing dates is hard"],
}
WORDS = ("the a of and to in is it that for on with as this was but be at by not are from or have "
         "an they which one you had all there their has been if more when will would who so no "
         "time news server thread reply group line post read think really quite simple small "
         "question answer idea code test window mail message good better best first last").split()


def sentence(rng):
    words = [rng.choice(WORDS) for _ in range(rng.randint(6, 14))]
    return " ".join(words).capitalize() + rng.choice(".!?.")


def paragraph(rng, lines):
    text, out = " ".join(sentence(rng) for _ in range(lines * 2)), []
    while text:
        cut = text.rfind(" ", 0, 70) if len(text) > 70 else len(text)
        out.append(text[:cut])
        text = text[cut + 1:]
    return out


def date_text(when):
    return when.strftime("%a, %d %b %Y %H:%M:%S +0000")


class Batch:
    def __init__(self):
        self.out = []
        self.count = 0

    def add(self, groups, sender, subject, when, body, references=()):
        self.count += 1
        mid = "<demo.%d@%s>" % (self.count, DOMAIN)
        head = ["Path: demo.%s!not-for-mail" % DOMAIN, "From: " + sender, "Newsgroups: " + ",".join(groups),
                "Subject: " + subject, "Date: " + date_text(when), "Message-ID: " + mid]
        if references:
            head.append("References: " + " ".join(references))
        head.append("Lines: %d" % len(body))
        data = ("\n".join(head + [""] + body) + "\n").encode("latin-1")
        self.out.append(b"#! rnews %d\n" % len(data) + data)
        return mid


def quoted(rng, sender, body):
    name = sender.split(" <")[0]
    return ["%s wrote:" % name] + ["> " + l for l in body[:3]] + [""] + paragraph(rng, rng.randint(1, 3))


def picture():
    """A small PNG (a colour gradient), made here so no file is copied."""
    w, h = 96, 64
    rows = b"".join(b"\0" + bytes(v for x in range(w) for v in (x * 255 // w, y * 255 // h, 128))
                    for y in range(h))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows, 1)) + chunk(b"IEND", b""))


def uuencoded(name, data):
    lines = ["begin 644 " + name]
    lines += [binascii.b2a_uu(data[i:i + 45]).decode("ascii").rstrip("\n") for i in range(0, len(data), 45)]
    return lines + ["`", "end"]


def articles():
    rng = random.Random(1994)
    now = datetime.datetime.now(datetime.timezone.utc).replace(microsecond=0)
    batch = Batch()
    start = now - datetime.timedelta(days=30)
    batch.add(["demo.announce"], "Demo Servers <news@lab.test>", "Welcome to the demo news server",
              start, ["This server runs on your own machine for the demo.",
                      "Its groups hold generated articles: threads in demo.talk and",
                      "demo.programming (some posted to both), and a picture in two",
                      "uuencoded parts in demo.binaries.", "", "Post freely: nothing leaves this machine."])
    for n in range(1, 6):
        batch.add(["demo.announce"], "Demo Servers <news@lab.test>", "Demo notes, part %d" % n,
                  start + datetime.timedelta(days=n), paragraph(rng, 3))
    for group, topics in TOPICS.items():
        other = "demo.talk" if group == "demo.programming" else "demo.programming"
        for topic in topics * 2:
            when = start + datetime.timedelta(minutes=rng.randint(0, 60 * 24 * 28))
            groups = [group, other] if rng.random() < 0.2 else [group]
            sender = rng.choice(PEOPLE)
            body = paragraph(rng, rng.randint(2, 6))
            root = batch.add(groups, sender, topic, when, body)
            thread = [(root, sender, body, [root])]
            for _ in range(rng.randint(2, 12)):
                parent_id, parent_from, parent_body, refs = rng.choice(thread)
                when += datetime.timedelta(minutes=rng.randint(5, 600))
                sender = rng.choice(PEOPLE)
                body = quoted(rng, parent_from, parent_body)
                mid = batch.add(groups, sender, "Re: " + topic, min(when, now), body, refs)
                thread.append((mid, sender, body, refs + [mid]))
    lines = uuencoded("gradient.png", picture())
    half = len(lines) // 2
    when = now - datetime.timedelta(days=2)
    for part, chunk in ((1, lines[:half]), (2, lines[half:])):
        batch.add(["demo.binaries"], "Cora Finch <cora@lab.test>", "gradient.png (%d/2)" % part,
                  when + datetime.timedelta(minutes=part), chunk)
    sys.stdout.buffer.write(b"".join(batch.out))


def welcome(host, port):
    msg = EmailMessage()
    msg["From"] = "Demo Servers <postmaster@%s>" % DOMAIN
    msg["To"] = "%s@%s" % (ACCOUNT, DOMAIN)
    msg["Subject"] = "Welcome to the Norvane demo"
    msg["Date"] = date_text(datetime.datetime.now(datetime.timezone.utc))
    msg.set_content("Hello,\n\nthis mail came to you through the demo's own mail servers: sent by SMTP,\n"
                    "delivered into your demo mailbox and fetched by POP3. Replies and new mail to\n"
                    "%s@%s stay on this machine.\n\nHave fun.\n" % (ACCOUNT, DOMAIN))
    with smtplib.SMTP(host, int(port), timeout=10) as s:
        s.send_message(msg)


def scrambled(text):
    """The stored form of a password in NEWS.PRM."""
    state, out = 0x5EED2A57, []
    for ch in text:
        state ^= (state << 13) & 0xFFFFFFFF
        state ^= state >> 17
        state ^= (state << 5) & 0xFFFFFFFF
        out.append(chr(((ord(ch) + state % 96 + 64) % 96) + 32))
    return "".join(out)


def settings(host, nntp, smtp, pop3):
    lines = [("nntp-host", "%s:%s" % (host, nntp)), ("smtp-host", "%s:%s" % (host, smtp)),
             ("pop-host", "%s:%s" % (host, pop3)), ("pop-username", ACCOUNT),
             ("pop-password", '"%s"' % scrambled(PASSWORD)), ("user", ACCOUNT), ("site", DOMAIN),
             ("fullname", "Demo User"), ("organization", "Norvane demo")]
    sys.stdout.write("".join("%-20s= %s\r\n" % kv for kv in lines))


def setting_line(line):
    """(key, value) of a settings line, read as the program reads it."""
    if "=" in line:
        key, value = line.split("=", 1)
        key = "".join(key.split()).lower()
    else:
        words = line.lstrip(" ").split(" ", 1)
        key, value = words[0], words[1] if len(words) > 1 else ""
    value = value.lstrip(" \t")
    if len(value) >= 2 and value[0] == value[-1] == '"':
        value = value[1:-1]
    return key, value


def server_given(program_dir, *args):
    """Follows the program's sources of nntp-host: the settings file of its mail
    directory, then the lower-case environment strings, then the arguments."""
    env = [(k, v) for k, v in os.environ.items() if k == k.lower()]
    options = [setting_line(a[1:]) for a in args if a.startswith("-")]
    maildir = next((v for k, v in options if k == "maildir"), None) or dict(env).get("maildir")
    if maildir:
        maildir = "".join(maildir.split())
    elif os.access(program_dir, os.W_OK):
        maildir = program_dir
    else:
        data = os.environ.get("XDG_DATA_HOME", "")
        maildir = os.path.join(data if data.startswith("/") else
                               os.path.join(os.environ.get("HOME", "/"), ".local/share"), "norvane")
    lines = []
    try:
        with open(os.path.join(maildir, "NEWS.PRM"), encoding="latin-1") as f:
            lines = [setting_line(l.rstrip("\r\n")) for l in f]
    except OSError:
        pass
    host = ""
    for key, value in lines + [setting_line("%s=%s" % kv) for kv in env]:
        if key == "nntp-host":
            host = "".join(value.split())
    bare = False
    for a in args:
        if a.startswith("-"):
            key, value = setting_line(a[1:])
            if key == "nntp-host":
                host = "".join(value.split())
        elif not bare:
            host, bare = a, True
    sys.exit(0 if host else 1)


if __name__ == "__main__":
    cmd, args = (sys.argv[1], sys.argv[2:]) if len(sys.argv) > 1 else ("", [])
    if cmd == "server-given" and args:
        server_given(*args)
    commands = {"articles": (articles, 0), "welcome": (welcome, 2), "settings": (settings, 4)}
    if cmd not in commands or len(args) != commands[cmd][1]:
        sys.exit(__doc__)
    commands[cmd][0](*args)
