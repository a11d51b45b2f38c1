#!/usr/bin/python3
"""The log commands as a user runs them, through the launcher, checked by
Python alone: logs are written by the independent writer of
tests/core/io/binary/make_logs.py, CSV files are read with the csv module
and their numbers compared with Python's decimal rounding (half-even, three
digits), and rewritten logs are compared byte for byte with what the input
says they must hold.

Usage: log_commands_e2e.py <vaxo> <scenario> <work folder>
A scenario prints what failed and exits 1, or exits 0.
"""

import concurrent.futures
import csv
import fcntl
import math
import os
import pty
import random
import re
import resource
import shutil
import signal
import struct
import subprocess
import sys
from decimal import Decimal, ROUND_HALF_EVEN

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.normpath(os.path.join(HERE, "..", "..", "..", "..", "core", "io", "binary")))
import make_logs as ml  # noqa: E402
sys.path.insert(0, os.path.normpath(os.path.join(HERE, "..", "..", "..", "..", "support")))
import interrupts  # noqa: E402

SOURCE = os.path.dirname(os.path.abspath(__file__))
VAXO = None
WORK = None
FAILURES = []

B1 = ml.pack_address("192.168.0.13", 16665, 0)
UNKNOWN = ml.pack_address("192.168.0.99", 16665, 0)
MODULES = [ml.A1, ml.A2, ml.A3, B1]
SUBS = {ml.A1: 0, ml.A2: 0, ml.A3: 3, B1: 0}


def check(condition, what):
    if not condition:
        FAILURES.append(what)
    return condition


def run(*args, env=None, timeout=120):
    full = dict(os.environ)
    if env:
        full.update(env)
    p = subprocess.run([VAXO] + list(args), capture_output=True, text=True, env=full, timeout=timeout)
    return p.returncode, p.stdout, p.stderr


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def csv_number(x):
    """The CSV text of a double: half-even at three digits of its exact value."""
    if math.isnan(x):
        return ""
    d = Decimal(x).quantize(Decimal("0.001"), rounding=ROUND_HALF_EVEN)
    s = format(abs(d), "f")
    if "." in s:
        s = s.rstrip("0").rstrip(".")
    return ("-" if math.copysign(1.0, x) < 0 else "") + s


# Values that test the rounding: ties on either side, carries, -0.
TRICKY = [0.0625, 0.1875, 0.0375, 0.0005, 1.0005, 0.9996, -0.0001, 3.14159265, -2.71828, 123.4565, 2.5, 1e6 + 0.0625]


def values_of(sub, seq, module):
    base = TRICKY[(seq * 4 + module) % len(TRICKY)]
    return {
        "voltage": 24.0 + base,
        "velocity": base,
        "effort": -base * 3.3,
        "motorCurrent": base / 7.0,
        "windingTemperature": 40.0 + module + seq / 8.0,
        "ambientTemperature": -base,
        "deflection": base * 1000.0,
    }


def feedback(sub, seq, values, echo=True):
    root_pb, _ = ml.protos()
    root = root_pb.RootMessage()
    if echo:
        root.echo.tx_time = 1000 + seq
        root.echo.sequence_number = seq
    root.feedback.voltage = values["voltage"]
    root.feedback.ambient_temperature = values["ambientTemperature"]
    a = root.feedback.actuator_feedback
    a.velocity = values["velocity"]
    a.effort = values["effort"]
    a.motor_current = values["motorCurrent"]
    a.winding_temperature = values["windingTemperature"]
    a.deflection = values["deflection"]
    return ml.frame(root.SerializeToString(), sub)


def group_log(path, groups=5):
    """Four modules; each group has every module once, one module twice (its
    second packet counts), plus entries that must change nothing. Returns
    the expected groups: [(syncTime, [(module values, timestamp, rxSeq)])]."""
    log = ml.Log()
    log.address_map(MODULES)
    log.start(1_000_000)
    log.time_offset(1_700_000_000_000_000)
    t = 1_000_100
    expected = []
    received = [0] * len(MODULES)
    for seq in range(groups):
        members = [None] * len(MODULES)
        order = list(range(len(MODULES)))
        order = order[seq % 4:] + order[:seq % 4]
        for step, m in enumerate(order):
            addr = MODULES[m]
            if step == 1:  # an earlier packet that the next one of the same module replaces
                log.entry("Feedback", addr, t, feedback(SUBS[addr], seq, values_of(SUBS[addr], seq + 50, m)))
                received[m] += 1
                t += 3
                log.entry("Feedback", UNKNOWN, t, feedback(0, seq, values_of(0, seq, 0)))
                log.entry("Feedback", addr, t, feedback(SUBS[addr], seq, values_of(0, seq, 1), echo=False))
                log.entry("Info", addr, t, ml.info_frame(SUBS[addr], "m%d" % m))
                log.entry("UserState", 0, t, ml.user_state([1.0 * seq]))
                t += 3
            v = values_of(SUBS[addr], seq, m)
            log.entry("Feedback", addr, t, feedback(SUBS[addr], seq, v))
            members[m] = (v, t, received[m])
            received[m] += 1
            t += 7
        expected.append((max(ts for _, ts, _ in members), members))
    # A group that never completes.
    log.entry("Feedback", MODULES[0], t, feedback(0, 99, values_of(0, 99, 0)))
    with open(path, "wb") as f:
        f.write(log.data)
    return expected


SIMPLE_COLUMNS = ["time", "positionCmd", "velocityCmd", "effortCmd", "position", "velocity", "effort", "accelX",
                  "accelY", "accelZ", "gyroX", "gyroY", "gyroZ", "motorCurrent", "windingCurrent",
                  "ambientTemperature", "windingTemperature", "voltage"]


def read_csv(path):
    with open(path, newline="", encoding="ascii") as f:
        return list(csv.reader(f))


def scenario_convert(view):
    log = os.path.join(WORK, "run.2.vaxolog")
    expected = group_log(log)
    out = os.path.join(WORK, "out")
    code, stdout, stderr = run("log", "convert", "--format", "csv", "--view", view, "-i", log, "-o", out)
    target = os.path.join(out, "run.2.csv")
    check(code == 0, "exit code %d: %s" % (code, stderr))
    check(stdout == "Converting 1 file(s)...\nConverted %s to %s (%s)\n" % (log, target, view), "stdout: " + stdout)
    rows = read_csv(target)
    width = 20 if view == "simple" else 85
    header = rows[0]
    check(len(header) == width, "header has %d fields" % len(header))
    check(header[:2] == ["sequence", "id"] and header[2:20] == SIMPLE_COLUMNS, "header: %s" % header[:20])
    if view == "full":
        check(header[20] == "pcRxTime" and header[24] == "sequence" and header[25] == "rxSequence",
              "full header: %s" % header[20:26])
    data = rows[1:]
    check(len(data) == len(expected) * len(MODULES), "%d rows for %d groups" % (len(data), len(expected)))
    col = {name: i for i, name in reversed(list(enumerate(header)))}
    for g, (sync, members) in enumerate(expected):
        for m, (v, ts, rxseq) in enumerate(members):
            row = data[g * len(MODULES) + m]
            where = "group %d module %d" % (g, m)
            check(len(row) == width, where + ": %d fields" % len(row))
            check(row[0] == str(g) and row[1] == str(m), where + ": sequence/id %s" % row[:2])
            check(row[col["time"]] == str(sync), where + ": time %s, expected %d" % (row[col["time"]], sync))
            for name in ("voltage", "velocity", "effort", "motorCurrent", "windingTemperature", "ambientTemperature"):
                want = csv_number(f32(v[name]))
                check(row[col[name]] == want, where + ": %s %r, expected %r" % (name, row[col[name]], want))
            for name in ("gyroX", "windingCurrent", "positionCmd"):
                check(row[col[name]] == "", where + ": %s should be empty, is %r" % (name, row[col[name]]))
            if view == "full":
                check(row[col["pcRxTime"]] == str(ts), where + ": pcRxTime %s" % row[col["pcRxTime"]])
                check(row[25] == str(rxseq), where + ": rxSequence %s, expected %d" % (row[25], rxseq))
                want = csv_number(f32(v["deflection"]))
                check(row[col["deflection"]] == want, where + ": deflection %r, expected %r" % (row[col["deflection"]], want))
    leftovers = [n for n in os.listdir(out) if n != "run.2.csv"]
    check(leftovers == [], "files left beside the output: %s" % leftovers)


def scenario_convert_simple():
    scenario_convert("simple")


def scenario_convert_full():
    scenario_convert("full")


def scenario_convert_refusals():
    log = os.path.join(WORK, "x.csv")
    group_log(log, 1)
    before = open(log, "rb").read()
    code, _, stderr = run("log", "convert", "--format", "csv", "-i", log)
    check(code == 2, "x.csv converted onto itself: exit %d" % code)
    check("input" in stderr and stderr.count("\n") == 1, "stderr: %r" % stderr)
    check(open(log, "rb").read() == before, "the input changed")
    link = os.path.join(WORK, "link.vaxolog")
    os.symlink(log, link)
    code, _, _ = run("log", "convert", "--format", "csv", "-i", link, "-o", os.path.join(WORK, "sub", ".."))
    check(open(log, "rb").read() == before, "the input changed through a link")
    code, stdout, stderr = run("log", "convert", "-i", log)
    check(code == 0 and os.path.isfile(os.path.join(WORK, "x.mat")) and open(log, "rb").read() == before,
          "mat: %d %r %r" % (code, stdout, stderr))
    code, stdout, stderr = run("log", "convert", "--format", "csv", "--view", "debug", "-i", log)
    check(code == 1 and stderr == "FeedbackView 'Debug' is not supported.\n" and stdout == "",
          "debug: %d %r %r" % (code, stdout, stderr))
    missing = os.path.join(WORK, "missing.vaxolog")
    code, _, stderr = run("log", "convert", "--format", "csv", "-i", missing, "-o", os.path.join(WORK, "never"))
    check(code == 1 and stderr == "File not found: %s\n" % missing, "missing: %r" % stderr)
    check(not os.path.exists(os.path.join(WORK, "never")), "an output folder was made for a missing input")
    bad = os.path.join(WORK, "nomap.vaxolog")
    with open(bad, "wb") as f:
        f.write(struct.pack(">Iq", ml.START_TIME, 5))
    code, _, stderr = run("log", "convert", "--format", "csv", "-i", bad, "-o", os.path.join(WORK, "never"))
    check(code == 1 and stderr == "%s: Log must contain an address map\n" % bad, "no map: %r" % stderr)
    check(not os.path.exists(os.path.join(WORK, "never")), "an output folder was made for an unusable input")


