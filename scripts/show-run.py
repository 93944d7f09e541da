#!/usr/bin/env python3
"""Runs a launcher under Wine through the test driver and prints what the
user saw: its windows, message boxes, standard error and exit code."""
import subprocess
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "tests" / "e2e"))
from quarn_harness import run, winpath  # noqa: E402


def main():
    args = sys.argv[1:]
    env = {}
    while args and args[0] == "--env":
        name, _, value = args[1].partition("=")
        env[name] = value
        args = args[2:]
    # Each argument reaches the program as given, quoted by the rules of
    # the Windows C runtime.
    command_line = subprocess.list2cmdline([winpath(args[0])] + args[1:])
    result = run(args[0], command_line=command_line, env=env, timeout_ms=60000)
    for window in result.windows:
        if window.kind == "progress":
            message = window.control(1003)
            print("progress dialog: title %r, text %r" % (window.title, message["text"] if message else ""))
        elif window.kind == "messagebox":
            print("message box %r: %r" % (window.title, window.text()))
        else:
            print("window %r (%s)" % (window.title, window.cls))
    if result.stdout:
        print("standard output:\n" + result.stdout.decode("cp1252", "replace"))
    if result.stderr:
        print("standard error:\n" + result.stderr.decode("utf-8", "replace"))
    print("exit code: %d" % result.exit_code)


if __name__ == "__main__":
    main()
