#!/usr/bin/python3
"""Runs the command lines of a README as a user would type them, from a
copy of the examples folder, through the built launcher.

usage: readme_commands.py <vaxo> <source root> <README, relative to the root>

The caller runs this inside scripts/private-network with
scripts/with-imitation, so three simulated modules J1, J2, J3 of family Arm
answer on 192.0.2.2, the address the READMEs give, and nothing reaches the
machine's network.

Two kinds of README are read:
- a line of an indented block that starts with "vaxo " is a command: it
  must exit 0 (a trailing "# comment" is not part of it);
- in a transcript ("    $ vaxo ..." followed by the lines it prints) the
  printed lines must be what the command prints on its standard output and
  error together, each line as a terminal leaves it after carriage returns.
  Times that differ from run to run (the progress bar's clock, "in 13ms")
  are compared by shape only. "$ cat FILE" and "$ head -n N FILE" show a
  file that the commands before wrote, and are compared the same way.
`vaxo imitation` and `vaxo internal poll` run until stopped: their first
lines are checked, as many as the README shows (one for a plain command
line), then they are stopped with SIGINT, as Ctrl-C stops them, and must
end within 30 seconds.

Exits 0 when every line did what the README says, else prints what did not
and exits 1.
"""

import os
import re
import select
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import time

VAXO, ROOT, README = sys.argv[1], sys.argv[2], sys.argv[3]
FAILURES = []
ANSI = re.compile(r"\x1b\[[0-9;]*[A-Za-z]")
# Clock readings that no run repeats.
VARYING = [
    (re.compile(r"\[\d\d:\d\d/(\d\d:\d\d|--:--)\]"), "[mm:ss/mm:ss]"),
    (re.compile(r" in \d+ms$"), " in Nms"),
]
RUNS_UNTIL_STOPPED = (["imitation"], ["internal", "poll"])


def screen_lines(text):
    """The lines as a terminal shows them: each carriage return starts the
    line over, colours are dropped, trailing blanks too."""
    lines = []
    for line in ANSI.sub("", text).split("\n"):
        lines.append(line.split("\r")[-1].rstrip())
    while lines and lines[-1] == "":
        lines.pop()
    return lines


def shape(line):
    for pattern, replacement in VARYING:
        line = pattern.sub(replacement, line)
    return line


def commands_and_transcripts(text):
    """(command, expected lines or None) in README order."""
    found = []
    current = None
    for raw in text.split("\n"):
        if not raw.startswith("    "):
            current = None
            continue
        line = raw[4:].rstrip()
        if line.startswith("$ vaxo ") or line.startswith("$ cat ") or line.startswith("$ head "):
            current = (line[2:], [])
            found.append(current)
        elif line.startswith("vaxo "):
            current = None
            found.append((line, None))
        elif current is not None:
            current[1].append(line)
    return found


def argv_of(command):
    words = shlex.split(command, comments=True)
    return [VAXO] + words[1:]


def runs_until_stopped(argv):
    return any(argv[1:1 + len(words)] == words for words in RUNS_UNTIL_STOPPED)


def read_first_lines(process, count, deadline):
    """The first count lines the process prints."""
    printed = b""
    while printed.count(b"\n") < count and time.monotonic() < deadline:
        ready, _, _ = select.select([process.stdout], [], [], max(0.0, deadline - time.monotonic()))
        if not ready:
            continue
        chunk = os.read(process.stdout.fileno(), 65536)
        if not chunk:
            break
        printed += chunk
    return screen_lines(printed.decode("utf-8", "replace"))


def run_until_stopped(command, argv, expected, work):
    count = len(expected) if expected else 1
    process = subprocess.Popen(argv, cwd=work, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    try:
        lines = read_first_lines(process, count, time.monotonic() + 60)
        if process.poll() is not None:
            FAILURES.append(f"{command}: ended by itself with exit {process.returncode} before it was stopped")
        process.send_signal(signal.SIGINT)
        try:
            process.wait(timeout=30)
        except subprocess.TimeoutExpired:
            FAILURES.append(f"{command}: still running 30 s after SIGINT")
            process.kill()
            process.wait()
    finally:
        process.stdout.close()
    if expected:
        compare(command, expected, lines[:count])
    elif not lines:
        FAILURES.append(f"{command}: printed nothing")


def compare(command, expected, actual):
    if [shape(line) for line in expected] != [shape(line) for line in actual]:
        FAILURES.append(f"{command}: printed\n" + "\n".join("    " + line for line in actual) +
                        "\n  where the README shows\n" + "\n".join("    " + line for line in expected))


def show_file(command, expected, work):
    """`cat FILE` or `head -n N FILE` of a file the commands before made."""
    words = shlex.split(command)
    path = os.path.join(work, words[-1])
    if not os.path.isfile(path):
        FAILURES.append(f"{command}: there is no {words[-1]}")
        return
    with open(path, encoding="utf-8", errors="replace") as f:
        lines = screen_lines(f.read())
    if words[0] == "head":
        lines = lines[:int(words[2])]
    compare(command, expected, lines)


def run(command, expected, work):
    if not command.startswith("vaxo "):
        show_file(command, expected, work)
        return
    argv = argv_of(command)
    if runs_until_stopped(argv):
        run_until_stopped(command, argv, expected, work)
        return
    try:
        result = subprocess.run(argv, cwd=work, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=180)
    except subprocess.TimeoutExpired:
        FAILURES.append(f"{command}: did not end within 180 s")
        return
    printed = result.stdout.decode("utf-8", "replace")
    if result.returncode != 0:
        FAILURES.append(f"{command}: exit {result.returncode}\n{printed}")
    if expected is not None:
        compare(command, expected, screen_lines(printed))


def main():
    with open(os.path.join(ROOT, README), encoding="utf-8") as f:
        found = commands_and_transcripts(f.read())
    if not found:
        print(f"{README}: no command line found")
        return 1
    with tempfile.TemporaryDirectory() as scratch:
        work = os.path.join(scratch, "examples")
        shutil.copytree(os.path.join(ROOT, "examples"), work)
        config = os.path.join(scratch, "config")
        os.mkdir(config)
        # The simulator keeps its sender id in the per-user store: this
        # run's own, so no user's is read or written.
        os.environ["XDG_CONFIG_HOME"] = config
        # The log header shows its date in local time.
        os.environ["TZ"] = "UTC"
        for command, expected in found:
            run(command, expected, work)
    for failure in FAILURES:
        print(failure)
    print(f"{len(found)} command lines of {README}, {len(FAILURES)} not as it says")
    return 1 if FAILURES else 0


if __name__ == "__main__":
    sys.exit(main())