def scenario_kill():
    """A conversion killed half-way leaves nothing under the final name and an
    earlier output as it was."""
    log = os.path.join(WORK, "big.vaxolog")
    big_log(log, 40000)
    out = os.path.join(WORK, "big.csv")
    with open(out, "w") as f:
        f.write("earlier output\n")
    # Stopped once its temporary is there, so that the kill always lands
    # while it converts, however fast it is.
    p = interrupts.stopped_at_seam([VAXO, "log", "convert", "--format", "csv", "--view", "full", "-i", log])
    check(p.returncode is None, "the conversion ended before it could be killed")
    check(any(n.endswith(".tmp") for n in os.listdir(WORK)), "stopped without a temporary")
    if p.returncode is None:
        p.send_signal(signal.SIGKILL)
        os.waitpid(p.pid, 0)
        p.returncode = -signal.SIGKILL
    check(open(out).read() == "earlier output\n", "the earlier output changed")


def scenario_full_disk():
    """Run inside a mount namespace with a small tmpfs at WORK/disk."""
    disk = os.path.join(WORK, "disk")
    log = os.path.join(WORK, "big.vaxolog")
    group_log(log, 400)
    out = os.path.join(disk, "big.csv")
    with open(out, "w") as f:
        f.write("earlier output\n")
    code, _, stderr = run("log", "convert", "--format", "csv", "--view", "full", "-i", log, "-o", disk)
    check(code == 1 and stderr.count("\n") == 1, "convert on a full disk: %d %r" % (code, stderr))
    check("No space left on device" in stderr and out in stderr and "vaxo~" not in stderr,
          "the write error names not the output: %r" % stderr)
    check(open(out).read() == "earlier output\n", "the earlier output changed")
    check(os.listdir(disk) == ["big.csv"], "left on the disk: %s" % os.listdir(disk))
    for args in (["log", "reorder", "--index", "1,0", "-i", log, "-o", disk],
                 ["log", "slice", "-i", log, "-o", os.path.join(disk, "big.csv")]):
        code, _, stderr = run(*args)
        check(code == 1, "%s on a full disk: exit %d" % (args[1], code))
        check("vaxo~" not in stderr, "%s on a full disk names its temporary: %r" % (args[1], stderr))
        check(open(out).read() == "earlier output\n", "the earlier output changed (%s)" % args[1])
        check(sorted(os.listdir(disk)) == ["big.csv"], "left on the disk: %s" % os.listdir(disk))


def entry_records(data):
    """(record bytes, source, timestamp, start offset, end offset) of every entry of a clean log."""
    out = []
    pos = 0
    while pos + 4 <= len(data):
        (magic,) = struct.unpack_from(">I", data, pos)
        if magic in (ml.ADDRESS_MAP,):
            (n,) = struct.unpack_from(">h", data, pos + 6)
            pos += 8 + 8 * n
        elif magic in (ml.START_TIME, ml.TIME_OFFSET):
            pos += 12
        elif magic in ml.MAGIC_TYPE:
            source, n, ts = struct.unpack_from(">qiq", data, pos + 4)
            out.append((bytes(data[pos:pos + 24 + n]), source, ts, pos, pos + 24 + n))
            pos += 24 + n
        else:
            pos += 1  # stray bytes
    return out


def header_bytes(addresses, start, offset):
    log = ml.Log()
    log.address_map(addresses)
    if start != -1:
        log.start(start)
    if offset is not None:
        log.time_offset(offset)
    return bytes(log.data)


def scenario_reorder():
    log = os.path.join(WORK, "three.vaxolog")
    group_log(log, 3)
    data = open(log, "rb").read()
    # Stray bytes and a late header record, which are not copied.
    data = data + b"\x01\x02\x03" + struct.pack(">Iq", ml.START_TIME, 9) + data[-40:]
    with open(log, "wb") as f:
        f.write(data)
    old = os.path.join(WORK, "out", "three-reordered.vaxolog")
    os.makedirs(os.path.dirname(old))
    with open(old, "w") as f:
        f.write("replaced")
    code, stdout, stderr = run("log", "reorder", "--index", "2,9,0", "-i", log, "-o", os.path.join(WORK, "out"))
    check(code == 0 and stdout == "Reordering 1 file(s)...\n", "reorder: %d %r %r" % (code, stdout, stderr))
    kept = {ml.A3, ml.A1}
    want = header_bytes([ml.A3, ml.A1], 1_000_000, 1_700_000_000_000_000) + b"".join(
        r for r, src, _, _, _ in entry_records(data) if src in kept)
    got = open(old, "rb").read()
    check(got == want, "reordered log differs (%d bytes, expected %d)" % (len(got), len(want)))
    check(ml.read_log(got)["header"]["addresses"] == [ml.A3, ml.A1], "new map")
    # Same indexes in order: the same entries byte for byte.
    code, _, _ = run("log", "reorder", "--index", "0,1,2,3", "--suffix", "-same", "-i", log)
    same = open(os.path.join(WORK, "three-same.vaxolog"), "rb").read()
    mapped = set(MODULES)
    want = header_bytes(MODULES, 1_000_000, 1_700_000_000_000_000) + b"".join(
        r for r, src, _, _, _ in entry_records(data) if src in mapped)
    check(code == 0 and same == want, "identity reorder differs")
    # Refusals: nothing written, the input intact, an earlier output intact.
    for index, message in (("9", "AddressMap can't be empty"), ("1,1", "Addresses must be unique")):
        code, _, stderr = run("log", "reorder", "--index", index, "-i", log, "-o", os.path.join(WORK, "out"))
        check(code == 1 and stderr == "%s: %s\n" % (log, message), "--index %s: %d %r" % (index, code, stderr))
        check(open(old, "rb").read() == got, "--index %s changed the earlier output" % index)
    code, _, stderr = run("log", "reorder", "--index", "0", "--suffix", "", "-i", log)
    check(code == 2 and "input" in stderr, "empty suffix: %d %r" % (code, stderr))
    check(open(log, "rb").read() == data, "the input changed")


def slice_expect(data, start_byte_fraction=0.0, end_fraction=1.0, min_ts=0, max_ts=2 ** 63 - 1):
    length = len(data)
    records = entry_records(data)
    header_end = records[0][3]
    start = max(header_end, math.floor(length * start_byte_fraction))
    end = max(start, math.ceil(length * end_fraction))
    kept = []
    for rec, _, ts, s, e in records:
        if s < start:
            continue
        if e > end or ts > max_ts:
            break
        if ts >= min_ts:
            kept.append(rec)
    return kept


