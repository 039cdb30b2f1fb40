"""Screenshots of the frame with an open menu, of the about box, of the two setup dialogs of a
first run, of the help viewer and of both compose windows, through the channel.

    python3 tests/e2e/screenshots.py DIRECTORY
"""

import os
import sys
import tempfile

from automation import Norvane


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
        for command, title, name in ((502, "Mail Article", "compose-mail"), (504, "Post Article", "compose-post")):
            p.command(command, window="News")
            p.request("set_text", window=title, control=102, text="Lunch on Friday")
            p.request("type", window=title, control=204,
                      text="A line typed long enough to be wrapped by the editor at eighty columns, "
                           "with the rest of the paragraph after it.\n\n\tand an indented line")
            p.request("screenshot", window=title, path=os.path.join(out, f"{name}.png"))
            p.request("close", window=title)
            p.press("Yes")
        print("\n".join(sorted(os.path.join(out, f) for f in os.listdir(out) if f.endswith(".png"))))
        return p.quit()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else "screenshots"))
