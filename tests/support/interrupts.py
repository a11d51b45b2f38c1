"""Interrupting a writing command while its unfinished file exists.

The command is started with one of its test seams set, so that it stops
itself (SIGSTOP) at a known point of its writing: VAXO_TEST_STOP_IN_WRITE
once its first bytes are in the output's temporary file, before the rest
(the writers of whole files: compile-mesh, from-urdf), or
VAXO_TEST_STOP_AT_TEMPORARY each time a temporary is registered for removal
(every writer). The signal is sent while it is stopped there and the command
let go on, so it always lands while the temporary is open and never after
the rename, however fast the writer is. The temporaries carry the tool's tag
"vaxo~".
"""

import os
import signal
import subprocess

TAG = "vaxo~"
IN_WRITE = "VAXO_TEST_STOP_IN_WRITE"
AT_TEMPORARY = "VAXO_TEST_STOP_AT_TEMPORARY"


def tagged(folder):
    return sorted(n for n in os.listdir(folder) if TAG in n)


def interrupt_while_writing(argv, sig, folder, cwd=None, ignore=False, seam=IN_WRITE):
    """Returns (caught, returncode, stderr): caught when the command stopped
    at the seam with a tagged file in folder, where sig was sent. With
    ignore, the command starts with sig ignored, as a script's background job
    does."""
    def preexec():
        if ignore:
            signal.signal(sig, signal.SIG_IGN)
    env = dict(os.environ)
    env[seam] = "1"
    p = subprocess.Popen(argv, cwd=cwd, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                         preexec_fn=preexec)
    caught = False
    _, status = os.waitpid(p.pid, os.WUNTRACED)
    if os.WIFSTOPPED(status):
        caught = tagged(folder) != []
        if caught:
            os.kill(p.pid, sig)
        # The seam may stop it again further on: it goes on to its end.
        while os.WIFSTOPPED(status):
            os.kill(p.pid, signal.SIGCONT)
            _, status = os.waitpid(p.pid, os.WUNTRACED)
    p.returncode = os.waitstatus_to_exitcode(status)
    err = p.stderr.read()
    p.stderr.close()
    return caught, p.returncode, err.decode(errors="replace")


def stopped_at_seam(argv, seam=AT_TEMPORARY, cwd=None):
    """Starts the command and returns it stopped at the seam (its returncode
    set instead when it ended without stopping there)."""
    env = dict(os.environ)
    env[seam] = "1"
    p = subprocess.Popen(argv, cwd=cwd, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status = os.waitpid(p.pid, os.WUNTRACED)
    if not os.WIFSTOPPED(status):
        p.returncode = os.waitstatus_to_exitcode(status)
    return p