def scenario_slice():
    log = os.path.join(WORK, "s.vaxolog")
    group_log(log, 8)
    data = open(log, "rb").read()
    head = header_bytes(MODULES, 1_000_000, 1_700_000_000_000_000)
    out = os.path.join(WORK, "o", "s-slice.vaxolog")
    cases = [
        ([], slice_expect(data), None),
        (["--min-fraction", "0.5"], slice_expect(data, 0.5), None),
        (["--max-fraction", "0.5"], slice_expect(data, 0.0, 0.5), "Stopping due to reaching end of file selection."),
        (["--min-fraction", "0.3", "--max-fraction", "0.3"], [], None),
        (["--min-time", "0.0001", "--max-time", "0.0002"], slice_expect(data, min_ts=1_000_100, max_ts=1_000_200),
         "Stopping due to reaching maximum timestamp."),
        (["--max-time", "1e300"], slice_expect(data), None),
        (["--min-time", "1e300"], [], None),
    ]
    for args, want, line in cases:
        code, stdout, stderr = run("log", "slice", "-i", log, "-o", out, *args)
        got = open(out, "rb").read() if os.path.exists(out) else b""
        check(code == 0, "%s: exit %d %r" % (args, code, stderr))
        check(got == head + b"".join(want), "%s: %d bytes, expected %d" % (args, len(got), len(head + b"".join(want))))
        check("Finished. Copied a total of %d entries" % len(want) in stdout, "%s: %r" % (args, stdout[-200:]))
        if line:
            check(line in stdout, "%s: no %r" % (args, line))
    # Without a start-time record the first entry's time is the reference,
    # and the first entry is still copied.
    nostart = os.path.join(WORK, "nostart.vaxolog")
    body = data[len(head):]
    with open(nostart, "wb") as f:
        f.write(header_bytes(MODULES, -1, None) + body)
    nodata = open(nostart, "rb").read()
    first_ts = entry_records(nodata)[0][2]
    code, stdout, stderr = run("log", "slice", "-i", nostart, "-o", out, "--max-time", "0.0001")
    want = slice_expect(nodata, max_ts=first_ts + 100)
    check(code == 0 and "does not contain start time information" in stdout, "no start time: %r" % stdout)
    check(open(out, "rb").read() == header_bytes(MODULES, -1, None) + b"".join(want), "no start time: output differs")
    # Refusals.
    for args, message in ((["--min-time", "-1"], "min time can't be negative"),
                          (["--max-time", "nan"], "max time can't be negative"),
                          (["--min-fraction", "1.5"], "min fraction must be between [0-1]"),
                          (["--min-fraction", "0.6", "--max-fraction", "0.4"],
                           "min fraction can't be larger than max fraction"),
                          (["--min-time", "3", "--max-time", "2"], "min time can't be larger than max time")):
        kept = open(out, "rb").read()
        code, _, stderr = run("log", "slice", "-i", log, "-o", out, *args)
        check(code == 1 and stderr == message + "\n", "%s: %d %r" % (args, code, stderr))
        check(open(out, "rb").read() == kept, "%s: the earlier output changed" % args)
    # The progress bar is drawn on a terminal only, never into a pipe or file.
    code, stdout, _ = run("log", "slice", "-i", log, "-o", out)
    check(code == 0 and "\r" not in stdout and "\u2591" not in stdout and "\u2588" not in stdout,
          "progress drawn into a pipe: %r" % stdout[:200])
    primary, secondary = pty.openpty()
    p = subprocess.Popen([VAXO, "log", "slice", "-i", log, "-o", out], stdin=secondary, stdout=secondary,
                         stderr=subprocess.DEVNULL)
    os.close(secondary)
    screen = b""
    while True:
        try:
            chunk = os.read(primary, 65536)
        except OSError:
            break
        if not chunk:
            break
        screen += chunk
    p.wait()
    os.close(primary)
    check(p.returncode == 0 and b"\r" in screen and "100%".encode() in screen, "no progress on a terminal: %r" % screen[-200:])
    code, _, stderr = run("log", "slice", "-i", log, "-o", log)
    check(code == 1 and "input" in stderr, "-o input: %d %r" % (code, stderr))
    check(open(log, "rb").read() == data, "the input changed")


def scenario_header():
    log = os.path.join(WORK, "h.vaxolog")
    entries = ml.Log()
    entries.address_map([ml.A1, ml.A3])
    entries.start(1_000_000)
    entries.time_offset(1_700_000_000_000_000)
    entries.entry("Feedback", ml.A1, 5, feedback(0, 1, values_of(0, 1, 0)))
    entries.entry("Info", ml.A1, 6, ml.info_frame(0, "arm[red]\x1b[2J"))
    entries.entry("Info", ml.A3, 7, ml.info_frame(3, "wrist"))
    with open(log, "wb") as f:
        f.write(entries.data)
    env = {"TZ": "UTC", "NO_COLOR": "1"}
    code, stdout, stderr = run("log", "header", "-i", log, env=env)
    check(code == 0, "header: %d %r" % (code, stderr))
    check("2023-11-14 22:13" in stdout, "absStartTime: %s" % stdout)
    check("1700000000000000" in stdout and "1000000" in stdout, "times: %s" % stdout)
    check("192.168.0.11:16665;0" in stdout and "192.168.0.12:16665;3" in stdout, "addresses: %s" % stdout)
    code, stdout, stderr = run("log", "header", "-i", log, "--info", env=env)
    check(code == 0 and "wrist" in stdout and "arm[red]" in stdout and "\x1b[2J" not in stdout,
          "--info: %d %r %r" % (code, stdout, stderr))
    # Start time and offset at the ends of the range: no overflow.
    extreme = os.path.join(WORK, "x.vaxolog")
    e = ml.Log()
    e.address_map([ml.A1])
    e.start(2 ** 63 - 1)
    e.time_offset(2 ** 63 - 1)
    with open(extreme, "wb") as f:
        f.write(e.data)
    code, stdout, stderr = run("log", "header", "-i", extreme, env=env)
    check(code == 0, "extreme times: %d %r" % (code, stderr))
    bare = os.path.join(WORK, "bare.vaxolog")
    b = ml.Log()
    b.address_map([ml.A1])
    with open(bare, "wb") as f:
        f.write(b.data)
    code, stdout, stderr = run("log", "header", "-i", bare, "--statistics", env=env)
    check(code == 0 and stdout.count("N/A") == 3, "no times: %r" % stdout)
    check(stderr == "Log does not contain info messages: %s\n" % bare, "no info: %r" % stderr)


def snapshot(folder):
    """Every file below folder with its bytes, so a run can be shown to have changed nothing."""
    out = {}
    for root, _, names in os.walk(folder):
        for n in names:
            path = os.path.join(root, n)
            out[os.path.relpath(path, folder)] = open(path, "rb").read() if not os.path.islink(path) else b"link"
    return out


def scenario_clashes():
    """Inputs that would give one output, and a suffix that is a path: refused
    before anything is read or written, with one line and the usage code."""
    for sub in ("a", "b"):
        os.makedirs(os.path.join(WORK, sub))
        group_log(os.path.join(WORK, sub, "rec.vaxolog"), 2)
    a = os.path.join(WORK, "a", "rec.vaxolog")
    b = os.path.join(WORK, "b", "rec.vaxolog")
    same = os.path.join(WORK, "same")
    os.makedirs(same)
    with open(os.path.join(same, "rec.csv"), "w") as f:
        f.write("earlier output\n")
    cases = [
        (["log", "convert", "--format", "csv", "-i", a, "-i", b, "-o", same], a, b, os.path.join(same, "rec.csv")),
        (["log", "convert", "-i", a, "-i", b, "-o", same], a, b, os.path.join(same, "rec.mat")),
        (["log", "convert", "--format", "csv", "-i", a, "-i", a], a, a, os.path.join(WORK, "a", "rec.csv")),
        (["log", "reorder", "--index", "0", "-i", a, "-i", b, "-o", same], a, b,
         os.path.join(same, "rec-reordered.vaxolog")),
        (["log", "reorder", "--index", "0", "-i", a, "-i", os.path.join(WORK, "a", "..", "a", "rec.vaxolog")], a,
         os.path.join(WORK, "a", "..", "a", "rec.vaxolog"), os.path.join(WORK, "a", "rec-reordered.vaxolog")),
    ]
    before = snapshot(WORK)
    for args, first, second, output in cases:
        code, stdout, stderr = run(*args)
        want = "Inputs %s and %s give the same output %s\n" % (first, second, output)
        check(code == 2 and stderr == want and stdout == "", "%s: %d %r %r" % (args[:2], code, stdout, stderr))
        check(snapshot(WORK) == before, "%s: files changed: %s" % (args[:2], sorted(set(snapshot(WORK)) ^ set(before))))
    for suffix in ("/../../x", "a/b", "/"):
        code, stdout, stderr = run("log", "reorder", "--index", "0", "--suffix", suffix, "-i", a,
                                   "-o", os.path.join(WORK, "o", "p", "q"))
        check(code == 2 and stderr == "--suffix can't contain '/': %s\n" % suffix and stdout == "",
              "--suffix %r: %d %r" % (suffix, code, stderr))
        check(snapshot(WORK) == before and not os.path.exists(os.path.join(WORK, "o")),
              "--suffix %r wrote something" % suffix)
    # Different names into one folder still work.
    code, _, stderr = run("log", "reorder", "--index", "0", "--suffix", "-x", "-i", a, "-o", same)
    check(code == 0 and os.path.isfile(os.path.join(same, "rec-x.vaxolog")), "a plain suffix: %d %r" % (code, stderr))


def scenario_empty_output():
    """An empty -o names no folder: convert and reorder refuse it with the
    usage code before they open their input, so an output of the working
    folder stays as it was and a FIFO as the input is never waited on."""
    log = os.path.join(WORK, "run.vaxolog")
    group_log(log, 2)
    here = os.path.join(WORK, "here")
    os.makedirs(here)
    for name in ("run.csv", "run.mat", "run-reordered.vaxolog"):
        with open(os.path.join(here, name), "w") as f:
            f.write("earlier output\n")
    fifo = os.path.join(WORK, "fifo.vaxolog")
    os.mkfifo(fifo)
    before = (snapshot(here), open(log, "rb").read(), sorted(os.listdir(WORK)))
    for source in (os.path.join("..", "run.vaxolog"), fifo):
        for args in (["log", "convert", "--format", "csv", "-i", source, "-o", ""],
                     ["log", "convert", "-o", "", "-i", source],
                     ["log", "reorder", "--index", "0", "-i", source, "-o", ""]):
            try:
                p = subprocess.run([VAXO] + args, cwd=here, capture_output=True, text=True, timeout=20)
            except subprocess.TimeoutExpired:
                check(False, "%s: waited on its input" % args)
                continue
            check(p.returncode == 2 and p.stderr == "-o can't be empty: ''\n" and p.stdout == "",
                  "%s: %d %r %r" % (args, p.returncode, p.stdout, p.stderr))
            check((snapshot(here), open(log, "rb").read(), sorted(os.listdir(WORK))) == before,
                  "%s: files changed" % args)


