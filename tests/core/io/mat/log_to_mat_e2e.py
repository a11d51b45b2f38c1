#!/usr/bin/python3
"""`vaxo log convert --format mat` as a user runs it, through the launcher.
Logs come from the independent writer of tests/core/io/binary/make_logs.py
(the group logs of tests/gui/tools/cli/log/log_commands_e2e.py); every MAT
file is read by Python's own walk with zlib, scipy, Octave and matdump
(tests/support/mat_peers.py), and its names, order, sizes and values are
compared with what the log says.

Usage: log_to_mat_e2e.py <vaxo> <scenario> <work folder>
Prints what failed and exits 1, or exits 0.
"""

import fcntl
import math
import os
import re
import resource
import shutil
import signal
import subprocess
import sys
import threading
import time

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", "..", "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "tests", "support"))
sys.path.insert(0, os.path.join(ROOT, "tests", "gui", "tools", "cli", "log"))
import log_commands_e2e as lc  # noqa: E402
import make_logs as ml  # noqa: E402
import mat_peers as mp  # noqa: E402

NAN = float("nan")
SIMPLE = lc.SIMPLE_COLUMNS[1:]
FULL = (["pcRxTime", "pcTxTime", "hwRxTime", "hwTxTime", "sequence", "rxSequence", "pwmCmd", "innerEffortCmd",
         "deflection", "motorPosition", "motorVelocity", "deflectionVelocity", "orientationW", "orientationX",
         "orientationY", "orientationZ", "motorTemperature", "processorTemperature", "actuatorTemperature",
         "pressure", "forceXCmd", "forceYCmd", "forceZCmd", "torqueXCmd", "torqueYCmd", "torqueZCmd", "forceX",
         "forceY", "forceZ", "torqueX", "torqueY", "torqueZ", "focIdCmd", "focIqCmd", "focVdCmd", "focVqCmd",
         "innerFocIdCmd", "innerFocIqCmd", "innerFocVdCmd", "innerFocVqCmd", "focId", "focIq", "focVd", "focVq",
         "phaseCurrentA", "phaseCurrentB", "phaseCurrentC", "phaseVoltageA", "phaseVoltageB", "phaseVoltageC",
         "phaseDutyCycleA", "phaseDutyCycleB", "phaseDutyCycleC", "hallState", "resetButtonState", "mStopState",
         "commandLockState", "temperatureState", "positionLimitState", "velocityLimitState", "effortLimitState"]
        + ["state%d" % i for i in range(1, 10)] + ["ledR", "ledG", "ledB", "ledA"])
DEBUG = ["ledCmdR", "ledCmdG", "ledCmdB", "ledCmdA", "drivetrainState"] + ["debug%d" % i for i in range(1, 10)]
IO = ["pcRxTime", "pcTxTime", "hwRxTime", "hwTxTime"] + ["%s%d" % (b, p) for b in "abcdef" for p in range(1, 9)]
MOBILE = ["pcRxTime", "pcTxTime", "hwRxTime", "hwTxTime", "accelX", "accelY", "accelZ", "gyroX", "gyroY", "gyroZ",
          "magnetometerX", "magnetometerY", "magnetometerZ", "altitude", "orientationW", "orientationX",
          "orientationY", "orientationZ", "gpsLatitude", "gpsLongitude", "gpsAltitude", "gpsHeading",
          "gpsHorizontalAccuracy", "gpsVerticalAccuracy", "gpsTimestamp", "arOrientationW", "arOrientationX",
          "arOrientationY", "arOrientationZ", "arPositionX", "arPositionY", "arPositionZ", "arQuality",
          "batteryLevel"]
VIEWS = {"simple": SIMPLE, "full": SIMPLE + FULL, "debug": SIMPLE + FULL + DEBUG, "io": IO, "mobile": MOBILE}
COUNTS = {"simple": 18, "full": 92, "debug": 106, "io": 53, "mobile": 35}

