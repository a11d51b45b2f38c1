#!/usr/bin/python3
"""What reaches an output is the output alone, the name can't be swapped
under the writer, no moment of a run leaves a temporary behind, outputs
are compared by where they lead, and the temporaries serve under any
umask: each case through the launcher, with the writers and helpers of
output_places_e2e.py.

Usage: output_rules_e2e.py <vaxo> <no_flock.so> <examples> <scenario> <work folder>
A scenario prints what failed and exits 1, or exits 0.
"""

import fcntl
import os
import signal
import stat
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", "..", "..", "..", ".."))
sys.path.insert(0, HERE)
import output_places_e2e as places  # noqa: E402

from output_places_e2e import check, fresh_inputs, read, run, tagged  # noqa: E402

WRITER = {w.name: w for w in places.WRITERS}
# The writers that take a file after -o; the others are given a folder.
FILE_WRITERS = ("slice", "from-urdf")
STATUS = {"slice": "Copying header", "from-urdf": "Successfully converted", "csv": "Converting 1 file(s)...",
          "reorder": "Reordering 1 file(s)..."}


def shell(command, **kwargs):
    """The command run by bash, a pipeline's code its first failing part's."""
    p = subprocess.run(["/bin/bash", "-c", "set -o pipefail; " + command], capture_output=True, timeout=120, **kwargs)
    return p.returncode, p.stdout, p.stderr.decode(errors="replace")


def quoted(argv):
    return " ".join("'%s'" % a for a in argv)


def with_output(writer, inputs, output):
    """The writer's command line with its file output given as output."""
    return [output if a == writer.target(inputs) else a for a in writer.argv(inputs)]


# ------------------------------------------------------------ standard output

def scenario_stdout():
    """-o /dev/stdout into a file and into a pipe, -o /dev/fd/1 and a
    descriptor that is a second one of standard output: the bytes of -o FILE,
    the command's own lines on standard error; a plain file keeps them on
    standard output."""
    for name in FILE_WRITERS:
        writer = WRITER[name]
        expected = places.reference(writer)
        inputs = fresh_inputs("stdout-" + name)
        code, out, _ = run(writer.argv(inputs))
        check(code == 0 and STATUS[name] in out, "%s -o FILE: its lines left standard output: %r" % (name, out))
        for output, redirect in (("/dev/stdout", ""), ("/dev/fd/1", ""), ("/dev/fd/3", " 3>&1"),
                                 ("/proc/self/fd/1", "")):
            argv = quoted(with_output(writer, inputs, output))
            into = os.path.join(inputs, "into")
            code, _, err = shell("%s > '%s'%s" % (argv, into, redirect))
            check(code == 0 and read(into) == expected and STATUS[name] in err,
                  "%s -o %s > file: %d, %d bytes %r" % (name, output, code, len(read(into)), err))
            code, data, err = shell("%s%s | cat" % (argv, redirect))
            check(code == 0 and data == expected and STATUS[name] in err,
                  "%s -o %s | cat: %d, %d bytes %r" % (name, output, code, len(data), err))
        check(tagged(inputs) == [] and tagged(os.path.join(inputs, "out")) == [], "%s: left a temporary" % name)
    # The library's own lines (a mesh path rewritten) leave standard output too.
    inputs = fresh_inputs("stdout-rewrite")
    rewrite = ["-m", "(.*)", "-r", "x/$1"]
    argv = with_output(WRITER["from-urdf"], inputs, os.path.join(inputs, "file.kinml")) + rewrite
    code, out, _ = run(argv)
    expected = read(os.path.join(inputs, "file.kinml"))
    check(code == 0 and b"x/meshes" in expected and "=>" in out, "from-urdf -m -r -o FILE: %d %r" % (code, out))
    code, data, err = shell(quoted(with_output(WRITER["from-urdf"], inputs, "/dev/stdout") + rewrite) + " | cat")
    check(code == 0 and data == expected and "=>" in err,
          "from-urdf -m -r -o /dev/stdout | cat: %d, %d bytes %r" % (code, len(data), err))
    # The sliced log read back from the pipe is the whole log.
    inputs = fresh_inputs("stdout-reader")
    # The reader takes the header only; the rest is drained, or the slice would end by SIGPIPE.
    code, data, err = shell("%s | { '%s' log header -i /dev/stdin; cat > /dev/null; }" % (
        quoted(with_output(WRITER["slice"], inputs, "/dev/stdout")), places.VAXO))
    check(code == 0 and b"absStartTime" in data, "slice -o /dev/stdout | log header: %d %r" % (code, err))
    # A writer given a folder, whose output there is a link to standard output.
    for name in ("csv", "reorder"):
        writer = WRITER[name]
        expected = places.reference(writer)
        inputs = fresh_inputs("stdout-link-" + name)
        os.symlink("/dev/stdout", writer.target(inputs))
        code, data, err = shell(quoted(writer.argv(inputs)) + " | cat")
        check(code == 0 and data == expected and STATUS[name] in err,
              "%s into a link to /dev/stdout: %d, %d bytes %r" % (name, code, len(data), err))