def scenario_not_a_log():
    """A file with neither a header record nor an entry is no log; an empty
    one and a log with junk before its records still read."""
    text = os.path.join(WORK, "passwd")
    with open(text, "wb") as f:
        f.write(b"root:x:0:0:root:/root:/bin/bash\ndaemon:x:1:1:daemon:/usr/sbin:/usr/sbin/nologin\n")
    earlier = os.path.join(WORK, "earlier.vaxolog")
    with open(earlier, "wb") as f:
        f.write(b"an earlier output")
    line = "Not a vaxolog file, no log record found: %s" % text
    out = os.path.join(WORK, "out")
    before = snapshot(WORK)
    for args, want in (
            (["log", "header", "-i", text], line),
            (["internal", "readlog", "-i", text], "Failed to read log file. Reason: " + line),
            (["log", "slice", "-i", text, "-o", earlier], line),
            (["log", "reorder", "--index", "0", "-i", text, "-o", out], line),
            (["log", "convert", "--format", "csv", "-i", text, "-o", out], line),
            (["log", "convert", "-i", text, "-o", out], line)):
        code, stdout, stderr = run(*args)
        check(code == 1 and stderr == want + "\n" and stdout.count("\n") <= 1,
              "%s: %d %r %r" % (args[:2], code, stdout, stderr))
        check(snapshot(WORK) == before, "%s changed files: %s" % (args[:2], sorted(set(snapshot(WORK)) ^ set(before))))
    empty = os.path.join(WORK, "empty.vaxolog")
    open(empty, "wb").close()
    code, stdout, stderr = run("log", "header", "-i", empty, env={"NO_COLOR": "1"})
    check(code == 0 and stdout.count("N/A") == 3, "an empty log: %d %r" % (code, stderr))
    junk = os.path.join(WORK, "junk.vaxolog")
    group_log(junk, 2)
    data = open(junk, "rb").read()
    with open(junk, "wb") as f:
        f.write(b"junk before the records\n" + data)
    code, _, stderr = run("log", "slice", "-i", junk, "-o", os.path.join(WORK, "junk-slice.vaxolog"))
    got = open(os.path.join(WORK, "junk-slice.vaxolog"), "rb").read() if code == 0 else b""
    records = [r for r, _, _, _, _ in entry_records(data)]
    check(code == 0 and got.endswith(b"".join(records)), "junk before the records: %d %r" % (code, stderr))


def scenario_stray_tail():
    """A header followed by nothing but zero bytes (a tail that a crash left
    zero-filled) is a log without entries in every log command: each gives
    what it gives for the header alone, byte for byte."""
    head = header_bytes([ml.A1, ml.A2, ml.A3], 1_000_000, 1_700_000_000_000_000)
    check(len(head) == 56, "the header has %d bytes" % len(head))
    runs = {}
    for name, data in (("bare", head), ("tail", head + bytes(1000))):
        folder = os.path.join(WORK, name)
        os.makedirs(folder)
        log = os.path.join(folder, "run.vaxolog")
        with open(log, "wb") as f:
            f.write(data)
        env = {"TZ": "UTC", "NO_COLOR": "1"}
        results = []
        for args in (["log", "header", "-i", log], ["log", "header", "-i", log, "--info"],
                     ["log", "convert", "--format", "csv", "-i", log, "-o", os.path.join(folder, "csv")],
                     ["log", "convert", "-i", log, "-o", os.path.join(folder, "mat")],
                     ["log", "reorder", "--index", "2,0", "-i", log, "-o", os.path.join(folder, "reordered")],
                     ["log", "slice", "-i", log, "-o", os.path.join(folder, "part.vaxolog")]):
            code, stdout, stderr = run(*args, env=env)
            results.append((args[1], code, stdout.replace(folder, "FOLDER"), stderr.replace(folder, "FOLDER")))
        outputs = {}
        for relative in ("csv/run.csv", "mat/run.mat", "reordered/run-reordered.vaxolog", "part.vaxolog"):
            path = os.path.join(folder, relative)
            outputs[relative] = open(path, "rb").read() if os.path.exists(path) else None
        check(open(log, "rb").read() == data, "%s: the input changed" % name)
        runs[name] = (results, outputs)
    for (command, code, stdout, stderr), (_, _, bare_out, bare_err) in zip(runs["tail"][0], runs["bare"][0]):
        check(code == 0 and "Not a vaxolog" not in stderr, "%s: %d %r" % (command, code, stderr))
        check((stdout, stderr) == (bare_out, bare_err), "%s: %r %r, the header alone %r %r" %
              (command, stdout, stderr, bare_out, bare_err))
    tail, bare = runs["tail"][1], runs["bare"][1]
    check(all(v is not None for v in tail.values()), "outputs missing: %s" % [k for k, v in tail.items() if v is None])
    # The MAT file's first 116 bytes are its text, which holds the time it was made.
    mat = "mat/run.mat"
    check(tail[mat] is not None and bare[mat] is not None and tail[mat][116:] == bare[mat][116:] and
          tail[mat].startswith(b"MATLAB 5.0 MAT-file"), "the MAT files differ")
    for relative in ("csv/run.csv", "reordered/run-reordered.vaxolog", "part.vaxolog"):
        check(tail[relative] == bare[relative], "%s differs from the header alone's" % relative)
    check(tail["part.vaxolog"] == head, "the slice is not the header")
    check(tail["reordered/run-reordered.vaxolog"] == header_bytes([ml.A3, ml.A1], 1_000_000, 1_700_000_000_000_000),
          "the reordered log is not the reordered header")


def scenario_leftovers():
    """The tagged hidden file of a killed CSV, slice or reorder run is removed
    by the next run for the same output when its lock is free, and kept while
    a live run holds it; names without the tag are a person's and stay."""
    log = os.path.join(WORK, "run.vaxolog")
    group_log(log, 2)
    for args, output in ((["log", "convert", "--format", "csv", "-i", log], "run.csv"),
                         (["log", "slice", "-i", log, "-o", os.path.join(WORK, "sliced.vaxolog")], "sliced.vaxolog"),
                         (["log", "reorder", "--index", "1,0", "-i", log], "run-reordered.vaxolog")):
        killed = os.path.join(WORK, ".%s.vaxo~Killed.tmp" % output)
        living = os.path.join(WORK, ".%s.vaxo~Living.tmp" % output)
        others = [os.path.join(WORK, ".%s.%s.tmp" % (output, n)) for n in ("Killed", "backup", "vaxo~")]
        for path in [killed, living] + others:
            with open(path, "wb") as f:
                f.write(b"partial " + path.encode())
        fd = os.open(living, os.O_RDONLY)
        fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
        code, _, stderr = run(*args)
        os.close(fd)
        check(code == 0 and os.path.isfile(os.path.join(WORK, output)), "%s: %d %r" % (output, code, stderr))
        check(not os.path.exists(killed), "%s: the killed run's file is still there" % output)
        for path in [living] + others:
            check(os.path.exists(path) and open(path, "rb").read() == b"partial " + path.encode(),
                  "%s: %s was touched" % (output, os.path.basename(path)))
            os.remove(path)
    # A killed MAT export's folder goes with the next export of that output,
    # even one too small to need a folder; a live one's stays as it is, and
    # so do folders without the tag and entries that are not the export's.
    folders = {".run.mat-tmp.vaxo~Killed": ["vaxo~0.tmp"], ".run.mat-tmp.vaxo~Living": ["vaxo~0.tmp"],
               ".run.mat-tmp.vaxo~Shared": ["vaxo~0.tmp", "notes.txt"], ".run.mat-tmp.UF0004": [],
               ".run.mat-tmp.Killed": ["0.tmp"]}
    for name, files in folders.items():
        os.makedirs(os.path.join(WORK, name))
        for n in files:
            with open(os.path.join(WORK, name, n), "wb") as f:
                f.write(b"columns")
    fd = os.open(os.path.join(WORK, ".run.mat-tmp.vaxo~Living"), os.O_RDONLY)
    fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
    code, _, stderr = run("log", "convert", "-i", log)
    os.close(fd)
    check(code == 0 and os.path.isfile(os.path.join(WORK, "run.mat")), "mat: %d %r" % (code, stderr))
    check(not os.path.exists(os.path.join(WORK, ".run.mat-tmp.vaxo~Killed")), "the killed export's folder is still there")
    want = {".run.mat-tmp.vaxo~Living": ["vaxo~0.tmp"], ".run.mat-tmp.vaxo~Shared": ["notes.txt"],
            ".run.mat-tmp.UF0004": [], ".run.mat-tmp.Killed": ["0.tmp"]}
    for name, files in want.items():
        folder = os.path.join(WORK, name)
        check(os.path.isdir(folder) and sorted(os.listdir(folder)) == files and
              all(open(os.path.join(folder, n), "rb").read() == b"columns" for n in files),
              "%s: %s" % (name, os.listdir(folder) if os.path.isdir(folder) else "gone"))


def scenario_inputs_kept():
    """A leftover given back as an input, to salvage it, is never taken for
    a leftover: not by the run that reads it, whatever it writes."""
    log = os.path.join(WORK, "run.vaxolog")
    group_log(log, 3)
    data = open(log, "rb").read()
    cases = [
        (".part.vaxolog.vaxo~abc123.tmp", ["log", "slice", "--max-time", "1", "-o", os.path.join(WORK, "part.vaxolog"),
                                           "-i"]),
        (".run.csv.vaxo~abc123.tmp", ["log", "convert", "--format", "csv", "-i", log, "-i"]),
        (".run.mat.vaxo~abc123.tmp", ["log", "convert", "-i", log, "-i"]),
        (".run-reordered.vaxolog.vaxo~abc123.tmp", ["log", "reorder", "--index", "0", "-i", log, "-i"]),
    ]
    for name, args in cases:
        salvaged = os.path.join(WORK, name)
        with open(salvaged, "wb") as f:
            f.write(data)
        code, _, stderr = run(*(args + [salvaged]))
        check(code == 0, "%s: %d %r" % (name, code, stderr))
        check(os.path.isfile(salvaged) and open(salvaged, "rb").read() == data, "%s: the input is gone" % name)
        os.remove(salvaged)
    # A leftover inside a tagged MAT folder, given as the input of that export.
    folder = os.path.join(WORK, ".run.mat-tmp.vaxo~abc123")
    os.makedirs(folder)
    inner = os.path.join(folder, "vaxo~0.tmp")
    with open(inner, "wb") as f:
        f.write(data)
    code, _, stderr = run("log", "convert", "-i", log, "-i", inner, "-o", os.path.join(WORK, "mats"))
    check(code == 0 and open(inner, "rb").read() == data, "a pool file as input: %d %r" % (code, stderr))