VAXO = None
WORK = None


def check(condition, what):
    return mp.check(condition, what)


def run(*args, timeout=120):
    p = subprocess.run([VAXO] + list(args), capture_output=True, text=True, timeout=timeout)
    return p.returncode, p.stdout, p.stderr


def expected_values(view, expected, modules):
    """What the log says, per variable: a column-major list, or None where
    the log fixes no value the test can state independently."""
    rows = len(expected)
    out = {"time": [(sync - 1_000_000) * 1e-6 for sync, _ in expected]}

    def per_module(fn):
        return [fn(g, m, members[m]) for m in range(modules) for g, (_, members) in enumerate(expected)]

    if view in ("simple", "full", "debug"):
        for name in ("voltage", "velocity", "effort", "motorCurrent", "windingTemperature", "ambientTemperature"):
            out[name] = per_module(lambda g, m, mem, n=name: lc.f32(mem[0][n]))
        for name in ("gyroX", "windingCurrent", "positionCmd", "accelZ"):
            out[name] = [NAN] * (rows * modules)
    if view in ("full", "debug"):
        out["deflection"] = per_module(lambda g, m, mem: lc.f32(mem[0]["deflection"]))
        out["pcRxTime"] = per_module(lambda g, m, mem: mem[1] * 1e-6)
        out["rxSequence"] = per_module(lambda g, m, mem: float(mem[2]))
        out["state1"] = [float(g) for g in range(rows)]
        for i in range(2, 10):
            out["state%d" % i] = [NAN] * rows
        for name in ("ledR", "ledG", "ledB", "ledA", "mStopState", "temperatureState", "positionLimitState"):
            out[name] = [NAN] * (rows * modules)
    if view == "debug":
        for name in ("ledCmdR", "ledCmdA", "drivetrainState", "debug1", "debug9"):
            out[name] = [NAN] * (rows * modules)
    if view in ("io", "mobile"):
        out["pcRxTime"] = per_module(lambda g, m, mem: mem[1] * 1e-6)
        out["a1" if view == "io" else "gpsLatitude"] = [NAN] * (rows * modules)
    if view == "mobile":
        out["arQuality"] = [NAN] * (rows * modules)
    return out


def check_mat(path, view, rows, modules, values):
    names = ["time"] + VIEWS[view]
    check(len(names) == COUNTS[view], "%s has %d names in the test" % (view, len(names)))
    dims = {n: (rows, 1 if n == "time" or n.startswith("state") and view in ("full", "debug") else modules)
            for n in names}
    layout = mp.read_layout(path)
    scipy = mp.read_scipy(path)
    octave = mp.read_octave(path)
    matdump = mp.read_matdump(path, [])
    for reader, got in (("layout", layout), ("scipy", scipy), ("octave", octave), ("matdump", matdump)):
        check([n for n, _, _ in got] == names, "%s %s: names %s" % (view, reader, [n for n, _, _ in got][:6]))
        for n, d, _ in got:
            check(d == dims.get(n), "%s %s: %s is %s, expected %s" % (view, reader, n, d, dims.get(n)))
    # Every value the same in our walk, scipy and Octave, and the known ones as the log says.
    for (n, _, a), (_, _, b), (_, _, c) in zip(layout, scipy, octave):
        check(len(a) == len(b) == len(c) and all(mp.same(x, y) and mp.same(y, z) for x, y, z in zip(a, b, c)),
              "%s %s: the readers disagree" % (view, n))
        want = values.get(n)
        if want is not None:
            bad = [i for i, (x, y) in enumerate(zip(b, want)) if not (mp.same(x, y) or abs(x - y) <= 1e-12 * abs(y))]
            check(len(b) == len(want) and not bad,
                  "%s %s: %s (first bad %s: %r, expected %r)" % (view, n, "differs", bad[:1], b[bad[0]] if bad else
                                                                  None, want[bad[0]] if bad else None))


