"""Screenshots of the frame with an open menu, of the about box, of the two setup dialogs of a
first run, of the help viewer, of both compose windows, of the mail window's panes and viewer on
a few sample folders, of its dialogs (Insert folder, Select Mail Folder, the POP password) and of
a reply opened from it, through the channel; inside the test lab (its news server on
127.0.0.1:119) also of the Subscribe dialog of a first run and, with NORVANE_SERVERS_STATE, of
the news window with a group open, an article shown and the Group menu.

    python3 tests/e2e/screenshots.py DIRECTORY
"""

import os
import sys
import tempfile

from automation import Norvane
from news_servers import STATE, inject, inn_reachable, servers
from mail_folders import folder_bytes, message, show_mail_window, write_folder


def list_window(out):
    """The panes with a folder open and its first message in the viewer, part of it selected."""
    d = tempfile.mkdtemp(prefix="nvshot")
    # As fetched mail is stored: each with its status line, so the letters column shows.
    with open(os.path.join(d, "IN.MFL"), "wb") as f:
        f.write(folder_bytes("Inbox", [
            message("Ann Example <ann@example.org>", "Meeting on Friday", "A",
                    ["Hello,", "", "the meeting moves to Friday,\t10:00.", "", "Ann"], 8,
                    ["Message-ID: <meeting@example.org>"]),
            message("bob@example.org", "Re: Meeting on Friday", "N",
                    ["> the meeting moves to Friday", "", "Fine with me."], 9),
            message("Cy Longname-Smith <cy.longname-smith@somewhere.example.org>",
                    "A subject long enough to be cut at the edge of its column in the pane", "R", ["Hi."], 10),
        ]))
    write_folder(d, "OUT.MFL", "Outgoing Mail", [])
    write_folder(d, "NEWS.MFL", "News: comp.lang.c", [("cy", "Pointers", ["char *p;"])])
    with Norvane(maildir=d) as p:
        p.start_up()
        show_mail_window(p)
        p.request("activate", window="Mail", control=201, index=0)
        p.wait_idle()
        p.request("screenshot", window="Mail", path=os.path.join(out, "panes.png"))
        p.request("activate", window="Mail", control=202, index=0)
        p.wait_idle()
        n = len([c for c in p.dump("Mail")["controls"] if c["id"] == 203][0]["lines"])
        p.request("drag", window="Mail", control=203, **{"from": [n - 3, 4], "to": [n - 5, 2]})
        p.request("screenshot", window="Mail", path=os.path.join(out, "viewer.png"))
        p.request("click", window="Mail", control=207)
        p.request("screenshot", window="Mail", path=os.path.join(out, "viewer-fixed.png"))
        mail_dialogs(p, out)
        return p.quit()


def mail_dialogs(p, out):
    """The mail window's dialogs, each closed unchanged, and a reply from its viewer."""
    for command, name, control, value in [(304, "insert-folder", 100, "Projects"),
                                           (513, "select-folder", 101, 1),
                                           (105, "pop-password", 100, "secret")]:
        p.command(command, window="Mail")
        p.wait_state("modal")
        if control == 101:
            p.request("select", window="modal", control=control, index=value)
        else:
            p.request("set_text", window="modal", control=control, text=value)
        p.request("screenshot", window="modal", path=os.path.join(out, f"mail-{name}.png"))
        p.press("Cancel")
        p.wait_idle()
    p.command(501, window="Mail")
    p.wait_idle()
    p.request("screenshot", window="Mail article", path=os.path.join(out, "mail-reply.png"))
    p.request("close", window="Mail article")
    p.press("Yes")
    p.wait_idle()