def scenario_outputs_over_inputs():
    """An output that is another input of the run is refused before the
    first write (usage code), however the two are spelt."""
    for name in ("run.vaxolog", "run-reordered.vaxolog", "x.vaxolog", "xS.vaxolog", "a.vaxolog"):
        group_log(os.path.join(WORK, name), 2 + len(name))
    sub = os.path.join(WORK, "sub")
    os.makedirs(sub)
    w = lambda n: os.path.join(WORK, n)  # noqa: E731
    # Outputs in another folder that are links to an input: one name of the same file.
    os.symlink(w("a.vaxolog"), os.path.join(sub, "x.csv"))
    os.symlink(w("a.vaxolog"), os.path.join(sub, "x-reordered.vaxolog"))
    cases = [
        (["log", "reorder", "--index", "1,0", "-i", w("run.vaxolog"), "-i", w("run-reordered.vaxolog")],
         w("run-reordered.vaxolog")),
        (["log", "reorder", "--index", "1,0", "-i", w("run-reordered.vaxolog"), "-i", w("run.vaxolog")],
         w("run-reordered.vaxolog")),
        (["log", "reorder", "--index", "0", "--suffix", "S", "-i", w("xS.vaxolog"), "-i", w("x.vaxolog")],
         w("xS.vaxolog")),
        (["log", "reorder", "--index", "0", "-i", w("a.vaxolog"), "-i", os.path.join(WORK, ".", "x.vaxolog"),
          "-o", sub], os.path.join(sub, "x-reordered.vaxolog")),
        (["log", "convert", "--format", "csv", "-i", w("a.vaxolog"), "-i", w("x.vaxolog"), "-o", sub],
         os.path.join(sub, "x.csv")),
    ]
    before = snapshot(WORK)
    for args, output in cases:
        code, stdout, stderr = run(*args)
        check(code == 2 and stderr == "Output file is the input file: %s\n" % output and stdout == "",
              "%s: %d %r %r" % (args, code, stdout, stderr))
        check(snapshot(WORK) == before, "%s: files changed: %s" % (args, sorted(set(snapshot(WORK)) ^ set(before))))


def scenario_not_files():
    """Devices are refused at once, pipes and FIFOs get no output name of
    their own, and the MAT export, which reads twice, stops at once on one."""
    log = os.path.join(WORK, "run.vaxolog")
    group_log(log, 3)
    data = open(log, "rb").read()
    before = set(os.listdir(WORK))
    for device in ("/dev/zero", "/dev/null"):
        for args in (["log", "header", "-i", device], ["log", "convert", "-i", device, "-o", WORK],
                     ["log", "convert", "--format", "csv", "-i", device, "-o", WORK],
                     ["log", "reorder", "--index", "0", "-i", device, "-o", WORK]):
            code, stdout, stderr = run(*args, timeout=20)
            check(code == 1 and stderr == "%s is a device, not a file\n" % device, "%s: %d %r" % (args, code, stderr))
        code, _, stderr = run("log", "slice", "-i", device, "-o", os.path.join(WORK, "s.vaxolog"), timeout=20)
        check(code == 1 and stderr == "File not found: %s\n" % device, "slice %s: %d %r" % (device, code, stderr))

    def piped(args, timeout=20):
        p = subprocess.run([VAXO] + args, input=data, capture_output=True, timeout=timeout)
        return p.returncode, p.stdout.decode(), p.stderr.decode()

    for args in (["log", "convert", "--format", "csv", "-i", "/dev/stdin"], ["log", "convert", "-i", "/dev/stdin"],
                 ["log", "reorder", "--index", "0", "-i", "/dev/stdin"],
                 ["log", "convert", "--format", "csv", "-i", "/proc/self/fd/0"]):
        code, stdout, stderr = piped(args)
        check(code == 2 and stderr == "give -o for an input that is not a file: %s\n" % args[-1] and stdout == "",
              "%s: %d %r" % (args, code, stderr))
    # A regular file reached through /dev/fd names no place for an output either.
    fd = os.open(log, os.O_RDONLY)
    p = subprocess.run([VAXO, "log", "convert", "--format", "csv", "-i", "/dev/fd/%d" % fd], pass_fds=(fd,),
                       capture_output=True, text=True, timeout=20)
    os.close(fd)
    check(p.returncode == 2 and p.stderr == "give -o for an input that is not a file: /dev/fd/%d\n" % fd,
          "/dev/fd: %d %r" % (p.returncode, p.stderr))
    check(set(os.listdir(WORK)) == before, "files appeared: %s" % (set(os.listdir(WORK)) - before))
    # With an output folder a pipe converts to CSV and reorders as a file does.
    out = os.path.join(WORK, "out")
    code, _, stderr = piped(["log", "convert", "--format", "csv", "-i", "/dev/stdin", "-o", out])
    run("log", "convert", "--format", "csv", "-i", log, "-o", os.path.join(WORK, "ref"))
    check(code == 0 and open(os.path.join(out, "stdin.csv"), "rb").read() ==
          open(os.path.join(WORK, "ref", "run.csv"), "rb").read(), "csv from a pipe: %d %r" % (code, stderr))
    code, _, stderr = piped(["log", "reorder", "--index", "0,1", "-i", "/dev/stdin", "-o", out])
    run("log", "reorder", "--index", "0,1", "-i", log, "-o", os.path.join(WORK, "ref"))
    check(code == 0 and open(os.path.join(out, "stdin-reordered.vaxolog"), "rb").read() ==
          open(os.path.join(WORK, "ref", "run-reordered.vaxolog"), "rb").read(), "reorder from a pipe: %d %r" % (code, stderr))
    code, _, stderr = piped(["log", "convert", "-i", "/dev/stdin", "-o", out])
    check(code == 1 and stderr == "/dev/stdin is not a regular file; the MAT export reads its input twice: "
          "give a regular file\n", "mat from a pipe: %d %r" % (code, stderr))
    # A named FIFO whose writer is gone, or never came: nothing waits on it.
    fifo = os.path.join(WORK, "f.vaxolog")
    os.mkfifo(fifo)
    code, _, stderr = run("log", "convert", "-i", fifo, timeout=20)
    check(code == 2 and stderr == "give -o for an input that is not a file: %s\n" % fifo, "fifo: %d %r" % (code, stderr))
    code, _, stderr = run("log", "convert", "-i", fifo, "-o", out, timeout=20)
    check(code == 1 and "is not a regular file" in stderr, "fifo to mat: %d %r" % (code, stderr))
    writer = subprocess.Popen(["/bin/sh", "-c", 'cat "$1" > "$2"', "sh", log, fifo])
    code, _, stderr = run("log", "convert", "--format", "csv", "-i", fifo, "-o", out, timeout=20)
    writer.wait(timeout=20)
    check(code == 0 and open(os.path.join(out, "f.csv"), "rb").read() ==
          open(os.path.join(WORK, "ref", "run.csv"), "rb").read(), "csv from a fifo: %d %r" % (code, stderr))
    check(not any(".vaxo~" in n for n in os.listdir(out)), "left in the output folder: %s" % os.listdir(out))


def big_log(path, repeats):
    """A log of many groups, made by repeating the entries after the header."""
    group_log(path, 2)
    with open(path, "rb") as f:
        head = f.read()
    header_size = 8 + 8 * len(MODULES) + 12 + 12
    with open(path, "ab") as f:
        f.write(head[header_size:] * repeats)


def tagged_names(folder):
    return interrupts.tagged(folder)


def scenario_signals():
    """A handled SIGINT or SIGTERM removes the command's unfinished file and
    ends it by that signal; one ignored when the command started stays
    ignored and the run finishes. The log is a small one: each command is
    stopped while its temporary is there, whatever its size (a MAT export
    that keeps its columns in a folder is interrupted in the MAT export's
    own scenarios)."""
    log = os.path.join(WORK, "big.vaxolog")
    big_log(log, 4000)
    out = os.path.join(WORK, "out")
    os.makedirs(out)
    commands = {
        "csv": (["log", "convert", "--format", "csv", "--view", "full", "-i", log, "-o", out], "big.csv"),
        "mat": (["log", "convert", "--view", "full", "-i", log, "-o", out], "big.mat"),
        "slice": (["log", "slice", "-i", log, "-o", os.path.join(out, "big-slice.vaxolog")], "big-slice.vaxolog"),
        "reorder": (["log", "reorder", "--index", "3,2,1,0", "-i", log, "-o", out], "big-reordered.vaxolog"),
    }
    for name, (args, output) in commands.items():
        target = os.path.join(out, output)
        for sig in (signal.SIGINT, signal.SIGTERM):
            with open(target, "wb") as f:
                f.write(b"earlier output")
            seen, status, err = interrupts.interrupt_while_writing([VAXO] + args, sig, out,
                                                                   seam=interrupts.AT_TEMPORARY)
            check(seen, "%s: no temporary file was seen" % name)
            check(status == -sig, "%s: %s ended with %d %r" % (name, sig.name, status, err))
            check(open(target, "rb").read() == b"earlier output", "%s: %s changed the earlier output" % (name, sig.name))
            check(tagged_names(out) == [], "%s: %s left %s" % (name, sig.name, tagged_names(out)))
        os.remove(target)
        # Started with SIGINT ignored, as a script's background job is: the interrupt changes nothing.
        seen, status, err = interrupts.interrupt_while_writing([VAXO] + args, signal.SIGINT, out, ignore=True,
                                                               seam=interrupts.AT_TEMPORARY)
        check(seen and status == 0 and err == "", "%s with SIGINT ignored: %d %r" % (name, status, err))
        check(os.path.isfile(target) and tagged_names(out) == [], "%s with SIGINT ignored: %s" % (name, os.listdir(out)))
        if name == "mat":
            check(mat_variables(target) > 0, "the MAT file finished under an ignored SIGINT does not read")
        os.remove(target)


