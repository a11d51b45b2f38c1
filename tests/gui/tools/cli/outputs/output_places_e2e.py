#!/usr/bin/python3
"""What stands at an output name, for every writing command, through the
launcher: each writer's output is first made in a plain folder (the
reference), then again where the name is a FIFO with a reader, a socket, a
link to a file, a dangling link, a link to a folder, a 0600 file, a device
(as root, in a mount namespace of its own), under every end signal, and on a
file system without locks; its bytes are compared with the reference.

Usage: output_places_e2e.py <vaxo> <no_flock.so> <examples> <scenario> <work folder>
A scenario prints what failed and exits 1, or exits 0.
"""

import os
import shutil
import signal
import socket
import stat
import subprocess
import sys
import threading

VAXO = NO_FLOCK = EXAMPLES = WORK = None
FAILURES = []
TAG = "vaxo~"


def check(condition, what):
    if not condition:
        FAILURES.append(what)
    return condition


class Writer:
    """One writing command: its arguments for an output at `target`, given
    the folder of its inputs; where its output goes."""

    def __init__(self, name, args, output):
        self.name, self.args, self.output = name, args, output

    def argv(self, inputs):
        return [VAXO] + [a.format(inputs=inputs) for a in self.args]

    def target(self, inputs):
        return self.output.format(inputs=inputs)


# The log commands write into inputs/out; compile-mesh beside its OBJ file.
WRITERS = [
    Writer("csv", ["log", "convert", "--format", "csv", "-i", "{inputs}/run.vaxolog", "-o", "{inputs}/out"],
           "{inputs}/out/run.csv"),
    Writer("mat", ["log", "convert", "-i", "{inputs}/run.vaxolog", "-o", "{inputs}/out"], "{inputs}/out/run.mat"),
    Writer("slice", ["log", "slice", "-i", "{inputs}/run.vaxolog", "-o", "{inputs}/out/part.vaxolog"],
           "{inputs}/out/part.vaxolog"),
    Writer("reorder", ["log", "reorder", "--index", "1,0", "-i", "{inputs}/run.vaxolog", "-o", "{inputs}/out"],
           "{inputs}/out/run-reordered.vaxolog"),
    Writer("from-urdf", ["kinml", "from-urdf", "-i", "{inputs}/robot.urdf", "-o", "{inputs}/out/robot.kinml"],
           "{inputs}/out/robot.kinml"),
    Writer("compile-mesh", ["kinml", "compile-mesh", "{inputs}/meshes"], "{inputs}/meshes/base.fxobj"),
]


def fresh_inputs(name):
    """A folder with the sample log, robot and mesh, and an empty out/."""
    inputs = os.path.join(WORK, name)
    os.makedirs(os.path.join(inputs, "out"))
    shutil.copy(os.path.join(EXAMPLES, "run.vaxolog"), inputs)
    shutil.copy(os.path.join(EXAMPLES, "robot.urdf"), inputs)
    shutil.copytree(os.path.join(EXAMPLES, "meshes"), os.path.join(inputs, "meshes"))
    return inputs


def run(argv, env=None, timeout=120, **kwargs):
    full = dict(os.environ)
    full.update(env or {})
    p = subprocess.run(argv, capture_output=True, env=full, timeout=timeout, **kwargs)
    return p.returncode, p.stdout.decode(errors="replace"), p.stderr.decode(errors="replace")


def read(path):
    with open(path, "rb") as f:
        return f.read()


def tagged(folder):
    return sorted(n for n in os.listdir(folder) if TAG in n)


REFERENCES = {}


def reference(writer):
    """The writer's bytes for a plain new output. The MAT header carries the
    time it was written, so MAT files are compared by size only."""
    if writer.name not in REFERENCES:
        inputs = fresh_inputs("reference-" + writer.name)
        code, out, err = run(writer.argv(inputs))
        check(code == 0, "%s: the reference run failed: %d %r" % (writer.name, code, err))
        REFERENCES[writer.name] = read(writer.target(inputs)) if code == 0 else b""
    return REFERENCES[writer.name]


def same_output(writer, data):
    expected = reference(writer)
    if writer.name == "mat":
        return len(data) == len(expected) and data[128:] == expected[128:]
    return data == expected


def folders_of(writer, inputs):
    return [os.path.dirname(writer.target(inputs)), os.path.join(inputs, "store")]


def no_leftovers(writer, inputs, what):
    for folder in folders_of(writer, inputs):
        if os.path.isdir(folder):
            check(tagged(folder) == [], "%s, %s: left %s in %s" % (writer.name, what, tagged(folder), folder))


# ------------------------------------------------------------------ kinds