def news_window(out):
    """A group of a few articles open in the news window, one read, its article in the viewer, and
    the Group menu over the lists."""
    group = f"shots.news.{os.getpid()}"
    servers("newgroup", group)
    when = "Mon, 1 Jan 2024 10:00:00 +0000"
    inject([
        (group, "Ann Example <ann@example.org>", "Meeting on Friday", when,
         ["Hello,", "", "the meeting moves to Friday,\t10:00.", "", "Ann"]),
        (group, "Bob <bob@example.org>", "Re: Meeting on Friday", when, ["> the meeting moves", "", "Fine."]),
        (group, "Carol Longname-Withmore <carol@example.org>", "A subject long enough to run past the "
         "right edge of the item pane of a window of the default size", when, ["Text."]),
        (group, "dave@example.org", "Pointers", when, ["char *p;"]),
    ])
    d = tempfile.mkdtemp(prefix="nvshot")
    with open(os.path.join(d, "NEWS.INI"), "wb") as f:
        f.write(f"{group} Y\r\nmisc.test Y\r\n".encode())
    with Norvane(maildir=d, env={"nntp-host": "127.0.0.1"}) as p:
        p.start_up()
        p.request("activate", window="News", control=201, index=1)
        p.wait_idle()
        p.request("activate", window="News", control=202, index=0)
        p.wait_idle()
        p.request("screenshot", window="News", path=os.path.join(out, "news-article.png"))
        p.request("click", window="News", control=206)
        p.request("select", window="News", control=202, index=2)
        p.wait_idle()
        p.request("screenshot", window="News", path=os.path.join(out, "news-group.png"))
        p.request("key", window="frame", key="Alt+G")
        p.request("screenshot", window="frame", path=os.path.join(out, "news-menu-group.png"))
        p.request("key", window="frame", key="Escape")
        p.request("key", window="frame", key="Escape")
        return p.quit()


def main(out):
    os.makedirs(out, exist_ok=True)
    with Norvane(maildir=tempfile.mkdtemp(prefix="nvshot")) as p:
        p.wait_state("modal")
        p.request("screenshot", window="modal", path=os.path.join(out, "about.png"))
        p.press("OK")
        for name in ("setup", "network-setup"):  # a first run with no news server
            p.wait_state("modal")
            p.request("screenshot", window="modal", path=os.path.join(out, f"{name}.png"))
            p.press("Cancel")
        while p.wait_idle() == "modal":  # a network that is not there
            p.press("OK")
        p.request("screenshot", window="frame", path=os.path.join(out, "frame.png"))
        for letter, name in (("F", "file"), ("A", "article"), ("G", "group"), ("E", "edit")):
            p.request("key", window="frame", key="Alt+" + letter)
            p.request("screenshot", window="frame", path=os.path.join(out, f"menu-{name}.png"))
            p.request("key", window="frame", key="Escape")
            p.request("key", window="frame", key="Escape")
        p.request("key", window="News", key="F1")
        p.request("screenshot", window="Norvane Help", path=os.path.join(out, "help.png"))
        p.command(902)
        p.request("screenshot", window="Norvane Help", path=os.path.join(out, "help-keyboard.png"))
        list_window(out)
        code = p.quit()
    # Post needs a current group: a mail directory that subscribes one (no server is asked).
    d = tempfile.mkdtemp(prefix="nvshot")
    with open(os.path.join(d, "NEWS.INI"), "wb") as f:
        f.write(b"misc.test Y\r\n")
    with Norvane(maildir=d) as p:
        p.start_up()
        for command, title, name in ((502, "Mail Article", "compose-mail"), (504, "Post Article", "compose-post")):
            p.command(command, window="News")
            p.request("set_text", window=title, control=102, text="Lunch on Friday")
            p.request("type", window=title, control=204,
                      text="A line typed long enough to be wrapped by the editor at eighty columns, "
                           "with the rest of the paragraph after it.\n\n\tand an indented line")
            p.request("screenshot", window=title, path=os.path.join(out, f"{name}.png"))
            p.request("close", window=title)
            p.press("Yes")
        code = code or p.quit()
    if inn_reachable():
        with Norvane(maildir=tempfile.mkdtemp(prefix="nvshot"), env={"nntp-host": "127.0.0.1"}) as p:
            p.start_up(stop_at="Subscribe to News Groups")
            p.request("select", window="modal", control=101, text="misc")
            p.request("select", window="modal", control=104, text="misc.test")
            p.request("screenshot", window="modal", path=os.path.join(out, "subscribe.png"))
            p.press("OK")
            p.wait_state("idle")
            p.request("screenshot", window="frame", path=os.path.join(out, "subscribed.png"))
            second = p.quit()
            code = code or second
        if STATE:
            code = code or news_window(out)
    print("\n".join(sorted(os.path.join(out, f) for f in os.listdir(out) if f.endswith(".png"))))
    return code


if __name__ == "__main__":
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else "screenshots"))
