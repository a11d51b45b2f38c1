"""Interrupting a writing command while its unfinished file exists.

The command's temporary files carry the tool's tag "vaxo~"; the helper
starts the command, waits until such a name appears in the folder, stops
the process there (SIGSTOP), sends the signal while the file is certainly
in being, and lets it go on. A command that finished before it was caught
is started again, up to a number of attempts.
"""

import os
import signal
import subprocess

TAG = "vaxo~"


def tagged(folder):
    return sorted(n for n in os.listdir(folder) if TAG in n)


def interrupt_while_writing(argv, sig, folder, cwd=None, ignore=False, attempts=20, timeout=120):
    """Returns (caught, returncode, stderr) of the last attempt. With ignore,
    the command starts with sig ignored, as a script's background job does."""
    def preexec():
        if ignore:
            signal.signal(sig, signal.SIG_IGN)
    caught, p, err = False, None, b""
    for _ in range(attempts):
        p = subprocess.Popen(argv, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, preexec_fn=preexec)
        while p.poll() is None and not tagged(folder):
            pass
        if p.poll() is None:
            os.kill(p.pid, signal.SIGSTOP)
            if tagged(folder):
                caught = True
                os.kill(p.pid, sig)
            os.kill(p.pid, signal.SIGCONT)
        _, err = p.communicate(timeout=timeout)
        if caught:
            break
    return caught, p.returncode, err.decode()