def scenario_long_names():
    """Any output name the file system takes is written, though its
    temporary name would be longer: the temporary file and the MAT export's
    folder take the short form then, and the next run removes those a
    killed run left. Only the MAT export needs a log large enough for a
    folder; the others take a small one of the same length of name."""
    base = "n" * 247  # the longest base beside ".vaxolog"
    log = os.path.join(WORK, base + ".vaxolog")
    big_log(log, 34000)  # columns just over the 2 MiB that memory holds
    small = os.path.join(WORK, "m" * 247 + ".vaxolog")
    big_log(small, 400)
    short = os.path.join(WORK, "r" * 245 + ".vaxolog")
    shutil.copyfile(small, short)
    killed = os.path.join(WORK, ".vaxo~Killed.tmp")
    with open(killed, "wb") as f:
        f.write(b"a killed run's")
    for args, output in ((["log", "convert", "--format", "csv", "-i", small], "m" * 247 + ".csv"),
                         (["log", "convert", "-i", log], base + ".mat"),
                         (["log", "slice", "-i", small, "-o", os.path.join(WORK, "s" * 255)], "s" * 255),
                         (["log", "reorder", "--index", "0", "--suffix", "-r", "-i", short], "r" * 245 + "-r.vaxolog")):
        code, _, stderr = run(*args)
        check(code == 0 and stderr == "" and os.path.isfile(os.path.join(WORK, output)),
              "%d-byte %s: %d %r" % (len(output), args[1], code, stderr))
    check(not os.path.exists(killed), "the killed run's short-form file is still there")
    check(mat_variables(os.path.join(WORK, base + ".mat")) > 0, "the MAT file does not read")
    check(tagged_names(WORK) == [], "left: %s" % tagged_names(WORK))


def mat_variables(path):
    """How many variables scipy finds in a MAT file (0 when it can't read it)."""
    code = "import sys, scipy.io; print(len([k for k in scipy.io.loadmat(sys.argv[1]) if not k.startswith('__')]))"
    p = subprocess.run(["/usr/bin/python3", "-c", code, path], capture_output=True, text=True)
    return int(p.stdout) if p.returncode == 0 else 0


def scenario_messages():
    """Errors name their subject; an empty input name is a missing file."""
    log = os.path.join(WORK, "m.vaxolog")
    group_log(log, 1)
    blocker = os.path.join(WORK, "file")
    with open(blocker, "w") as f:
        f.write("a file where a folder would go")
    for fmt in ("csv", "mat"):
        code, _, stderr = run("log", "convert", "--format", fmt, "-i", log, "-o", os.path.join(blocker, "sub"))
        check(code == 1 and stderr == "Could not create output directory: %s\n" % os.path.join(blocker, "sub"),
              "%s into a file: %d %r" % (fmt, code, stderr))
    for args in (["log", "convert", "-i", ""], ["log", "reorder", "--index", "0", "-i", ""],
                 ["log", "header", "-i", ""], ["log", "slice", "-i", "", "-o", os.path.join(WORK, "x.vaxolog")]):
        code, stdout, stderr = run(*args)
        check(code == 1 and stderr == "File not found: ''\n", "%s -i '': %d %r" % (args[1], code, stderr))
    check(sorted(os.listdir(WORK)) == ["file", "m.vaxolog"], "left: %s" % os.listdir(WORK))


def under_limit(limit):
    """A preexec_fn that gives the command a soft and hard open-file limit."""
    def apply():
        resource.setrlimit(resource.RLIMIT_NOFILE, (limit, limit))
    return apply


def scenario_many_inputs():
    """200,000 inputs on one command line go through the parser, the record
    of the run's inputs and the check of their outputs, up to the refusal of
    the last two, whose outputs meet, before any is read. Four times the
    inputs cost at most eight times the processor time, measured in one run:
    a record that copied itself on every input made it sixteen."""
    out = os.path.join(WORK, "out")

    def refused(n):
        # "-i=NAME" and names without an extension keep the command line
        # short; the stack limit sets how long it may be.
        args = ["-i=a/%d" % k for k in range(n)] + ["-i=b/%d" % (n - 1)]

        def preexec():
            _, hard = resource.getrlimit(resource.RLIMIT_STACK)
            wanted = 64 << 20
            resource.setrlimit(resource.RLIMIT_STACK, (wanted if hard == resource.RLIM_INFINITY else min(wanted, hard), hard))
        before = resource.getrusage(resource.RUSAGE_CHILDREN)
        p = subprocess.run([VAXO, "log", "convert", "--format", "csv", "-o", out] + args, capture_output=True,
                           text=True, cwd=WORK, timeout=600, preexec_fn=preexec)
        after = resource.getrusage(resource.RUSAGE_CHILDREN)
        expected = "Inputs a/%d and b/%d give the same output %s" % (n - 1, n - 1, os.path.join(out, "%d.csv" % (n - 1)))
        check(p.returncode == 2 and p.stderr.splitlines()[:1] == [expected], "%d inputs: %d %r" % (n, p.returncode, p.stderr[:300]))
        return (after.ru_utime + after.ru_stime) - (before.ru_utime + before.ru_stime)

    few = refused(50_000)
    many = refused(200_000)
    check(many < 8 * few, "200,000 inputs took %.2f s of processor time, 50,000 %.2f s" % (many, few))
    check(not os.path.exists(out), "a refused run made its output folder")


def scenario_many_logs():
    """A thousand logs in one run of log convert (CSV and MAT) and of log
    reorder, under an open-file limit of 64: every output is written, as
    each log alone writes it. WORK is a tmpfs of its own, so that the
    thousand syncs cost nothing."""
    limited = under_limit(64)
    shown = subprocess.run(["/bin/sh", "-c", "ulimit -n"], capture_output=True, text=True, preexec_fn=limited)
    check(shown.stdout == "64\n", "the limit is not set: %r" % shown.stdout)
    logs = os.path.join(WORK, "logs")
    os.makedirs(logs)
    first = os.path.join(logs, "l0.vaxolog")
    group_log(first, 1)
    names = ["l%d" % i for i in range(1000)]
    for name in names[1:]:
        shutil.copyfile(first, os.path.join(logs, name + ".vaxolog"))
    inputs = []
    for name in names:
        inputs += ["-i", os.path.join(logs, name + ".vaxolog")]
    cases = [  # name, command, output of log n, bytes compared from
        ("csv", ["log", "convert", "--format", "csv"], "%s.csv", 0),
        # The first 116 bytes of a MAT file are its text, which holds the time it was made.
        ("mat", ["log", "convert"], "%s.mat", 116),
        ("reorder", ["log", "reorder", "--index", "3,1"], "%s-reordered.vaxolog", 0),
    ]
    for name, command, output, skip in cases:
        alone = os.path.join(WORK, "alone-" + name)
        code, _, stderr = run(*(command + ["-i", first, "-o", alone]))
        check(code == 0 and stderr == "", "%s of one log: %d %r" % (name, code, stderr))
        want = open(os.path.join(alone, output % "l0"), "rb").read()[skip:]
        out = os.path.join(WORK, "out-" + name)
        p = subprocess.run([VAXO] + command + inputs + ["-o", out], capture_output=True, text=True, timeout=240,
                           preexec_fn=limited)
        check(p.returncode == 0 and p.stderr == "", "%s: %d %r" % (name, p.returncode, p.stderr[-500:]))
        written = sorted(os.listdir(out)) if os.path.isdir(out) else []
        check(written == sorted(output % n for n in names), "%s: %d outputs written" % (name, len(written)))
        differ = [n for n in written if open(os.path.join(out, n), "rb").read()[skip:] != want]
        check(differ == [], "%s: %d outputs differ from one log's, %s first" % (name, len(differ), differ[:1]))
    # The last output is another name of an input: refused before anything is written.
    out = os.path.join(WORK, "out-trap")
    os.makedirs(out)
    trap = os.path.join(out, "l999-reordered.vaxolog")
    os.link(os.path.join(logs, "l500.vaxolog"), trap)
    p = subprocess.run([VAXO, "log", "reorder", "--index", "0"] + inputs + ["-o", out], capture_output=True, text=True,
                       timeout=240, preexec_fn=limited)
    check(p.returncode == 2 and p.stderr == "Output file is the input file: %s\n" % trap,
          "an output over an input: %d %r" % (p.returncode, p.stderr[-300:]))
    check(os.listdir(out) == ["l999-reordered.vaxolog"] and open(trap, "rb").read() == open(first, "rb").read(),
          "an output over an input: %s" % os.listdir(out)[:3])