# ------------------------------------------------------------------- swap

def wait_stopped(p):
    _, status = os.waitpid(p.pid, os.WUNTRACED)
    if not os.WIFSTOPPED(status):
        p.returncode = os.waitstatus_to_exitcode(status)
        return False
    return True


def scenario_swap():
    """A FIFO of another user in a sticky world-writable folder, swapped for a
    link to root's private FIFO (or for another FIFO) between the look at the
    name and the open: refused naming the output, the private FIFO never
    written."""
    for swap in ("link", "fifo"):
        inputs = fresh_inputs("swap-" + swap)
        shared = os.path.join(inputs, "shared")
        os.mkdir(shared)
        os.chmod(shared, 0o1777)
        private = os.path.join(inputs, "private")
        os.mkdir(private, 0o700)
        secret = os.path.join(private if swap == "link" else shared, "fifo")
        os.mkfifo(secret)
        # Open for reading without waiting, so that a wrong open never blocks.
        reader = os.open(secret, os.O_RDONLY | os.O_NONBLOCK)
        target = os.path.join(shared, "robot.kinml")
        os.mkfifo(target)
        root = os.geteuid() == 0
        if root:
            os.chown(target, 65534, 65534)
        argv = with_output(WRITER["from-urdf"], inputs, target)
        env = dict(os.environ, VAXO_TEST_STOP_AT_OUTPUT_OPEN="1")
        p = subprocess.Popen(argv, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        if not check(wait_stopped(p), "swap %s: never stopped at the open (%s)" % (swap, p.returncode)):
            os.close(reader)
            continue
        os.remove(target)
        if swap == "link":
            os.symlink(secret, target)
            if root:
                os.lchown(target, 65534, 65534)
        else:
            os.rename(secret, target)
        os.kill(p.pid, signal.SIGCONT)
        _, err = p.communicate(timeout=60)
        message = "Output %s changed while it was opened: not written" % target
        check(p.returncode == 1 and message in err.decode(), "swap %s: %d %r" % (swap, p.returncode, err))
        try:
            leaked = os.read(reader, 65536)
        except BlockingIOError:
            leaked = b""
        os.close(reader)
        check(leaked == b"", "swap %s: the FIFO got %d bytes" % (swap, len(leaked)))


# ------------------------------------------------------------ descriptors

def scenario_descriptors():
    """A descriptor output that is not open, open only for reading, or on a
    folder is refused naming the output before the input is read; the MAT
    export refuses a descriptor on a regular file, saying why."""
    inputs = fresh_inputs("descriptors")
    readable = os.path.join(inputs, "readable")
    with open(readable, "wb") as f:
        f.write(b"kept")
    cases = [("", "Could not write /dev/fd/7 (Bad file descriptor)"),
             (" 7<'%s'" % inputs, "Could not write /dev/fd/7 (Is a directory)"),
             (" 7<'%s'" % readable, "Output /dev/fd/7 is not open for writing")]
    for name in FILE_WRITERS:
        writer = WRITER[name]
        for redirect, message in cases:
            code, out, err = shell(quoted(with_output(writer, inputs, "/dev/fd/7")) + redirect)
            check(code == 1 and message in err, "%s -o /dev/fd/7%s: %d %r" % (name, redirect, code, err))
            check(STATUS[name].encode() not in out and b"Copying" not in out,
                  "%s -o /dev/fd/7%s: read its input first: %r" % (name, redirect, out))
    # log convert names a folder; its MAT file there a link to standard output.
    mat = WRITER["mat"]
    os.symlink("/dev/stdout", mat.target(inputs))
    into = os.path.join(inputs, "into")
    code, _, err = shell(quoted(mat.argv(inputs)) + " > '%s'" % into)
    message = ("Output %s is an open descriptor, and this format is written out of order into a file of its own: "
               "give a file name" % mat.target(inputs))
    check(code == 1 and message in err and read(into) == b"", "mat into /dev/stdout > file: %d %r" % (code, err))
    code, _, err = shell(quoted(mat.argv(inputs)) + " | cat")
    message = ("Output %s is not a regular file, and this format is written out of order: give a regular file"
               % mat.target(inputs))
    check(code == 1 and message in err, "mat into /dev/stdout | cat: %d %r" % (code, err))
    check(read(readable) == b"kept", "descriptors: a file open for reading was written")
    check(tagged(os.path.join(inputs, "out")) == [], "descriptors: left %s" % tagged(os.path.join(inputs, "out")))


# ------------------------------------------------------- end signal, lock

def threads_of(pid):
    return len(os.listdir("/proc/%d/task" % pid))


def scenario_signal_at_lock():
    """The MAT export of two logs, stopped where the second output's
    temporary is made and not yet locked or registered, the first export's
    writer threads running and no temporary registered: an end signal then
    leaves nothing, the earlier output kept."""
    for pattern in (".b.mat.vaxo~",):
        for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            inputs = fresh_inputs("lock-%s-%s" % (pattern.strip("."), sig.name))
            os.rename(os.path.join(inputs, "run.vaxolog"), os.path.join(inputs, "a.vaxolog"))
            places.shutil.copy(os.path.join(inputs, "a.vaxolog"), os.path.join(inputs, "b.vaxolog"))
            out = os.path.join(inputs, "out")
            with open(os.path.join(out, "b.mat"), "wb") as f:
                f.write(b"earlier output")
            argv = [places.VAXO, "log", "convert", "-i", os.path.join(inputs, "a.vaxolog"), "-i",
                    os.path.join(inputs, "b.vaxolog"), "-o", out]
            env = dict(os.environ, VAXO_TEST_STOP_AT_LOCK=pattern)
            p = subprocess.Popen(argv, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
            if not check(wait_stopped(p), "%s at %s: never stopped (%s)" % (sig.name, pattern, p.returncode)):
                continue
            check(threads_of(p.pid) > 1, "%s at %s: no writer threads" % (sig.name, pattern))
            check(any(pattern in n for n in os.listdir(out)), "%s at %s: stopped without the entry" % (sig.name, pattern))
            os.kill(p.pid, sig)
            os.kill(p.pid, signal.SIGCONT)
            p.wait(timeout=60)
            check(p.returncode == -sig, "%s at %s: ended %s %r" % (sig.name, pattern, p.returncode, p.stderr.read()))
            check(tagged(out) == [], "%s at %s: left %s" % (sig.name, pattern, tagged(out)))
            check(read(os.path.join(out, "b.mat")) == b"earlier output", "%s at %s: b.mat changed" % (sig.name, pattern))


# ------------------------------------------------------------ foreign lock

def scenario_foreign_lock():
    """A fresh temporary is private (0600) and, when someone else holds its
    lock first, removed by the run, which makes another one and finishes:
    nothing is left; the new output gets 0666 less the umask."""
    for name in ("slice", "from-urdf", "csv", "compile-mesh"):
        writer = WRITER[name]
        inputs = fresh_inputs("foreign-" + name)
        folder = os.path.dirname(writer.target(inputs))
        env = dict(os.environ, VAXO_TEST_STOP_AT_LOCK="." + os.path.basename(writer.target(inputs)) + ".vaxo~")
        p = subprocess.Popen(writer.argv(inputs), env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                             preexec_fn=lambda: os.umask(0o022))
        held = []
        stops = 0
        while wait_stopped(p):
            stops += 1
            if not held:
                for entry in tagged(folder):
                    path = os.path.join(folder, entry)
                    mode = stat.S_IMODE(os.lstat(path).st_mode)
                    check(mode == 0o600, "%s: the temporary is %o" % (name, mode))
                    fd = os.open(path, os.O_RDONLY)
                    fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
                    held.append(fd)
            os.kill(p.pid, signal.SIGCONT)
        check(p.returncode == 0 and stops == 2, "%s: %s after %d stops %r" % (name, p.returncode, stops,
                                                                           p.stderr.read()))
        check(tagged(folder) == [], "%s: left %s" % (name, tagged(folder)))
        for fd in held:
            os.close(fd)
        target = writer.target(inputs)
        check(places.same_output(writer, read(target)), "%s: other bytes" % name)
        mode = stat.S_IMODE(os.lstat(target).st_mode)
        check(mode == 0o644, "%s: a new output of mode %o" % (name, mode))


# ----------------------------------------------------------------- set-id

def scenario_setid():
    """A replaced output never carries the set-user-id or set-group-id bit;
    its other bits stay."""
    for writer in places.WRITERS:
        for before, after in ((0o4755, 0o755), (0o6755, 0o755), (0o2640, 0o640), (0o6600, 0o600)):
            inputs = fresh_inputs("setid-%s-%o" % (writer.name, before))
            target = writer.target(inputs)
            with open(target, "wb") as f:
                f.write(b"earlier output")
            os.chmod(target, before)
            code, _, err = run(writer.argv(inputs))
            mode = stat.S_IMODE(os.lstat(target).st_mode)
            check(code == 0 and mode == after, "%s over %o: %d, now %o %r" % (writer.name, before, code, mode, err))


# -------------------------------------------------------------- injected

def scenario_injected():
    """A mode that can't be set fails the output before the rename, the
    earlier file kept; a folder that can't be synced after it fails the
    output; compile-mesh fails only that model."""
    for writer in places.WRITERS:
        for step in ("mode", "folder-sync"):
            inputs = fresh_inputs("inject-%s-%s" % (writer.name, step))
            target = writer.target(inputs)
            with open(target, "wb") as f:
                f.write(b"earlier output")
            code, _, err = run(writer.argv(inputs), env={"VAXO_TEST_FAIL_OUTPUT": step})
            message = "Could not write %s (Input/output error)" % target
            if writer.name in ("csv", "mat", "reorder", "compile-mesh"):
                message = "(Input/output error)"
            check(code == 1 and message in err, "%s, %s failing: %d %r" % (writer.name, step, code, err))
            if step == "mode":
                check(read(target) == b"earlier output", "%s, mode failing: the earlier file is gone" % writer.name)
            check(tagged(os.path.dirname(target)) == [], "%s, %s failing: left %s" % (
                writer.name, step, tagged(os.path.dirname(target))))
    inputs = fresh_inputs("inject-models")
    meshes = os.path.join(inputs, "meshes")
    for model in ("a", "b"):
        with open(os.path.join(meshes, model + ".obj"), "w") as f:
            f.write("v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n")
    code, out, err = run([places.VAXO, "kinml", "compile-mesh", meshes], env={"VAXO_TEST_FAIL_OUTPUT": "mode:b.fxobj"})
    message = "failed to convert %s: Could not write %s (Input/output error)" % (
        os.path.join(meshes, "b.obj"), os.path.join(meshes, "b.fxobj"))
    check(code == 1 and message in err and "1 of 3 files failed to convert" in err,
          "compile-mesh, one model's mode failing: %d %r" % (code, err))
    check(os.path.isfile(os.path.join(meshes, "a.fxobj")) and os.path.isfile(os.path.join(meshes, "base.fxobj"))
          and not os.path.exists(os.path.join(meshes, "b.fxobj")), "compile-mesh: the other models were not written")


# ------------------------------------------------------------- dot names

def scenario_dot_names():
    """An output whose last part is "." or ".." names a folder: refused
    before anything is read or made."""
    inputs = fresh_inputs("dots")
    for name in FILE_WRITERS:
        writer = WRITER[name]
        for output in ("newdir/.", "newdir/x/..", ".", ".."):
            code, out, err = run(with_output(writer, inputs, output), cwd=inputs)
            check(code == 1 and ("Output %s names a folder" % output) in err, "%s -o %s: %d %r" % (
                name, output, code, err))
            check(STATUS[name] not in out, "%s -o %s: read its input first" % (name, output))
            check(not os.path.exists(os.path.join(inputs, "newdir")), "%s -o %s: made newdir" % (name, output))
    check(tagged(inputs) == [], "dots: left %s" % tagged(inputs))


# ---------------------------------------------------------- shared target

# The log commands given two logs: their arguments, and the output name a log gives.
TWO_LOGS = {
    "csv": (["log", "convert", "--format", "csv"], "{}.csv"),
    "mat": (["log", "convert"], "{}.mat"),
    "reorder": (["log", "reorder", "--index", "1,0"], "{}-reordered.vaxolog"),
}
# Where each output name leads, relative to the output folder: a link, or
# nothing (the plain name). "hop" is a link to the shared file beside it.
SHARED_LINKS = {
    "two links to one new file": {"a": "../shared", "b": "../shared"},
    "a link to the other's name": {"b": "{a}"},
    "a link to a link to it": {"a": "../shared", "b": "../hop"},
}


def scenario_shared_target():
    """Two outputs whose links lead to one file not yet made are refused
    before anything is written, as two that lead to an existing one are:
    the log commands with "give the same output" and the usage code 2,
    compile-mesh with the same words for both models, which fail."""
    for name, (command, output) in TWO_LOGS.items():
        for what, links in SHARED_LINKS.items():
            inputs = fresh_inputs("shared-%s-%s" % (name, what.replace(" ", "-").replace("'", "")))
            out = os.path.join(inputs, "out")
            logs = []
            for log in ("a", "b"):
                logs.append(os.path.join(inputs, log + ".vaxolog"))
                places.shutil.copy(os.path.join(inputs, "run.vaxolog"), logs[-1])
            os.symlink("shared", os.path.join(inputs, "hop"))
            for log, target in links.items():
                os.symlink(target.format(a=output.format("a")), os.path.join(out, output.format(log)))
            argv = [places.VAXO] + command + ["-i", logs[0], "-i", logs[1], "-o", out]
            code, stdout, err = run(argv)
            message = "Inputs %s and %s give the same output %s" % (logs[0], logs[1], os.path.join(out, output.format("a")))
            check(code == 2 and message in err, "%s, %s: %d %r" % (name, what, code, err))
            check("Converted" not in stdout and not os.path.exists(os.path.join(inputs, "shared")),
                  "%s, %s: wrote an output %r" % (name, what, stdout))
            first = os.path.join(out, output.format("a"))
            check(not os.path.exists(first) or os.path.islink(first), "%s, %s: wrote %s" % (name, what, first))
            check(tagged(out) == [] and tagged(inputs) == [], "%s, %s: left a temporary" % (name, what))
    for what, links in SHARED_LINKS.items():
        inputs = fresh_inputs("shared-compile-mesh-%s" % what.replace(" ", "-").replace("'", ""))
        meshes = os.path.join(inputs, "meshes")
        os.remove(os.path.join(meshes, "base.obj"))
        for model in ("a", "b"):
            places.shutil.copy(os.path.join(places.EXAMPLES, "meshes", "base.obj"), os.path.join(meshes, model + ".obj"))
        os.symlink("shared", os.path.join(meshes, "hop"))
        for model, target in links.items():
            os.symlink(target.replace("../", "").format(a="a.fxobj"), os.path.join(meshes, model + ".fxobj"))
        code, _, err = run([places.VAXO, "kinml", "compile-mesh", meshes])
        a, b = os.path.join(meshes, "a.obj"), os.path.join(meshes, "b.obj")
        message = "Inputs %s and %s give the same output %s" % (a, b, os.path.join(meshes, "a.fxobj"))
        check(code == 1 and message in err and "2 of 2 files failed to convert" in err,
              "compile-mesh, %s: %d %r" % (what, code, err))
        check(not os.path.exists(os.path.join(meshes, "shared")), "compile-mesh, %s: wrote a model" % what)
        check(tagged(meshes) == [], "compile-mesh, %s: left %s" % (what, tagged(meshes)))


# ------------------------------------------------------ FIFO's inode reused

def scenario_reused_inode():
    """A FIFO at the output, swapped between the look and the open for a
    regular file that the file system gives the FIFO's inode number: the
    type differs, so the run is refused naming the output, and the file is
    not written into. A file system that hands the number to no new file
    (tmpfs) can't show it: the case is skipped, saying so."""
    for name in FILE_WRITERS:
        inputs = fresh_inputs("reused-" + name)
        target = os.path.join(inputs, "out", "target")
        os.mkfifo(target)
        inode = os.lstat(target).st_ino
        env = dict(os.environ, VAXO_TEST_STOP_AT_OUTPUT_OPEN="1")
        p = subprocess.Popen(with_output(WRITER[name], inputs, target), env=env, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE)
        if not check(wait_stopped(p), "%s: never stopped at the open (%s)" % (name, p.returncode)):
            continue
        os.remove(target)
        kept = b"earlier output " * 1000
        reused = False
        for attempt in range(64):
            with open(target, "wb") as f:
                f.write(kept)
            reused = os.lstat(target).st_ino == inode
            if reused or attempt == 63:
                break
            # Kept under another name, its number is not given out again.
            os.rename(target, "%s.other%d" % (target, attempt))
        for entry in os.listdir(os.path.dirname(target)):
            if ".other" in entry:
                os.remove(os.path.join(os.path.dirname(target), entry))
        os.kill(p.pid, signal.SIGCONT)
        _, err = p.communicate(timeout=60)
        if not reused:
            print("skipped: %s, no new file got the FIFO's inode number on this file system" % name)
            continue
        message = "Output %s changed while it was opened: not written" % target
        check(p.returncode == 1 and message in err.decode(), "%s: %d %r" % (name, p.returncode, err))
        check(read(target) == kept, "%s: the file in the FIFO's place was written into" % name)


# ------------------------------------------------------------------ umask

BIG_GROUPS = 34000  # the smallest log whose MAT export keeps its columns in a folder


def big_log(path):
    sys.path.insert(0, os.path.join(ROOT, "tests", "support"))
    sys.path.insert(0, os.path.join(ROOT, "tests", "gui", "tools", "cli", "log"))
    import log_commands_e2e as lc  # noqa: E402
    lc.big_log(path, BIG_GROUPS)


USER = 4242  # not root: root opens any file whatever its mode


def as_user(argv):
    return (["/usr/bin/setpriv", "--reuid=%d" % USER, "--regid=%d" % USER, "--clear-groups"] + argv
            if os.geteuid() == 0 else argv)


def give_to_user(folder):
    if os.geteuid() != 0:
        return
    # The work folder, made under the test's umask, must let the user through.
    os.chmod(places.WORK, stat.S_IMODE(os.stat(places.WORK).st_mode) | 0o111)
    for at, dirs, files in os.walk(folder):
        for entry in [at] + [os.path.join(at, n) for n in dirs + files]:
            os.lchown(entry, USER, USER)


def read_own(path):
    """The bytes of a file the run made, under a umask that may have left it
    write-only (0200) for its owner."""
    if os.path.isfile(path):
        os.chmod(path, stat.S_IMODE(os.stat(path).st_mode) | 0o400)
    return read(path)


def folder_mode(mask):
    """What a folder the run makes gets: 0777 less the umask, but always
    writable and searchable by its user, as `mkdir -p` makes those on the way."""
    return (0o777 & ~mask) | 0o300


def scenario_umask():
    """Under a umask of 0277, 0377 or 0477 (the owner's read bit taken), as a
    user who is not root, every writer makes its output: the tool's own
    temporaries get the modes it needs whatever the mask, the output folders
    it makes are the user's to write in and search, and a folder the user may
    write and search but not read (0300) takes the output too."""
    for mask in (0o277, 0o377, 0o477):
        for writer in places.WRITERS:
            inputs = fresh_inputs("umask-%o-%s" % (mask, writer.name))
            give_to_user(inputs)
            p = subprocess.run(as_user(writer.argv(inputs)), capture_output=True, timeout=120,
                               preexec_fn=lambda: os.umask(mask))
            target = writer.target(inputs)
            check(p.returncode == 0 and os.path.isfile(target) and places.same_output(writer, read_own(target)),
                  "%s under %04o: %d %r" % (writer.name, mask, p.returncode, p.stderr))
            check(tagged(os.path.dirname(target)) == [], "%s under %04o: left a temporary" % (writer.name, mask))
        # Into folders the run makes, two levels of them, for every writer
        # that names its output's folder.
        for writer in places.WRITERS:
            if writer.name == "compile-mesh":
                continue  # it writes beside its models, in the folder it lists
            inputs = fresh_inputs("umask-%o-new-%s" % (mask, writer.name))
            give_to_user(inputs)
            made = places.Writer(writer.name, [a.replace("{inputs}/out", "{inputs}/new/" + writer.name)
                                               for a in writer.args],
                                 writer.output.replace("{inputs}/out", "{inputs}/new/" + writer.name))
            p = subprocess.run(as_user(made.argv(inputs)), capture_output=True, timeout=120,
                               preexec_fn=lambda: os.umask(mask))
            target = made.target(inputs)
            modes = [stat.S_IMODE(os.stat(f).st_mode) if os.path.isdir(f) else None
                     for f in (os.path.join(inputs, "new"), os.path.dirname(target))]
            check(p.returncode == 0 and os.path.isfile(target) and places.same_output(writer, read_own(target)) and
                  modes == [folder_mode(mask)] * 2,
                  "%s into new folders under %04o: %d, folders %s %r" % (writer.name, mask, p.returncode,
                                                                       [oct(m or 0) for m in modes], p.stderr))
            os.chmod(os.path.dirname(target), 0o700)
            check(tagged(os.path.dirname(target)) == [], "%s into new folders under %04o: left a temporary" %
                  (writer.name, mask))
    # An existing folder of the user's that it may write in and search but
    # not list, as `cp run.vaxolog out/` may: the output is written there,
    # and the sweep for leftovers, which would list it, is left out.
    mask = 0o477
    for writer in places.WRITERS:
        inputs = fresh_inputs("folder-0300-%s" % writer.name)
        target = writer.target(inputs)
        if writer.name == "compile-mesh":
            # The model's folder is listed; its output is a link to a name
            # in a folder of that kind.
            locked = os.path.join(inputs, "locked")
            os.mkdir(locked)
            os.symlink(os.path.join(locked, "base.fxobj"), target)
            target = os.path.join(locked, "base.fxobj")
        give_to_user(inputs)
        os.chmod(os.path.dirname(target), 0o300)
        p = subprocess.run(as_user(writer.argv(inputs)), capture_output=True, timeout=120,
                           preexec_fn=lambda: os.umask(mask))
        os.chmod(os.path.dirname(target), 0o700)
        check(p.returncode == 0 and os.path.isfile(target) and places.same_output(writer, read_own(target)),
              "%s into a 0300 folder under %04o: %d %r" % (writer.name, mask, p.returncode, p.stderr))
        check(tagged(os.path.dirname(target)) == [], "%s into a 0300 folder: left a temporary" % writer.name)


def scenario_umask_large_mat():
    """Under umask 0277 or 0477, as a user who is not root, the large MAT
    export makes its column folder in the output folder it makes, and writes
    its file: one export of the smallest log that needs the folder, stopped
    where it makes it to show that it did."""
    for mask in (0o277, 0o477):
        folder = os.path.join(places.WORK, "umask-big-%o" % mask)
        os.mkdir(folder)
        log = os.path.join(folder, "big.vaxolog")
        big_log(log)
        give_to_user(folder)
        into = os.path.join(folder, "new")
        env = dict(os.environ, VAXO_TEST_STOP_AT_LOCK=".mat-tmp.")
        p = subprocess.Popen(as_user([places.VAXO, "log", "convert", "-i", log, "-o", into]), env=env,
                             stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, preexec_fn=lambda: os.umask(mask))
        stops = 0
        while wait_stopped(p):
            stops += 1
            os.kill(p.pid, signal.SIGCONT)
        err = p.stderr.read().decode(errors="replace")
        if os.path.isdir(into):
            os.chmod(into, 0o700)  # made d-wx------ under 0477: opened for the checks
        mat = os.path.join(into, "big.mat")
        check(p.returncode == 0 and stops == 1 and os.path.isfile(mat) and os.path.getsize(mat) > 0,
              "large MAT export under %04o: %d after %d stops %r" % (mask, p.returncode, stops, err))
        check(tagged(into) == [], "large MAT export under %04o: left %s" % (mask, tagged(into)))


# ------------------------------------------------------- killed MAT export

# A writer into the folder of a killed MAT export, and the output it makes there.
FOLLOWERS = {
    "csv": (["log", "convert", "--format", "csv", "-i", "{inputs}/run.vaxolog", "-o", "{out}"], "run.csv"),
    "slice": (["log", "slice", "-i", "{inputs}/run.vaxolog", "-o", "{out}/part.vaxolog"], "part.vaxolog"),
    "reorder": (["log", "reorder", "--index", "1,0", "-i", "{inputs}/run.vaxolog", "-o", "{out}"],
                "run-reordered.vaxolog"),
}


def scenario_killed_mat():
    """A large MAT export killed while its column folder holds columns
    leaves the folder; the next CSV export into that folder, of a log of
    another name, removes it with its columns. So do a slice and a reorder
    there, each beside a copy of what the kill left. A person's file in a
    folder of that pattern and a live export's folder stay."""
    big = os.path.join(places.WORK, "big.vaxolog")
    big_log(big)
    killed = None  # the folder's name and its columns' names and sizes
    for name, (args, output) in FOLLOWERS.items():
        inputs = fresh_inputs("killed-" + name)
        out = os.path.join(inputs, "out")
        if killed is None:
            env = dict(os.environ, VAXO_TEST_STOP_AT_LOCK=".mat-tmp.")
            p = subprocess.Popen([places.VAXO, "log", "convert", "-i", big, "-o", out], env=env,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            if not check(wait_stopped(p), "the export never made its column folder (%s)" % p.returncode):
                return
            folder = os.path.join(out, tagged(out)[0])
            os.kill(p.pid, signal.SIGCONT)
            # Killed once it holds a column, as a real one is: the file is sized before it is filled.
            for _ in range(6000):
                if p.poll() is not None or os.listdir(folder):
                    break
                time.sleep(0.01)
            p.kill()
            p.wait()
            columns = os.listdir(folder)
            if not check(p.returncode == -signal.SIGKILL and columns != [],
                         "the export was not killed with a column (%s, %s)" % (p.returncode, columns)):
                return
            killed = (os.path.basename(folder), {c: os.path.getsize(os.path.join(folder, c)) for c in columns})
        else:
            folder = os.path.join(out, killed[0])
            os.mkdir(folder)
            for column, size in killed[1].items():
                with open(os.path.join(folder, column), "wb") as f:
                    f.truncate(size)
        person = os.path.join(out, ".notes.mat-tmp.vaxo~abc123")
        os.mkdir(person)
        with open(os.path.join(person, "notes.txt"), "w") as f:
            f.write("a person's\n")
        live = os.path.join(out, ".live.mat-tmp.vaxo~Living")
        os.mkdir(live)
        holder = os.open(live, os.O_RDONLY)
        fcntl.flock(holder, fcntl.LOCK_EX | fcntl.LOCK_NB)
        code, _, err = run([places.VAXO] + [a.format(inputs=inputs, out=out) for a in args])
        os.close(holder)
        check(code == 0 and os.path.isfile(os.path.join(out, output)), "%s after the kill: %d %r" % (name, code, err))
        check(not os.path.exists(folder), "%s: the killed export's folder stays" % name)
        check(sorted(tagged(out)) == sorted([os.path.basename(person), os.path.basename(live)])
              and os.listdir(person) == ["notes.txt"],
              "%s: left %s" % (name, tagged(out)))


# ------------------------------------------------------------- /dev/null

def scenario_dev_null():
    """Run as root in a mount namespace of its own whose /dev is a tmpfs
    (places.fill_scratch_dev): standard output on /dev/null is no reader's,
    and the output on it too (-o /dev/null, -o /dev/stdout, a link to
    /dev/null) leaves the command's lines on standard output, so standard
    error stays empty."""
    places.fill_scratch_dev()
    for name in FILE_WRITERS + ("csv", "reorder"):
        writer = WRITER[name]
        inputs = fresh_inputs("null-" + name)
        outputs = ("/dev/null", "/dev/stdout") if name in FILE_WRITERS else ("/dev/null",)
        for output in outputs:
            if name in FILE_WRITERS:
                argv = quoted(with_output(writer, inputs, output))
            else:
                os.symlink(output, writer.target(inputs))
                argv = quoted(writer.argv(inputs))
            code, _, err = shell(argv + " > /dev/null")
            check(code == 0 and err == "", "%s into %s > /dev/null: %d %r" % (name, output, code, err))
            if output == "/dev/null":
                code, data, err = shell(argv + " | cat")
                check(code == 0 and err == "" and STATUS[name].encode() in data,
                      "%s into %s | cat: %d %r %r" % (name, output, code, data, err))
        check(tagged(inputs) == [] and tagged(os.path.join(inputs, "out")) == [], "%s: left a temporary" % name)


# ------------------------------------------------------ lexical /dev/stdout

def scenario_lexical_stdout():
    """A name that is /dev/stdout only once ".." is taken lexically, its
    first part a link elsewhere, is the file the kernel finds there, as
    `echo x > name` writes it: the output goes there, the command's lines
    stay on standard output."""
    for name in FILE_WRITERS:
        writer = WRITER[name]
        inputs = fresh_inputs("lexical-" + name)
        ups = inputs.count("/") + 1
        deep = os.path.join(inputs, "elsewhere", *(["d"] * (ups + 1)))
        os.makedirs(deep)
        os.symlink(deep, os.path.join(inputs, "a"))
        # Lexically <inputs>/a and as many ".." as reach the root: /dev/stdout.
        output = os.path.join(inputs, "a") + "/.." * ups + "/dev/stdout"
        check(os.path.normpath(output) == "/dev/stdout", "%s: %s is not /dev/stdout lexically" % (name, output))
        real = os.path.join(inputs, "elsewhere", "d", "dev")
        os.makedirs(real)
        code, out, err = run(with_output(writer, inputs, output))
        expected = places.reference(writer)
        check(code == 0 and STATUS[name] in out and expected not in out.encode(),
              "%s -o %s: %d %r %r" % (name, output, code, out[:200], err))
        check(os.path.isfile(os.path.join(real, "stdout")) and read(os.path.join(real, "stdout")) == expected,
              "%s -o %s: the file it leads to is not the output: %s" % (name, output, os.listdir(real)))


def main(argv):
    places.VAXO, places.NO_FLOCK, places.EXAMPLES, scenario, places.WORK = argv[1:6]
    {"stdout": scenario_stdout, "swap": scenario_swap, "descriptors": scenario_descriptors,
     "signal-at-lock": scenario_signal_at_lock, "foreign-lock": scenario_foreign_lock, "setid": scenario_setid,
     "injected": scenario_injected, "dot-names": scenario_dot_names, "shared-target": scenario_shared_target,
     "reused-inode": scenario_reused_inode, "umask": scenario_umask, "umask-large-mat": scenario_umask_large_mat, "killed-mat": scenario_killed_mat,
     "dev-null": scenario_dev_null, "lexical-stdout": scenario_lexical_stdout}[scenario]()
    for failure in places.FAILURES:
        print(failure)
    return 1 if places.FAILURES else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