def scenario_views():
    log = os.path.join(WORK, "run.2.vaxolog")
    expected = lc.group_log(log)
    for view in VIEWS:
        out = os.path.join(WORK, "out-" + view)
        code, stdout, stderr = run("log", "convert", "--view", view, "-i", log, "-o", out)
        target = os.path.join(out, "run.2.mat")
        check(code == 0, "%s: exit %d %r" % (view, code, stderr))
        check(stdout == "Converting 1 file(s)...\nConverted %s to %s (%s)\n" % (log, target, view),
              "%s: stdout %r" % (view, stdout))
        check(os.listdir(out) == ["run.2.mat"], "%s: left in the output folder: %s" % (view, os.listdir(out)))
        check_mat(target, view, len(expected), len(lc.MODULES), expected_values(view, expected, len(lc.MODULES)))


def scenario_shapes():
    """An empty log (0-row variables), one module, and many modules."""
    empty = os.path.join(WORK, "empty.vaxolog")
    log = ml.Log()
    log.address_map(lc.MODULES)
    log.entry("Feedback", lc.MODULES[0], 5, lc.feedback(0, 1, lc.values_of(0, 1, 0)))
    with open(empty, "wb") as f:
        f.write(log.data)
    for view in ("full", "io"):
        code, _, stderr = run("log", "convert", "--view", view, "-i", empty, "-o", os.path.join(WORK, "e-" + view))
        check(code == 0, "empty %s: %d %r" % (view, code, stderr))
        check_mat(os.path.join(WORK, "e-" + view, "empty.mat"), view, 0, len(lc.MODULES), {})
    for count in (1, 40):
        modules = [ml.pack_address("10.0.%d.%d" % (i // 200, i % 200 + 1), 16665, 0) for i in range(count)]
        path = os.path.join(WORK, "m%d.vaxolog" % count)
        log = ml.Log()
        log.address_map(modules)
        t = 2_000_000
        sync = []
        for g in range(3):
            for i, a in enumerate(modules):
                log.entry("Feedback", a, t, lc.feedback(0, g, lc.values_of(0, g, i)))
                t += 11
            sync.append(t - 11)
        with open(path, "wb") as f:
            f.write(log.data)
        code, _, stderr = run("log", "convert", "-i", path)
        check(code == 0, "%d modules: %d %r" % (count, code, stderr))
        # Without a start-time record the first group's time is the start.
        values = {"time": [(s - sync[0]) * 1e-6 for s in sync],
                  "voltage": [lc.f32(lc.values_of(0, g, i)["voltage"]) for i in range(count) for g in range(3)]}
        check_mat(os.path.join(WORK, "m%d.mat" % count), "simple", 3, count, values)


def scenario_encodings():
    """LED colours and alpha, and the encoded states, as the feedback holds them."""
    root_pb, _ = ml.protos()
    path = os.path.join(WORK, "enc.vaxolog")
    log = ml.Log()
    log.address_map(lc.MODULES)
    log.start(1_000_000)
    t = 1_000_010
    for g in range(2):
        for m, addr in enumerate(lc.MODULES):
            root = root_pb.RootMessage()
            root.echo.tx_time = 1000 + g
            root.echo.sequence_number = g
            root.feedback.voltage = 24.0
            if m == 0:
                root.feedback.led.r, root.feedback.led.g, root.feedback.led.b = 255, 0, 51
            elif m == 1:
                root.feedback.led.r, root.feedback.led.a = 10, 128
            elif m == 3:
                s = root.module_state
                s.m_stop = s.MSTOP_STATE_TRIGGERED
                s.temperature = s.TEMP_STATE_CRITICAL
                s.position_limits = s.SAFETY_LIMIT_STATE_UNINITIALIZED
                s.velocity_limits = s.SAFETY_LIMIT_STATE_BELOW
                s.command_lifetime = s.COMMAND_LIFETIME_STATE_UNLOCKED
                s.drivetrain = s.DRIVETRAIN_STATE_SAFETY_FAULT
            log.entry("Feedback", addr, t, ml.frame(root.SerializeToString(), lc.SUBS[addr]))
            t += 5
    with open(path, "wb") as f:
        f.write(log.data)
    code, _, stderr = run("log", "convert", "--view", "debug", "-i", path)
    check(code == 0, "encodings: %d %r" % (code, stderr))
    got = {n: v for n, _, v in mp.read_scipy(os.path.join(WORK, "enc.mat"))}

    def at(name, m):
        return got[name][m * 2:(m + 1) * 2]

    def want(name, m, values):
        v = at(name, m)
        check(all(mp.same(a, b) or abs(a - b) < 1e-12 for a, b in zip(v, values)) and len(v) == len(values),
              "%s of module %d: %s, expected %s" % (name, m, v, values))

    want("ledR", 0, [1.0, 1.0])
    want("ledB", 0, [0.2, 0.2])
    want("ledA", 0, [NAN, NAN])
    want("ledA", 1, [128 / 255.0] * 2)
    for name in ("ledR", "ledG", "ledB", "ledA", "ledCmdR"):
        want(name, 2, [NAN, NAN])
    for name, value in (("mStopState", 1.0), ("temperatureState", 1.0), ("positionLimitState", 10.0),
                        ("velocityLimitState", -2.0), ("commandLockState", -1.0), ("drivetrainState", 4.0)):
        want(name, 3, [value, value])
        want(name, 2, [NAN, NAN])


def big_log(groups_x2):
    log = os.path.join(WORK, "big.vaxolog")
    lc.big_log(log, groups_x2)
    return log


def scenario_interrupt():
    """kill -9 and SIGINT mid-export: no .mat under the final name, an
    earlier one kept; after SIGINT no temporary file or folder either. The
    log is the smallest whose export keeps its columns in a folder, and each
    signal goes while the export is stopped where it has made that folder
    (its test seam), so that the signal always lands inside the export,
    however fast it is."""
    log = big_log(34000)
    out = os.path.join(WORK, "big.mat")
    for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGKILL):
        with open(out, "w") as f:
            f.write("earlier output\n")
        p = subprocess.Popen([VAXO, "log", "convert", "--view", "debug", "-i", log],
                             env=dict(os.environ, VAXO_TEST_STOP_AT_LOCK=".mat-tmp."),
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        _, status = os.waitpid(p.pid, os.WUNTRACED)
        stopped = os.WIFSTOPPED(status)
        check(stopped and any(n.startswith(".big.mat-tmp.") for n in os.listdir(WORK)),
              "%s: the conversion did not stop where it made its folder" % sig.name)
        if stopped:
            p.send_signal(sig)
        while os.WIFSTOPPED(status):
            os.kill(p.pid, signal.SIGCONT)
            _, status = os.waitpid(p.pid, os.WUNTRACED)
        p.returncode = os.waitstatus_to_exitcode(status)
        check(open(out).read() == "earlier output\n", "%s: the earlier output changed" % sig.name)
        left = sorted(n for n in os.listdir(WORK) if n not in ("big.vaxolog", "big.mat"))
        if sig != signal.SIGKILL:
            check(p.returncode == -sig, "%s: exit %s" % (sig.name, p.returncode))
            check(left == [], "%s: left behind: %s" % (sig.name, left))
        else:
            # What a killed run leaves blocks nothing: the next export of the
            # same output succeeds and removes it, as its lock is free, even
            # the export of a log too small to need a folder of its own.
            check(any(n.startswith(".big.mat-tmp.") for n in left), "SIGKILL: no folder left to clean: %s" % left)
            lc.big_log(log, 10)
            code, _, stderr = run("log", "convert", "-i", log)
            left = sorted(n for n in os.listdir(WORK) if n not in ("big.vaxolog", "big.mat"))
            check(code == 0 and left == [], "after SIGKILL: %d %r, left: %s" % (code, stderr, left))


def held(path):
    """An open descriptor holding the flock a live export holds on its storage."""
    fd = os.open(path, os.O_RDONLY)
    fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
    return fd


def scenario_temporary_storage():
    """A log whose columns go to mapped files (over 2 MiB each): the export's
    folder is its own, so no file of the user's is deleted or reused, a
    killed run's leftover is removed, a live run's is not, and two exports
    into one folder both finish. The four exports touch separate folders and
    run at once, so that the scenario takes the time of about one of them."""
    # Four modules of 68,000 rows: 2.2 MB per column, just over the 2 MiB
    # that native memory holds.
    log = big_log(34000)
    data = open(log, "rb").read()
    notes = b"notes of the run, not a temporary file\n"

    def files(folder):
        return {n: open(os.path.join(folder, n), "rb").read() for n in os.listdir(folder)
                if os.path.isfile(os.path.join(folder, n))}

    def start(*args):
        return subprocess.Popen([VAXO] + list(args), stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)

    # A log named run.tmp, beside a killed run's leftover, a live run's
    # folder and an older, untagged one that may as well be a person's.
    dl = os.path.join(WORK, "dl")
    os.makedirs(dl)
    with open(os.path.join(dl, "run.tmp"), "wb") as f:
        f.write(data)
    for name, inner in ((".run.mat-tmp.vaxo~Killed", "vaxo~0.tmp"), (".run.mat-tmp.vaxo~Living", "vaxo~0.tmp"),
                        (".run.mat-tmp.Killed", "0.tmp")):
        os.makedirs(os.path.join(dl, name))
        with open(os.path.join(dl, name, inner), "wb") as f:
            f.write(b"\x00" * 4096)
    living = held(os.path.join(dl, ".run.mat-tmp.vaxo~Living"))
    # A notes file run.tmp beside run.vaxolog.
    beside = os.path.join(WORK, "beside")
    os.makedirs(beside)
    os.symlink(log, os.path.join(beside, "run.vaxolog"))
    with open(os.path.join(beside, "run.tmp"), "wb") as f:
        f.write(notes)
    # And two exports of the same name into one folder at once.
    both = os.path.join(WORK, "both")
    runs = {
        "run.tmp": start("log", "convert", "-i", os.path.join(dl, "run.tmp")),
        "beside notes": start("log", "convert", "-i", os.path.join(beside, "run.vaxolog")),
        "concurrent export 1": start("log", "convert", "-i", log, "-o", both),
        "concurrent export 2": start("log", "convert", "-i", log, "-o", both),
    }
    deadline = time.monotonic() + 200
    for what, p in runs.items():
        _, err = p.communicate(timeout=max(1, deadline - time.monotonic()))
        check(p.returncode == 0 and err == "", "%s: %d %r" % (what, p.returncode, err))

    check(open(os.path.join(dl, "run.tmp"), "rb").read() == data, "the log named run.tmp changed")
    check(sorted(os.listdir(dl)) == [".run.mat-tmp.Killed", ".run.mat-tmp.vaxo~Living", "run.mat", "run.tmp"],
          "dl holds %s" % os.listdir(dl))
    check(files(os.path.join(dl, ".run.mat-tmp.vaxo~Living")) == {"vaxo~0.tmp": b"\x00" * 4096},
          "the live run's folder was touched")
    check(files(os.path.join(dl, ".run.mat-tmp.Killed")) == {"0.tmp": b"\x00" * 4096},
          "the untagged folder was touched")
    os.close(living)
    reference = mp.read_layout(os.path.join(dl, "run.mat"))
    rows, modules = reference[1][1]
    check(reference[0][0] == "time" and rows * modules * 8 > 2 * 1024 * 1024,
          "run.mat's columns are too small to be mapped: %s" % (reference[1][:2],))

    check(open(os.path.join(beside, "run.tmp"), "rb").read() == notes, "the notes file run.tmp changed")
    check(sorted(os.listdir(beside)) == ["run.mat", "run.tmp", "run.vaxolog"], "beside holds %s" % os.listdir(beside))

    check(os.listdir(both) == ["big.mat"], "both holds %s" % os.listdir(both))
    got = mp.read_layout(os.path.join(both, "big.mat"))
    check([(n, d) for n, d, _ in got] == [(n, d) for n, d, _ in reference] and
          all(len(a) == len(b) and all(mp.same(x, y) for x, y in zip(a, b)) for (_, _, a), (_, _, b) in zip(got, reference)),
          "the concurrent export differs from the single one")


def scenario_full_disk():
    """Run inside a mount namespace with a small tmpfs at WORK/disk."""
    disk = os.path.join(WORK, "disk")
    out = os.path.join(disk, "big.mat")
    with open(out, "w") as f:
        f.write("earlier output\n")
    # Columns in native memory with a file that does not fit, and columns
    # too large for native memory whose mapped files do not fit.
    for groups_x2, view in ((3000, "debug"), (40000, "simple")):
        log = big_log(groups_x2)
        code, _, stderr = run("log", "convert", "--view", view, "-i", log, "-o", disk)
        check(code == 1 and stderr.count("\n") == 1 and "No space left on device" in stderr,
              "%s on a full disk: %d %r" % (view, code, stderr))
        # The output is named, never the temporary already gone.
        check(out in stderr and "vaxo~" not in stderr, "%s on a full disk names %r" % (view, stderr))
        check(open(out, "rb").read() == b"earlier output\n", "the earlier output changed")
        check(os.listdir(disk) == ["big.mat"], "left on the disk: %s" % os.listdir(disk))


def scenario_refusals():
    log = os.path.join(WORK, "x.mat")
    lc.group_log(log, 1)
    before = open(log, "rb").read()
    code, _, stderr = run("log", "convert", "-i", log)
    check(code == 2 and "input" in stderr and stderr.count("\n") == 1, "x.mat onto itself: %d %r" % (code, stderr))
    check(open(log, "rb").read() == before, "the input changed")
    bad = os.path.join(WORK, "nomap.vaxolog")
    with open(bad, "wb") as f:
        f.write(ml.struct.pack(">Iq", ml.START_TIME, 5))
    out = os.path.join(WORK, "nomap.mat")
    with open(out, "w") as f:
        f.write("earlier output\n")
    code, _, stderr = run("log", "convert", "-i", bad)
    check(code == 1 and stderr == "%s: Log must contain an address map\n" % bad, "no map: %r" % stderr)
    check(open(out).read() == "earlier output\n", "an unusable log replaced the earlier output")
    check(sorted(os.listdir(WORK)) == ["nomap.mat", "nomap.vaxolog", "x.mat"], "left: %s" % os.listdir(WORK))


def run_through_seam(args, stop, passed, change):
    """Runs the command stopping itself at read offset stop
    (VAXO_TEST_STOP_AT_READ), once per pass over the log; at the stop after
    passed ones, change(pid) alters the log while the command is certainly
    reading it; every later stop is let go. Returns (exit code, stderr), or
    None when the command never stopped there."""
    p = subprocess.Popen([VAXO] + args, env=dict(os.environ, VAXO_TEST_STOP_AT_READ=str(stop)),
                         stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    changed = False
    while True:
        _, status = os.waitpid(p.pid, os.WUNTRACED)
        if not os.WIFSTOPPED(status):
            break
        if passed == 0 and not changed:
            change(p.pid)
            changed = True
        passed -= 1
        os.kill(p.pid, signal.SIGCONT)
    err = p.stderr.read().decode()
    p.stderr.close()
    p.returncode = os.waitstatus_to_exitcode(status)
    return (p.returncode, err) if changed else None


def same_variables(a, b):
    return [(n, d) for n, d, _ in a] == [(n, d) for n, d, _ in b] and \
        all(len(x) == len(y) and all(mp.same(u, v) for u, v in zip(x, y)) for (_, _, x), (_, _, y) in zip(a, b))


INTERNAL_WORDS = ("matrix", "Matrix", "Index", "index", "bad_alloc")


def scenario_changed_while_read():
    """Both passes of the export read the log as it was at its open. Entries
    appended before, between or during the passes (a log still being
    recorded) are not read: the MAT file holds exactly what an export of the
    log as it was opened holds. A log cut and written again to its length or
    beyond fails naming the log, "<log> changed while it was read"; one
    written again shorter than it was opened, "became shorter". The command
    stops itself where the test asks, so each change comes while the log is
    certainly open and being read: at the start of either pass or inside
    one. No text of a matrix or an index reaches the user, the earlier
    output stays and nothing is left."""
    log = os.path.join(WORK, "rec.vaxolog")
    lc.group_log(log, 3000)
    data = open(log, "rb").read()
    # Another recording, of other values, longer than the first.
    other = os.path.join(WORK, "other.vaxolog")
    lc.big_log(other, 2000)
    again = open(other, "rb").read()
    os.remove(other)
    check(len(again) > len(data) > 8 * 32768, "logs of %d and %d bytes" % (len(data), len(again)))
    header_size = 8 + 8 * len(lc.MODULES) + 12 + 12
    more = data[header_size:] * 2  # what the recorder appends: whole groups
    out = os.path.join(WORK, "out")
    target = os.path.join(out, "rec.mat")
    code, _, stderr = run("log", "convert", "--view", "full", "-i", log, "-o", os.path.join(WORK, "ref"))
    check(code == 0 and stderr == "", "the reference export: %d %r" % (code, stderr))
    reference = mp.read_scipy(os.path.join(WORK, "ref", "rec.mat"))
    check(reference[0][0] == "time" and reference[0][1] == (3000, 1), "the reference holds %s" % (reference[0][:2],))

    def append(pid):
        with open(log, "ab") as f:
            f.write(more)

    def recording(pid):
        # A recorder that goes on appending for as long as the export runs.
        def keep_appending():
            while os.path.exists("/proc/%d" % pid) and not done:
                with open(log, "ab") as f:
                    f.write(more[:4096])
        thread = threading.Thread(target=keep_appending)
        thread.start()
        threads.append(thread)

    def rewritten(start, end):
        def change(pid):
            os.truncate(log, start)
            with open(log, "r+b") as f:
                f.seek(start)
                f.write(again[start:end])
        return change

    changed = "%s changed while it was read\n" % log
    shorter = "%s became shorter while it was read\n" % log
    half, quarter = len(data) // 2, len(data) // 4
    cases = [  # what, where the command stops, stops passed before the change, the change, failure (None: the MAT)
        ("appended before the first pass reads", 0, 0, append, None),
        ("appended between the passes", 0, 1, append, None),
        ("appended while the first pass reads", half, 0, append, None),
        ("appended while the second pass reads", half, 1, append, None),
        ("still being recorded through both passes", 0, 0, recording, None),
        ("cut and written again to its length between the passes", 0, 1, rewritten(0, len(data)), changed),
        ("cut and written again, longer, between the passes", 0, 1, rewritten(0, len(again)), changed),
        ("cut and written again while the first pass reads", half, 0, rewritten(quarter, len(again)), changed),
        ("cut and written again while the second pass reads", half, 1, rewritten(quarter, len(data)), changed),
        ("cut and written again, shorter, between the passes", 0, 1, rewritten(0, half), shorter),
    ]
    for what, stop, passed, change, failure in cases:
        with open(log, "wb") as f:
            f.write(data)
        if os.path.isdir(out):
            shutil.rmtree(out)
        os.makedirs(out)
        with open(target, "wb") as f:
            f.write(b"earlier output")
        threads, done = [], False
        result = run_through_seam(["log", "convert", "--view", "full", "-i", log, "-o", out], stop, passed, change)
        done = True
        for thread in threads:
            thread.join()
        if not check(result is not None, "%s: the command never stopped there" % what):
            continue
        code, err = result
        check(not any(word in err for word in INTERNAL_WORDS), "%s: an internal text: %r" % (what, err))
        if failure is None:
            check(code == 0 and err == "", "%s: %d %r" % (what, code, err))
            check(os.listdir(out) == ["rec.mat"], "%s: the output folder holds %s" % (what, os.listdir(out)))
            check(code != 0 or same_variables(mp.read_scipy(target), reference),
                  "%s: the MAT file is not the log as it was opened" % what)
        else:
            check(code == 1 and err.endswith(failure), "%s: %d %r" % (what, code, err[-300:]))
            check(os.listdir(out) == ["rec.mat"] and open(target, "rb").read() == b"earlier output",
                  "%s: the output folder holds %s" % (what, os.listdir(out)))


def scenario_memory():
    """An export that runs out of memory (an address-space limit set on the
    command once it has started, RLIMIT_AS as ulimit -v sets it) fails with
    "Not enough memory to convert <log>", the earlier output kept and
    nothing left, wherever the memory runs out: the columns in native
    memory, the mapped files of larger columns, the compression threads and
    their work. The command stops itself before it reads the log, where the
    limit is set at a margin above what it holds then; with the smallest
    margin it fails for certain, with a larger one it may finish, and then
    its file is whole."""
    for groups_x2, view, margins in ((3000, "full", (4, 16, 32, 48, 96)), (34000, "simple", (4, 64, 200, 300))):
        log = big_log(groups_x2)
        out = os.path.join(WORK, "out")
        os.makedirs(out, exist_ok=True)
        target = os.path.join(out, "big.mat")
        for margin in margins:
            what = "%d groups, %s, %d MiB above the start" % (groups_x2 * 2, view, margin)
            with open(target, "wb") as f:
                f.write(b"earlier output")
            sizes = []

            def limit(pid):
                status = open("/proc/%d/status" % pid).read()
                size = int(re.search(r"^VmSize:\s+(\d+) kB", status, re.M).group(1)) * 1024
                sizes.append(size)
                if size < 1 << 40:
                    resource.prlimit(pid, resource.RLIMIT_AS, (size + (margin << 20), size + (margin << 20)))
                else:
                    os.kill(pid, signal.SIGKILL)

            result = run_through_seam(["log", "convert", "--view", view, "-i", log, "-o", out], 0, 0, limit)
            if not check(result is not None, "%s: the command never stopped" % what):
                continue
            if sizes[0] >= 1 << 40:
                return  # a sanitized build reserves terabytes of shadow: no limit tells there
            code, err = result
            if code == 0 and margin > 4:
                check(err == "" and os.listdir(out) == ["big.mat"] and mat_variables(target) > 0,
                      "%s: finished with %r, %s" % (what, err, os.listdir(out)))
                continue
            check(code == 1 and err == "Not enough memory to convert %s\n" % log, "%s: %d %r" % (what, code, err))
            check(os.listdir(out) == ["big.mat"] and open(target, "rb").read() == b"earlier output",
                  "%s: the output folder holds %s" % (what, os.listdir(out)))
            check(sorted(os.listdir(WORK)) == ["big.vaxolog", "out"], "%s: left %s" % (what, os.listdir(WORK)))


def mat_variables(path):
    """How many variables scipy finds in a MAT file (0 when it can't read it)."""
    try:
        return len(mp.read_scipy(path))
    except Exception:  # noqa: BLE001 - any failure to read is no MAT file
        return 0

def main(argv):
    global VAXO, WORK
    VAXO, scenario, WORK = argv[1], argv[2], argv[3]
    globals()["scenario_" + scenario.replace("-", "_")]()
    for f in mp.FAILURES[:60]:
        print(f)
    return 1 if mp.FAILURES else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