def cut_log(path, rounds):
    """A group log of three modules' feedback and nothing else, so that log
    header --info reads it to its end."""
    log = ml.Log()
    ml.group(log)
    frames = [(addr, ml.feedback_frame(sub, 1, 1000)) for addr, sub in ((ml.A1, 0), (ml.A2, 0), (ml.A3, 3))]
    for seq in range(rounds):
        for addr, frame in frames:
            log.entry("Feedback", addr, 1_000_000 + 10 * seq, frame)
    data = bytes(log.data)
    with open(path, "wb") as f:
        f.write(data)
    return data


def open_files(pid):
    names = []
    for fd in os.listdir("/proc/%d/fd" % pid):
        try:
            names.append(os.readlink("/proc/%d/fd/%s" % (pid, fd)))
        except OSError:
            pass
    return names


def scenario_cut_while_read():
    """A log cut while a command reads it fails that command, in its own
    failure form, wherever the cut falls: at an entry's start, inside an
    entry, inside the header; for the MAT export in either of its passes.
    The command stops itself where the test asks (VAXO_TEST_STOP_AT_READ),
    so the cut comes while it is certainly reading: stopped with the log
    open and the earlier output as it was. Nothing it writes is committed:
    the earlier output stays and nothing is left. A log cut before the run
    keeps its own words in every command."""
    log = os.path.join(WORK, "cut.vaxolog")
    out = os.path.join(WORK, "out")
    os.makedirs(out)
    data = cut_log(log, 6000)
    starts = [start for _, _, _, start, _ in entry_records(data)]
    at_start = next(s for s in starts if s >= len(data) // 2)
    header_end = starts[0]
    check(len(data) > 4 * 32768 and header_end > 30, "the log is too small: %d bytes" % len(data))
    shorter = "%s became shorter while it was read\n" % log
    commands = [  # name, arguments, output, failure form, stops passed before the cut
        ("csv", ["log", "convert", "--format", "csv", "-i", log, "-o", out], "cut.csv", shorter, 0),
        ("mat, counting", ["log", "convert", "-i", log, "-o", out], "cut.mat", shorter, 0),
        ("mat, filling", ["log", "convert", "-i", log, "-o", out], "cut.mat", shorter, 1),
        ("slice", ["log", "slice", "-i", log, "-o", os.path.join(out, "cut-slice.vaxolog")], "cut-slice.vaxolog",
         shorter, 0),
        ("reorder", ["log", "reorder", "--index", "2,0", "-i", log, "-o", out], "cut-reordered.vaxolog", shorter, 0),
        ("header", ["log", "header", "--info", "-i", log], None, shorter, 0),
        ("readlog", ["internal", "readlog", "-i", log], None, "Failed to read log file. Reason: " + shorter, 0),
    ]
    cuts = [  # name, where the command stops, where the log is cut
        ("at an entry's start", len(data) // 4, at_start),
        ("inside an entry", len(data) // 4, at_start + 29),
        ("inside the header", 0, 30),
    ]
    for name, args, output, failure, passed in commands:
        for where, stop, cut in cuts:
            what = "%s, cut %s" % (name, where)
            with open(log, "wb") as f:
                f.write(data)
            if output:
                with open(os.path.join(out, output), "wb") as f:
                    f.write(b"earlier output")
            before = snapshot(out)
            p = subprocess.Popen([VAXO] + args, env=dict(os.environ, VAXO_TEST_STOP_AT_READ=str(stop)),
                                 stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
            for stop_number in range(passed + 1):
                _, status = os.waitpid(p.pid, os.WUNTRACED)
                stopped = os.WIFSTOPPED(status)
                if not stopped:
                    break
                if stop_number < passed:
                    os.kill(p.pid, signal.SIGCONT)
            if not check(stopped, "%s: the command never stopped to be cut" % what):
                p.returncode = os.waitstatus_to_exitcode(status)
                p.stderr.close()
                continue
            check(log in open_files(p.pid), "%s: stopped without the log open" % what)
            if output:
                check(open(os.path.join(out, output), "rb").read() == b"earlier output",
                      "%s: the output changed before the cut" % what)
            # The streaming writers have their unfinished file by the time they read entries.
            if stop and name in ("csv", "slice", "reorder"):
                check(len(tagged_names(out)) == 1, "%s: stopped without its temporary: %s" % (what, os.listdir(out)))
            os.truncate(log, cut)
            os.kill(p.pid, signal.SIGCONT)
            err = p.stderr.read().decode()
            p.wait(timeout=120)
            p.stderr.close()
            check(p.returncode == 1 and err == failure, "%s: %d %r" % (what, p.returncode, err))
            check(snapshot(out) == before, "%s: files changed: %s" % (what, sorted(set(snapshot(out)) ^ set(before))))
    # Cut before the run: the log's own end, in the words each command has for it.
    cut = at_start + 29
    with open(log, "wb") as f:
        f.write(data[:cut])
    partial = "Unexpected end of file (partial entry payload)."
    named = "%s: %s\n" % (log, partial)
    owns = {"csv": (0, "Warning: " + named), "mat, counting": (0, ("Warning: " + named) * 2),
            "slice": (1, named), "reorder": (1, named), "header": (1, named),
            "readlog": (0, named)}
    for name, args, _, _, _ in commands:
        if name not in owns:
            continue
        p = subprocess.run([VAXO] + args, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=120)
        check((p.returncode, p.stderr.decode()) == owns[name],
              "%s of a log cut before the run: %d %r" % (name, p.returncode, p.stderr.decode()))


def scenario_grown_while_read():
    """Every log command reads a log as it was when it opened it: entries
    appended while it reads (a log still being recorded) are not read, so
    the output is what the log as opened gives, byte for byte, and so is
    what the command prints. The command stops itself inside the log
    (VAXO_TEST_STOP_AT_READ), where the log grows by whole entries."""
    log = os.path.join(WORK, "rec.vaxolog")
    data = cut_log(log, 6000)
    starts = [start for _, _, _, start, _ in entry_records(data)]
    more = data[starts[0]:]
    out = os.path.join(WORK, "out")
    commands = [  # name, arguments, output file (None: what it prints)
        ("csv", ["log", "convert", "--format", "csv", "-i", log, "-o", out], "rec.csv"),
        ("slice", ["log", "slice", "-i", log, "-o", os.path.join(out, "rec-slice.vaxolog")], "rec-slice.vaxolog"),
        ("reorder", ["log", "reorder", "--index", "2,0", "-i", log, "-o", out], "rec-reordered.vaxolog"),
        ("header", ["log", "header", "--info", "-i", log], None),
        ("readlog", ["internal", "readlog", "-i", log], None),
    ]
    for name, args, output in commands:
        with open(log, "wb") as f:
            f.write(data)
        shutil.rmtree(out, ignore_errors=True)
        code, want_out, want_err = run(*args)
        want = open(os.path.join(out, output), "rb").read() if output else want_out.encode()
        check(code == 0, "%s of the log as it is: %d %r" % (name, code, want_err))
        shutil.rmtree(out, ignore_errors=True)
        # What it prints goes to a file: a full pipe would hold the command before it reads there.
        printed = os.path.join(WORK, "printed")
        with open(printed, "wb") as stdout:
            p = subprocess.Popen([VAXO] + args, env=dict(os.environ, VAXO_TEST_STOP_AT_READ=str(len(data) // 2)),
                                 stdout=stdout, stderr=subprocess.PIPE)
        _, status = os.waitpid(p.pid, os.WUNTRACED)
        if not check(os.WIFSTOPPED(status), "%s: the command never stopped to be grown" % name):
            continue
        with open(log, "ab") as f:
            f.write(more)
        os.kill(p.pid, signal.SIGCONT)
        _, stderr = p.communicate(timeout=120)
        got = open(os.path.join(out, output) if output else printed, "rb").read() \
            if not output or os.path.isfile(os.path.join(out, output)) else b""
        check(p.returncode == 0 and stderr.decode() == want_err, "%s of a growing log: %d %r" % (name, p.returncode,
                                                                                              stderr[-300:]))
        check(got == want, "%s of a growing log: not the log as it was opened (%d bytes, %d expected)" %
              (name, len(got), len(want)))


# ---- failures in words that name the log ----

TYPE_NAME = re.compile(r"^(?:[A-Za-z_][A-Za-z0-9_]*::)*[A-Za-z_][A-Za-z0-9_]*(?:Error|Exception)\b")


def log_commands(log, out):
    """name, arguments of every command that reads a log, its outputs under out."""
    return [
        ("csv simple", ["log", "convert", "--format", "csv", "-i", log, "-o", out]),
        ("csv full", ["log", "convert", "--format", "csv", "--view", "full", "-i", log, "-o", out]),
        ("mat", ["log", "convert", "-i", log, "-o", out]),
        ("slice", ["log", "slice", "-i", log, "-o", os.path.join(out, "slice.vaxolog")]),
        ("reorder", ["log", "reorder", "--index", "0", "-i", log, "-o", out]),
        ("header", ["log", "header", "--info", "-i", log]),
        ("readlog", ["internal", "readlog", "-i", log]),
    ]


def bad_words(err, log, failed):
    """What is wrong with the error lines of a run: a line that is "null",
    empty or a type name, a warning that does not name the log, or a
    failure whose last line does not."""
    wrong = []
    lines = err.split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    for line in lines:
        if line.strip() in ("", "null") or TYPE_NAME.match(line.strip()):
            wrong.append(line)
        elif line.startswith(("Warning:", "Failed to parse at least one incoming message")) and log not in line:
            wrong.append(line)
    if failed and (not lines or log not in lines[-1]):
        wrong.append(lines[-1] if lines else "")
    return wrong


def bad_logs(sample):
    """(name, bytes) of the generated bad inputs of one sample log: its
    prefix at every record boundary, one byte past it and half way into the
    record; random bytes alone and after its header; each entry damaged by a
    zero tag, a length past the file and bytes of ones."""
    records = entry_records(sample)
    header_end = records[0][3] if records else len(sample)
    starts = [start for _, _, _, start, _ in records]
    # The header's records, the first entries and the last: every kind of
    # record, its start, its inside and its end.
    bounds = sorted({0, header_end} | set(starts[:6]) | set(starts[-2:]) | {4, 8, 12, 20, 28, 36, 44})
    cases = []
    for i, at in enumerate(bounds):
        following = bounds[i + 1] if i + 1 < len(bounds) else len(sample)
        for cut in sorted({at, at + 1, (at + following) // 2}):
            if 0 < cut < len(sample):
                cases.append(("prefix %d" % cut, sample[:cut]))
    rng = random.Random(69)
    for n in (1, 7, 4096):
        noise = bytes(rng.randrange(256) for _ in range(n))
        cases.append(("random %d" % n, noise))
        cases.append(("header and random %d" % n, sample[:header_end] + noise))
    for _, _, _, start, end in records[:24:6]:
        zero_tag = bytearray(sample)
        if end - start > 24:
            zero_tag[start + 24] = 0
        cases.append(("entry at %d, zero tag" % start, bytes(zero_tag)))
        long = bytearray(sample)
        struct.pack_into(">i", long, start + 12, len(sample))
        cases.append(("entry at %d, length past the end" % start, bytes(long)))
        ones = bytearray(sample)
        ones[start + 24:end] = b"\xff" * (end - start - 24)
        cases.append(("entry at %d, bytes of ones" % start, bytes(ones)))
    return cases


def scenario_failure_words():
    """Every log command fed a generated set of bad inputs says each failure
    and each warning with the log's name, never as "null", an empty line or
    a type name; a failing run leaves no output behind."""
    samples = [("run", open(os.path.join(SOURCE, "..", "..", "..", "..", "..", "examples", "run.vaxolog"), "rb").read()),
               ("cut", cut_log(os.path.join(WORK, "sample.vaxolog"), 40))]
    jobs = []
    for sample_name, sample in samples:
        for case_name, data in bad_logs(sample):
            jobs.append((sample_name, case_name, data))

    def one(index_job):
        index, (sample_name, case_name, data) = index_job
        folder = os.path.join(WORK, "case%d" % index)
        os.makedirs(folder)
        log = os.path.join(folder, "bad.vaxolog")
        out = os.path.join(folder, "out")
        os.makedirs(out)
        with open(log, "wb") as f:
            f.write(data)
        found = []
        for name, args in log_commands(log, out):
            p = subprocess.run([VAXO] + args, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=120)
            err = p.stderr.decode(errors="replace")
            what = "%s, %s, %s" % (sample_name, case_name, name)
            wrong = bad_words(err, log if name != "readlog" else "bad.vaxolog", p.returncode != 0)
            parse_lines.extend(line for line in err.split("\n") if line.startswith(parse_failure))
            if wrong:
                found.append("%s: %d, lines that name nothing: %r" % (what, p.returncode, wrong[:3]))
            if p.returncode != 0 and not err:
                found.append("%s: failed without a word" % what)
            if p.returncode != 0 and name not in ("header", "readlog") and os.listdir(out):
                found.append("%s: a failing run left %s" % (what, os.listdir(out)))
            for leftover in os.listdir(out):
                os.remove(os.path.join(out, leftover))
        shutil.rmtree(folder)
        return found

    parse_failure = "Failed to parse at least one incoming message ("
    parse_lines = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=6) as pool:
        for found in pool.map(one, enumerate(jobs)):
            for f in found:
                check(False, f)
    check(len(jobs) > 100, "too few bad inputs: %d" % len(jobs))
    # Damaged entries reach the packet decoder: its lines name the log inside the parentheses.
    check(parse_lines, "no damaged entry reached the packet decoder")
    for line in parse_lines[:50]:
        check(re.match(re.escape(parse_failure) + r"/\S*bad\.vaxolog: .+\)$", line), "parse failure line: %r" % line)


def scenario_rewritten_in_place():
    """A log written again in place at its length while a single-pass
    command reads it (stopped at the read seam, VAXO_TEST_STOP_AT_READ, after
    its first read, in the middle, near the end) fails that command with
    "PATH changed while it was read" and nothing written, or gives the
    output of the log as opened; a log appended to meanwhile gives the
    output of the log as opened."""
    log = os.path.join(WORK, "log.vaxolog")
    out = os.path.join(WORK, "out")
    os.makedirs(out)
    data = cut_log(log, 6000)
    records = entry_records(data)
    # The same length, other entries: every timestamp moved and every payload byte changed.
    other = bytearray(data)
    for _, _, ts, start, end in records:
        struct.pack_into(">q", other, start + 16, ts + 7)
        for at in range(start + 24, end):
            other[at] ^= 0x01 if other[at] not in (0x00, 0x01) else 0x00
    other = bytes(other)
    check(len(other) == len(data) and other != data, "the rewrite is not another log of the length")
    changed = "%s changed while it was read" % log
    commands = [(name, args) for name, args in log_commands(log, out) if name != "mat"]

    def outputs(args):
        with open(log, "wb") as f:
            f.write(data)
        p = subprocess.run([VAXO] + args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
        files = {name: open(os.path.join(out, name), "rb").read() for name in os.listdir(out)}
        for name in files:
            os.remove(os.path.join(out, name))
        return p.returncode, p.stdout, files

    for name, args in commands:
        want = outputs(args)
        check(want[0] == 0, "%s of the log as opened failed: %d" % (name, want[0]))
        for stop in (records[0][3], len(data) // 2, len(data) * 3 // 4):
            for change in ("rewritten", "appended"):
                what = "%s, %s at %d" % (name, change, stop)
                with open(log, "wb") as f:
                    f.write(data)
                old = os.stat(log).st_mtime_ns
                # Standard output to a file: a pipe that nobody reads before the stop would stop it first.
                printed = open(os.path.join(WORK, "printed"), "w+b")
                p = subprocess.Popen([VAXO] + args, env=dict(os.environ, VAXO_TEST_STOP_AT_READ=str(stop)),
                                     stdout=printed, stderr=subprocess.PIPE)
                _, status = os.waitpid(p.pid, os.WUNTRACED)
                if not check(os.WIFSTOPPED(status), "%s: the command never stopped" % what):
                    printed.close()
                    continue
                if change == "rewritten":
                    with open(log, "r+b") as f:
                        f.write(other)
                    # A clock too coarse to tell the write from the open is no test of it.
                    if os.stat(log).st_mtime_ns == old:
                        os.utime(log, ns=(old + 1_000_000, old + 1_000_000))
                else:
                    with open(log, "ab") as f:
                        f.write(records[0][0] * 50)
                os.kill(p.pid, signal.SIGCONT)
                _, stderr = p.communicate(timeout=120)
                err = stderr.decode(errors="replace")
                printed.seek(0)
                stdout = printed.read()
                printed.close()
                files = {n: open(os.path.join(out, n), "rb").read() for n in os.listdir(out)}
                for n in files:
                    os.remove(os.path.join(out, n))
                if change == "rewritten" and p.returncode != 0:
                    check(p.returncode == 1 and changed in err and not files,
                          "%s: %d %r, left %s" % (what, p.returncode, err[-300:], sorted(files)))
                    continue
                check(p.returncode == 0 and files == want[2] and stdout == want[1],
                      "%s: %d %r, not the output of the log as opened (%d/%d printed, %s/%s)" %
                      (what, p.returncode, err[-300:], len(stdout), len(want[1]), sorted(files), sorted(want[2])))


def scenario_mat_address_ladder():
    """The MAT export that passes under an address-space limit passes under
    every larger one: a ladder of limits, each run twice, fails below some
    step and passes from there on, its failures in the memory words."""
    log = os.path.join(WORK, "big.vaxolog")
    cut_log(log, 40000)
    out = os.path.join(WORK, "out")
    os.makedirs(out)
    memory = "Not enough memory to convert %s\n" % log
    # A sanitized build reserves terabytes of shadow: no limit tells there.
    probe = subprocess.run(["prlimit", "--as=%d" % (64 << 30), VAXO, "log", "convert", "-i", log, "-o", out],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)
    for n in os.listdir(out):
        os.remove(os.path.join(out, n))
    if probe.returncode != 0:
        return
    results = []
    for mib in list(range(96, 448, 48)) + [512, 768, 1024, 1536, 2048, 4096, 8192]:
        for _ in range(2):
            p = subprocess.run(["prlimit", "--as=%d" % (mib << 20), VAXO, "log", "convert", "-i", log, "-o", out],
                               stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=120)
            err = p.stderr.decode(errors="replace")
            results.append((mib, p.returncode))
            if p.returncode != 0:
                check(p.returncode == 1 and err == memory and not os.listdir(out),
                      "%d MiB: %d %r, left %s" % (mib, p.returncode, err[-300:], os.listdir(out)))
            for n in os.listdir(out):
                os.remove(os.path.join(out, n))
    passed = [mib for mib, rc in results if rc == 0]
    check(passed, "no limit of the ladder passed: %s" % results)
    if passed:
        check(all(rc == 0 for mib, rc in results if mib >= passed[0]),
              "a larger limit failed after %d MiB passed: %s" % (passed[0], results))


def main(argv):
    global VAXO, WORK
    VAXO, scenario, WORK = argv[1], argv[2], argv[3]
    globals()["scenario_" + scenario.replace("-", "_")]()
    for f in FAILURES:
        print(f)
    return 1 if FAILURES else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
