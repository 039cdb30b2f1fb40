"""The lab's real news server for the end-to-end tests: whether it answers, and the scripts of
tests/servers run on the instance that NORVANE_SERVERS_STATE names."""

import os
import socket
import subprocess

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


def read(path):
    with open(path, "rb") as f:
        return f.read()