def case_fifo(writer, inputs, target):
    os.mkfifo(target)
    received = []
    reader = None
    if writer.name != "mat":
        # A child process reads it to its end, as `gzip < fifo` would.
        reader = subprocess.Popen(["/bin/cat", target], stdout=subprocess.PIPE)
        threading.Thread(target=lambda: received.append(reader.stdout.read()), daemon=True).start()
    code, _, err = run(writer.argv(inputs))
    check(stat.S_ISFIFO(os.lstat(target).st_mode), "%s, fifo: the FIFO is gone" % writer.name)
    if writer.name == "mat":
        message = "Output %s is not a regular file, and this format is written out of order: give a regular file" % target
        check(code == 1 and message in err, "mat, fifo: %d %r" % (code, err))
        return
    reader.wait(timeout=60)
    for _ in range(100):
        if received:
            break
        threading.Event().wait(0.05)
    check(code == 0, "%s, fifo: %d %r" % (writer.name, code, err))
    check(received and same_output(writer, received[0]), "%s, fifo: the reader got other bytes" % writer.name)


def case_socket(writer, inputs, target):
    s = socket.socket(socket.AF_UNIX)
    s.bind(target)
    code, _, err = run(writer.argv(inputs))
    s.close()
    message = "Output %s is a socket, not a file" % target
    check(code == 1 and message in err, "%s, socket: %d %r" % (writer.name, code, err))
    check(stat.S_ISSOCK(os.lstat(target).st_mode), "%s, socket: the socket is gone" % writer.name)


def case_link_to_file(writer, inputs, target):
    store = os.path.join(inputs, "store")
    os.makedirs(store)
    with open(os.path.join(store, "kept"), "wb") as f:
        f.write(b"earlier output")
    os.symlink(os.path.join(store, "kept"), target)
    code, _, err = run(writer.argv(inputs))
    check(code == 0, "%s, link to a file: %d %r" % (writer.name, code, err))
    check(os.path.islink(target), "%s, link to a file: the link is gone" % writer.name)
    check(same_output(writer, read(os.path.join(store, "kept"))), "%s, link to a file: the target is not the output"
          % writer.name)


def case_dangling_link(writer, inputs, target):
    store = os.path.join(inputs, "store")
    os.makedirs(store)
    os.symlink("../" * (target.count("/") - inputs.count("/") - 1) + "store/made", target)
    code, _, err = run(writer.argv(inputs))
    check(code == 0, "%s, dangling link: %d %r" % (writer.name, code, err))
    check(os.path.islink(target), "%s, dangling link: the link is gone" % writer.name)
    made = os.path.join(store, "made")
    check(os.path.isfile(made) and same_output(writer, read(made)), "%s, dangling link: its target was not made"
          % writer.name)


def case_link_to_folder(writer, inputs, target):
    store = os.path.join(inputs, "store")
    os.makedirs(store)
    os.symlink(store, target)
    code, _, err = run(writer.argv(inputs))
    check(code == 1 and ("Could not write %s (Is a directory)" % target) in err,
          "%s, link to a folder: %d %r" % (writer.name, code, err))
    check(os.path.islink(target) and os.listdir(store) == [], "%s, link to a folder: changed" % writer.name)


def case_private_file(writer, inputs, target):
    with open(target, "wb") as f:
        f.write(b"earlier output")
    os.chmod(target, 0o600)
    code, _, err = run(writer.argv(inputs))
    check(code == 0, "%s, 0600 output: %d %r" % (writer.name, code, err))
    mode = stat.S_IMODE(os.lstat(target).st_mode)
    check(mode == 0o600, "%s, 0600 output: now %o" % (writer.name, mode))
    check(same_output(writer, read(target)), "%s, 0600 output: other bytes" % writer.name)


KINDS = {"fifo": case_fifo, "socket": case_socket, "link-to-file": case_link_to_file,
         "dangling-link": case_dangling_link, "link-to-folder": case_link_to_folder, "0600": case_private_file}


def scenario_kinds():
    for writer in WRITERS:
        reference(writer)
        for kind, case in KINDS.items():
            inputs = fresh_inputs("%s-%s" % (writer.name, kind))
            before = {n: read(os.path.join(inputs, n)) for n in ("run.vaxolog", "robot.urdf")}
            case(writer, inputs, writer.target(inputs))
            no_leftovers(writer, inputs, kind)
            for n, data in before.items():
                check(read(os.path.join(inputs, n)) == data, "%s, %s: the input %s changed" % (writer.name, kind, n))


# ------------------------------------------------------------ descriptors

def scenario_descriptors():
    """/dev/stdout and /dev/fd/N are written through the descriptor itself:
    into a file the shell opened, or a pipe, which gets the output alone, the
    command's own lines going to standard error; a name ending in "/" is
    refused before the input is read."""
    inputs = fresh_inputs("descriptors")
    kinml = reference(WRITERS[4])
    urdf = os.path.join(inputs, "robot.urdf")
    with open(os.path.join(inputs, "stdout"), "wb") as f:
        p = subprocess.run([VAXO, "kinml", "from-urdf", "-i", urdf, "-o", "/dev/stdout"], stdout=f,
                           stderr=subprocess.PIPE, timeout=60)
    line = ("Successfully converted %s to /dev/stdout\n" % urdf).encode()
    check(p.returncode == 0 and read(os.path.join(inputs, "stdout")) == kinml and p.stderr == line,
          "from-urdf -o /dev/stdout > file: %d %r" % (p.returncode, p.stderr))
    p = subprocess.run("%s kinml from-urdf -i %s -o /dev/stdout | cat" % (VAXO, urdf), shell=True,
                       capture_output=True, timeout=60)
    check(p.returncode == 0 and p.stdout == kinml and p.stderr == line, "from-urdf -o /dev/stdout | cat: %r" % p.stderr)
    # A descriptor the shell opened on a file: the sliced log is exactly what a file gets.
    sliced = reference(WRITERS[2])
    part = os.path.join(inputs, "fd3.vaxolog")
    fd = os.open(part, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
    p = subprocess.run([VAXO, "log", "slice", "-i", os.path.join(inputs, "run.vaxolog"), "-o", "/dev/fd/%d" % fd],
                       capture_output=True, pass_fds=(fd,), timeout=60)
    os.close(fd)
    check(p.returncode == 0 and read(part) == sliced, "slice -o /dev/fd/N: %d %r" % (p.returncode, p.stderr))
    check(tagged(inputs) == [], "descriptors: left %s" % tagged(inputs))
    for argv in (["log", "slice", "-i", os.path.join(inputs, "run.vaxolog"), "-o", "newdir/"],
                 ["kinml", "from-urdf", "-i", urdf, "-o", "newdir/"]):
        code, out, err = run([VAXO] + argv, cwd=inputs)
        check(code == 1 and "Output newdir/ names a folder" in err, "%s into newdir/: %d %r" % (argv[1], code, err))
        check(not os.path.exists(os.path.join(inputs, "newdir")), "%s into newdir/: the folder was made" % argv[1])


# ---------------------------------------------------------------- signals

END_SIGNALS = [signal.SIGINT, signal.SIGTERM, signal.SIGHUP, signal.SIGQUIT, signal.SIGPIPE, signal.SIGALRM,
               signal.SIGUSR1, signal.SIGUSR2, signal.SIGXCPU, signal.SIGXFSZ, signal.SIGVTALRM, signal.SIGPROF]
STOP = {"VAXO_TEST_STOP_AT_TEMPORARY": "1"}


def stopped_run(argv, ignored=None):
    """Starts the command so that it stops itself once its temporary is
    registered; returns the process, stopped there (or already ended)."""
    def preexec():
        if ignored is not None:
            signal.signal(ignored, signal.SIG_IGN)
        # SIGQUIT, SIGXCPU and SIGXFSZ would dump a core.
        import resource
        resource.setrlimit(resource.RLIMIT_CORE, (0, 0))
    env = dict(os.environ)
    env.update(STOP)
    p = subprocess.Popen(argv, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, preexec_fn=preexec)
    _, status = os.waitpid(p.pid, os.WUNTRACED)
    if not os.WIFSTOPPED(status):
        p.returncode = os.waitstatus_to_exitcode(status)
    return p


def finish(p):
    """Lets a stopped command go on to its end; its exit code and stderr."""
    while p.returncode is None:
        os.kill(p.pid, signal.SIGCONT)
        _, status = os.waitpid(p.pid, os.WUNTRACED)
        if not os.WIFSTOPPED(status):
            p.returncode = os.waitstatus_to_exitcode(status)
    return p.returncode, p.stderr.read().decode(errors="replace")


def scenario_signals():
    """Every end signal, sent while the writer's temporary exists, removes
    it and ends the command by that signal, the earlier output kept; one
    ignored when the command started stays ignored and the run finishes."""
    for writer in WRITERS:
        inputs = fresh_inputs("signals-" + writer.name)
        target = writer.target(inputs)
        for sig in END_SIGNALS:
            with open(target, "wb") as f:
                f.write(b"earlier output")
            p = stopped_run(writer.argv(inputs))
            if not check(p.returncode is None, "%s: never stopped at its temporary (%s)" % (writer.name, p.returncode)):
                continue
            check(tagged(os.path.dirname(target)) != [], "%s: stopped without a temporary" % writer.name)
            os.kill(p.pid, sig)
            code, err = finish(p)
            check(code == -sig, "%s, %s: ended with %s %r" % (writer.name, sig.name, code, err))
            check(read(target) == b"earlier output", "%s, %s: the earlier output changed" % (writer.name, sig.name))
            no_leftovers(writer, inputs, sig.name)
        for sig in (signal.SIGHUP, signal.SIGPIPE):
            os.remove(target)
            p = stopped_run(writer.argv(inputs), ignored=sig)
            if p.returncode is None:
                os.kill(p.pid, sig)
            code, err = finish(p)
            check(code == 0, "%s with %s ignored: %s %r" % (writer.name, sig.name, code, err))
            check(os.path.isfile(target) and same_output(writer, read(target)),
                  "%s with %s ignored: no output" % (writer.name, sig.name))
            no_leftovers(writer, inputs, sig.name + " ignored")


# --------------------------------------------------------------- no locks

def scenario_no_locks():
    """Where flock fails as on a file system without locks, every writer
    still writes its output, leaves no temporary of its own, and leaves a
    leftover that looks like another run's alone: it can't tell a live one."""
    for errno_name in ("ENOLCK", "EOPNOTSUPP", "ENOSYS", "EINVAL"):
        env = {"LD_PRELOAD": NO_FLOCK, "NO_FLOCK_ERRNO": errno_name}
        for writer in WRITERS:
            inputs = fresh_inputs("nolocks-%s-%s" % (errno_name, writer.name))
            target = writer.target(inputs)
            folder = os.path.dirname(target)
            other = os.path.join(folder, ".%s.%sabc123.tmp" % (os.path.basename(target), TAG))
            with open(other, "wb") as f:
                f.write(b"another run's")
            for attempt in range(2):
                code, _, err = run(writer.argv(inputs), env=env)
                check(code == 0 and err == "", "%s, %s, run %d: %d %r" % (writer.name, errno_name, attempt, code, err))
                check(os.path.isfile(target) and same_output(writer, read(target)),
                      "%s, %s: no output" % (writer.name, errno_name))
                check(tagged(folder) == [os.path.basename(other)],
                      "%s, %s: left %s" % (writer.name, errno_name, tagged(folder)))


# ---------------------------------------------------------------- devices

def fill_scratch_dev():
    """Fills the empty tmpfs /dev of a mount namespace of the test's own
    (made as root) with the devices and descriptor names a run uses, so
    that nothing written there reaches the machine's own devices."""
    for name, minor in (("null", 3), ("zero", 5), ("random", 8), ("urandom", 9)):
        os.mknod("/dev/" + name, 0o666 | stat.S_IFCHR, os.makedev(1, minor))
    os.symlink("/proc/self/fd", "/dev/fd")
    for fd, name in enumerate(("stdin", "stdout", "stderr")):
        os.symlink("/proc/self/fd/%d" % fd, "/dev/" + name)


def scenario_devices():
    """Run as root in a mount namespace of its own whose /dev is a tmpfs
    with a null device and a block device: /dev/null is written into and
    stays a device; a block device is refused."""
    fill_scratch_dev()
    os.mknod("/dev/blk", 0o600 | stat.S_IFBLK, os.makedev(7, 0))
    for writer in WRITERS:
        reference(writer)
        for device, accepted in (("/dev/null", writer.name != "mat"), ("/dev/blk", False)):
            inputs = fresh_inputs("device-%s-%s" % (writer.name, os.path.basename(device)))
            target = writer.target(inputs)
            # The log commands name a file in -o's folder; a link there leads to the device.
            direct = writer.name in ("slice", "from-urdf")
            argv = [a.replace(target, device) for a in writer.argv(inputs)] if direct else writer.argv(inputs)
            if not direct:
                os.symlink(device, target)
            code, _, err = run(argv)
            named = device if direct else target
            if accepted:
                check(code == 0, "%s into %s: %d %r" % (writer.name, device, code, err))
            elif device == "/dev/blk":
                check(code == 1 and ("Output %s is a block device, not a file" % named) in err,
                      "%s into %s: %d %r" % (writer.name, device, code, err))
            else:
                check(code == 1 and "is not a regular file" in err, "%s into %s: %d %r" % (writer.name, device, code, err))
            kind = os.lstat(device).st_mode
            check(stat.S_ISCHR(kind) if device == "/dev/null" else stat.S_ISBLK(kind),
                  "%s: %s is no longer a device" % (writer.name, device))
            no_leftovers(writer, inputs, device)
            check(tagged("/dev") == [], "%s: left %s in /dev" % (writer.name, tagged("/dev")))


def main(argv):
    global VAXO, NO_FLOCK, EXAMPLES, WORK
    VAXO, NO_FLOCK, EXAMPLES, scenario, WORK = argv[1:6]
    {"kinds": scenario_kinds, "descriptors": scenario_descriptors, "signals": scenario_signals,
     "no-locks": scenario_no_locks, "devices": scenario_devices}[scenario]()
    for failure in FAILURES:
        print(failure)
    return 1 if FAILURES else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
