#!/usr/bin/python3
"""The internal commands as a user runs them, through the launcher, checked
by Python alone: datagrams are decoded by python3-protobuf from the schemas
under proto/ (compiled by protoc when the script runs), logs are written by
the independent writer of tests/core/io/binary/make_logs.py, and every
readlog line goes through jq.

The fake modules listen on 127.0.0.1:16665, the port `-ip` addresses, so
the caller runs this script in a network namespace of its own (unshare -rn,
lo up): nothing reaches the machine's network or another test's port.

Usage: internal_e2e.py <vaxo> <scenario> <work folder>
A scenario prints what failed and exits 1, or exits 0.
"""

import json
import os
import select
import signal
import socket
import struct
import subprocess
import sys
import threading
import time

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.normpath(os.path.join(HERE, "..", "..", "..", "..", "core", "io", "binary")))
import make_logs as ml  # noqa: E402

VAXO = None
WORK = None
FAILURES = []
PORT = 16665
TARGET = "/127.0.0.1:16665;0"


def check(condition, what):
    if not condition:
        FAILURES.append(what)
    return condition


def root_pb():
    return ml.protos()[0]


def run(args, timeout=60):
    return subprocess.run([VAXO] + args, capture_output=True, text=True, timeout=timeout)


def f32(value):
    """The bit pattern of a value as a 32-bit float."""
    return struct.pack("<f", value)


def payload_of(datagram):
    (length,) = struct.unpack(">H", datagram[:2])
    return datagram[2:2 + length]


def present(message):
    return sorted(field.number for field, _ in message.ListFields())


class FakeModule:
    """A module on 127.0.0.1:16665: records every decoded request and
    answers it with reply(request), or stays silent when that gives None."""

    def __init__(self, reply=None):
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.sock.bind(("127.0.0.1", PORT))
        self.reply = reply
        self.requests = []
        self.lock = threading.Lock()
        self.running = True
        self.thread = threading.Thread(target=self.serve, daemon=True)
        self.thread.start()

    def serve(self):
        while self.running:
            ready, _, _ = select.select([self.sock], [], [], 0.05)
            if not ready:
                continue
            data, peer = self.sock.recvfrom(65536)
            request = root_pb().RootMessage()
            request.ParseFromString(payload_of(data))
            with self.lock:
                self.requests.append(request)
            answer = self.reply(request) if self.reply else None
            if answer is not None:
                self.sock.sendto(ml.wire_frames.frame(answer.SerializeToString()), peer)

    def received(self):
        with self.lock:
            return list(self.requests)

    def close(self):
        self.running = False
        self.thread.join()
        self.sock.close()


def echoing(request):
    reply = root_pb().RootMessage()
    reply.echo.CopyFrom(request.echo)
    reply.sender_id = 77
    return reply


# ---- send ----

ACCEL = ["0.1", "-2.5e-3", "3"]
ROTATION = ["1", "0", "0", "0", "0.70710677", "-0.70710677", "0", "0.70710677", "0.70710677"]


def scenario_send_decodes():
    module = FakeModule(echoing)
    try:
        r = run(["internal", "send", "-ip", "127.0.0.1", "--imu-accel-offset", ",".join(ACCEL[:2]),
                 "--imu-accel-offset", ACCEL[2], "--imu-rotation", ",".join(ROTATION)])
    finally:
        module.close()
    check(r.returncode == 0, "send: exit %d, %r" % (r.returncode, r.stderr))
    check(r.stdout == "Sending message to %s\n" % TARGET, "send: stdout %r" % r.stdout)
    requests = module.received()
    if not check(len(requests) == 1, "send: %d datagrams" % len(requests)):
        return
    root = requests[0]
    # The root holds the echo the sender stamps and the remote services only.
    check(present(root) == [8, 31], "send: root fields %s" % present(root))
    check(present(root.remote_services) == [1], "send: remote services fields %s" % present(root.remote_services))
    calibrate = root.remote_services.calibrate
    check(present(calibrate) == [21, 22, 23, 24], "send: calibrate fields %s" % present(calibrate))
    check(calibrate.set_accel_offset and calibrate.set_imu_rotation, "send: flags not set")
    check([f32(v) for v in calibrate.set_accel_offset_value] == [f32(float(t)) for t in ACCEL],
          "send: accel %r" % list(calibrate.set_accel_offset_value))
    check([f32(v) for v in calibrate.set_imu_rotation_value] == [f32(float(t)) for t in ROTATION],
          "send: rotation %r" % list(calibrate.set_imu_rotation_value))


def scenario_send_refusals():
    module = FakeModule(echoing)
    cases = [
        (["--imu-accel-offset", "1,2"], 1, "Accelerometer offset expects 3 values: [x,y,z]. Got 2.\n"),
        (["--imu-rotation", "1,2,3,4,5,6,7,8"], 1, "IMU rotation expects 9 values separated by commas. Got 8. \n"),
        (["--imu-accel-offset", "1,2", "--imu-accel-offset", "3"], 2,
         "No devices specified. Add --help for more information.\n"),
        (["-ip", "127.0.0.1", "-ip", "127.0.0.1", "--imu-accel-offset", "1,2,3", "--imu-rotation", "1,2,3,4,5,6,7,8,9"],
         1, "--imu-accel-offset only supports single devices\n"),
        (["-ip", "127.0.0.1,127.0.0.1", "--imu-rotation", "1,2,3,4,5,6,7,8,9"], 1,
         "--imu-rotation only supports single devices\n"),
        # Nothing that is not a finite 32-bit float reaches a module.
        (["-ip", "127.0.0.1", "--imu-accel-offset", "nan,1,2"], 2, "'nan' is not a finite 32-bit number"),
        (["-ip", "127.0.0.1", "--imu-rotation", "1,0,0,0,1,0,0,0,inf"], 2, "'inf' is not a finite 32-bit number"),
        (["-ip", "127.0.0.1", "--imu-accel-offset", "1e39,1,2"], 2, "'1e39' is not a finite 32-bit number"),
        (["-ip", "127.0.0.1", "--imu-accel-offset", "1,x,2"], 2, "'x' is not a finite 32-bit number"),
    ]
    try:
        for args, code, text in cases:
            r = run(["internal", "send"] + args)
            check(r.returncode == code, "refusal %s: exit %d, %r" % (args, r.returncode, r.stderr))
            check(text in r.stderr, "refusal %s: stderr %r" % (args, r.stderr))
            check(r.stdout == "", "refusal %s: stdout %r" % (args, r.stdout))
        # Devices but no IMU option: nothing to send, nothing printed.
        r = run(["internal", "send", "-ip", "127.0.0.1,127.0.0.1"])
        check(r.returncode == 0 and r.stdout == "" and r.stderr == "", "no option: %r %r" % (r.stdout, r.stderr))
    finally:
        module.close()
    check(module.received() == [], "refusals: %d datagrams sent" % len(module.received()))


def scenario_send_dry_run():
    module = FakeModule(echoing)
    try:
        r = run(["internal", "send", "-ip", "127.0.0.1", "--dry-run", "--imu-rotation", ",".join(ROTATION)])
    finally:
        module.close()
    check(r.returncode == 0, "dry run: exit %d %r" % (r.returncode, r.stderr))
    first, _, rest = r.stdout.partition("\n")
    check(first == "Sending message to %s" % TARGET, "dry run: first line %r" % first)
    try:
        shown = json.loads(rest)
    except ValueError as e:
        check(False, "dry run: not JSON (%s): %r" % (e, rest))
        return
    calibrate = shown.get("remoteServices", {}).get("calibrate", {})
    check(calibrate.get("setImuRotation") is True, "dry run: %r" % shown)
    check([f32(v) for v in calibrate.get("setImuRotationValue", [])] == [f32(float(t)) for t in ROTATION],
          "dry run: values %r" % calibrate.get("setImuRotationValue"))
    check("echo" not in shown, "dry run: an echo in %r" % shown)
    check(module.received() == [], "dry run: a datagram was sent")


def scenario_send_unanswered():
    module = FakeModule(None)
    try:
        started = time.monotonic()
        r = run(["internal", "send", "-ip", "127.0.0.1", "--imu-accel-offset", "1,2,3"])
        took = time.monotonic() - started
    finally:
        module.close()
    check(r.returncode == 1, "unanswered: exit %d" % r.returncode)
    check(r.stderr.endswith("Failed tor receive response from %s.\nFailed to reach 1 of 1 devices\n" % TARGET),
          "unanswered: stderr %r" % r.stderr)
    check(len(module.received()) == 1, "unanswered: sent %d times, not once" % len(module.received()))
    check(took < 15, "unanswered: took %.1f s" % took)


# A module's text that would retitle the terminal, clear the screen and
# forge a line of its own, and the same text as a line shows it.
HOSTILE = "\x1b]0;owned\x07\x1b[2J\r\nSending message to /10.0.0.9:16665;0\x7f\x9b"
HOSTILE_SHOWN = "\\e]0;owned\\a\\e[2J\\r\\nSending message to /10.0.0.9:16665;0\\x7f\\u009b"


def no_controls(text):
    return not any((ord(c) < 0x20 and c != "\n") or 0x7F <= ord(c) <= 0x9F for c in text)


def scenario_send_config_errors():
    """A module that answers with configuration errors did not take the
    values: the errors are told, shown escaped, and the command fails."""
    def reply(request):
        answer = echoing(request)
        answer.settings.motor_driver.config_errors.append("gyro offset out of range")
        answer.settings.motor_driver.config_errors.append(HOSTILE)
        return answer

    module = FakeModule(reply)
    try:
        r = run(["internal", "send", "-ip", "127.0.0.1", "--imu-accel-offset", "1,2,3"])
    finally:
        module.close()
    check(r.returncode == 1, "config errors: exit %d, %r" % (r.returncode, r.stderr))
    check(r.stdout == "Sending message to %s\n" % TARGET, "config errors: stdout %r" % r.stdout)
    check(r.stderr == "Received errors from %s:\n    gyro offset out of range\n    %s\n"
          "1 of 1 devices answered with errors\n" % (TARGET, HOSTILE_SHOWN), "config errors: stderr %r" % r.stderr)
    check(no_controls(r.stdout + r.stderr), "config errors: a control character in %r" % (r.stdout + r.stderr))
    check(len(module.received()) == 1, "config errors: sent %d times" % len(module.received()))


def scenario_send_verdicts():
    """config_success present and false refuses the values even without a
    reason; true, or no verdict, takes them."""
    def verdict(success):
        def reply(request):
            answer = echoing(request)
            if success is not None:
                answer.settings.motor_driver.config_success = success
            return answer
        return reply

    refused = "Received errors from %s: Failed to set the desired configuration\n" % TARGET
    cases = [
        ("refused", False, 1, refused + "1 of 1 devices answered with errors\n"),
        ("accepted", True, 0, ""),
        ("no verdict", None, 0, ""),
    ]
    for name, success, code, err in cases:
        module = FakeModule(verdict(success))
        try:
            r = run(["internal", "send", "-ip", "127.0.0.1", "--imu-accel-offset", "1,2,3"])
        finally:
            module.close()
        check(r.returncode == code, "%s: exit %d, %r" % (name, r.returncode, r.stderr))
        check(r.stdout == "Sending message to %s\n" % TARGET, "%s: stdout %r" % (name, r.stdout))
        check(r.stderr == err, "%s: stderr %r" % (name, r.stderr))
        check(len(module.received()) == 1, "%s: sent %d times" % (name, len(module.received())))


# ---- poll ----

def reading_json_objects(text):
    """The JSON objects of a text of concatenated pretty objects."""
    decoder = json.JSONDecoder()
    objects, at = [], 0
    while True:
        while at < len(text) and text[at].isspace():
            at += 1
        if at >= len(text):
            return objects
        value, at = decoder.raw_decode(text, at)
        objects.append(value)


class Poll:
    """`vaxo internal poll` running, its standard output read as it comes,
    so that a scenario waits for what the command printed, not for a time."""

    def __init__(self, args):
        self.process = subprocess.Popen([VAXO, "internal", "poll"] + args, stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, text=True)
        self.lines = []
        self.lock = threading.Lock()
        self.reader = threading.Thread(target=self.read, daemon=True)
        self.reader.start()

    def read(self):
        for line in self.process.stdout:
            with self.lock:
                self.lines.append(line)

    def out(self):
        with self.lock:
            return "".join(self.lines)

    def replies(self):
        """Whole pretty replies so far: each ends with a "}" line of its own."""
        with self.lock:
            return self.lines.count("}\n")

    def printed(self, line):
        with self.lock:
            return line in self.lines

    def end(self, signum):
        """Sends the signal and returns (seconds until the process ended, stdout, stderr)."""
        sent = time.monotonic()
        self.process.send_signal(signum)
        try:
            self.process.wait(timeout=5)
            took = time.monotonic() - sent
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            took = float("inf")
        err = self.process.stderr.read()
        self.reader.join(timeout=10)
        return took, self.out(), err

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()


def wait_for(condition, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if condition():
            return True
        time.sleep(0.01)
    return condition()


def feedback_reply(request):
    reply = echoing(request)
    reply.feedback.voltage = 24.5
    return reply


def scenario_poll_fbk():
    for signum in (signal.SIGINT, signal.SIGTERM):
        module = FakeModule(feedback_reply)
        poll = Poll(["fbk", "-ip", "127.0.0.1", "--frequency", "100"])
        try:
            got = wait_for(lambda: poll.replies() >= 4, 30)
            check(got, "fbk: %d replies printed for %d requests in 30 s" % (poll.replies(), len(module.received())))
            took, out, err = poll.end(signum)
            after = len(module.received())
            time.sleep(0.1)
            check(len(module.received()) == after, "fbk: requests went on after the end")
        finally:
            poll.kill()
            module.close()
        check(took < 1.0, "fbk: %s ended after %.2f s" % (signum.name, took))
        check(poll.process.returncode == 0, "fbk: %s exit %s, %r" % (signum.name, poll.process.returncode, err))
        # Standard output is the replies alone, for a JSON reader; the rate
        # line is on standard error.
        check(err == "Polling of %s at 100.0 Hz\n" % TARGET, "fbk: stderr %r" % err)
        check(jq_objects(out) is not None, "fbk: jq refuses stdout %r" % out[:300])
        for request in module.received():
            check(present(request) == [8, 12, 13, 22], "fbk: request fields %s" % present(request))
        try:
            replies = reading_json_objects(out)
        except ValueError as e:
            check(False, "fbk: output not JSON (%s): %r" % (e, out[:300]))
            continue
        check(len(replies) >= 4, "fbk: %d replies printed" % len(replies))
        for reply in replies:
            check(reply.get("feedback", {}).get("voltage") == 24.5 and reply.get("senderId") == 77,
                  "fbk: reply %r" % reply)


def scenario_poll_info():
    module = FakeModule(echoing)
    poll = Poll(["info", "-ip", "127.0.0.1"])
    try:
        check(wait_for(lambda: poll.replies() >= 1, 30), "info: no reply printed")
        took, out, err = poll.end(signal.SIGINT)
    finally:
        poll.kill()
        module.close()
    check(err == "Polling of %s at 10.0 Hz\n" % TARGET, "info: stderr %r" % err)
    objects = jq_objects(out)
    check(objects is not None and len(objects) >= 1, "info: jq makes %r of stdout %r" % (objects, out[:300]))
    request = module.received()[0]
    check(present(request) == [8, 12, 13, 21, 22, 23, 24, 25, 32, 1011, 1013, 1016],
          "info: request fields %s" % present(request))
    check(request.request_ethernet_info == 1, "info: ethernet info %d" % request.request_ethernet_info)


def scenario_poll_errorlog():
    replies = iter([("a log\nof two lines", "F1"), (None, "F2"), (None, None)])

    def reply(request):
        answer = echoing(request)
        try:
            log, flags = next(replies)
        except StopIteration:
            return None
        if log is not None:
            answer.errors.log = log
        if flags is not None:
            answer.errors.flags = flags
        return answer

    module = FakeModule(reply)
    poll = Poll(["errorlog", "-ip", "127.0.0.1", "--frequency", "50"])
    try:
        # The last printed line, then two requests more, which print nothing.
        check(wait_for(lambda: poll.printed("[flags] F2\n"), 30), "errorlog: printed %r" % poll.out())
        seen = len(module.received())
        check(wait_for(lambda: len(module.received()) >= seen + 2, 30), "errorlog: requests")
        took, out, err = poll.end(signal.SIGTERM)
    finally:
        poll.kill()
        module.close()
    check(out == "Polling of %s at 50.0 Hz\n[error] a log\\nof two lines\n[flags] F1\n[flags] F2\n" % TARGET,
          "errorlog: %r" % out)
    for request in module.received():
        check(present(request) == [8, 101], "errorlog: request fields %s" % present(request))


def scenario_poll_errorlog_escapes():
    """A module whose error log and flags hold terminal controls, sent over
    and over: every line shows them escaped, none reaches the terminal raw."""
    def reply(request):
        answer = echoing(request)
        answer.errors.log = HOSTILE
        answer.errors.flags = "\x1b[31mred\x1b[0m\r"
        return answer

    module = FakeModule(reply)
    poll = Poll(["errorlog", "-ip", "127.0.0.1", "--frequency", "100"])
    try:
        check(wait_for(lambda: poll.out().count("[flags] ") >= 20, 30), "errorlog escapes: printed %r" % poll.out())
        took, out, err = poll.end(signal.SIGTERM)
    finally:
        poll.kill()
        module.close()
    lines = out.split("\n")
    check(lines[0] == "Polling of %s at 100.0 Hz" % TARGET and lines[-1] == "", "errorlog escapes: %r" % out[:200])
    body = lines[1:-1]
    check(len(body) >= 40, "errorlog escapes: %d lines" % len(body))
    for i, line in enumerate(body):
        check(line == ("[error] " + HOSTILE_SHOWN if i % 2 == 0 else "[flags] \\e[31mred\\e[0m\\r"),
              "errorlog escapes: line %d %r" % (i, line))
    check(no_controls(out + err), "errorlog escapes: a control character in the output")


def scenario_poll_refusals():
    module = FakeModule(echoing)
    cases = [
        (["fbk", "-ip", "127.0.0.1", "--frequency", "0"], 1, "frequency must be positive\n"),
        (["fbk", "-ip", "127.0.0.1", "--frequency", "-1"], 1, "frequency must be positive\n"),
        (["fbk", "-ip", "127.0.0.1", "--frequency", "nan"], 1, "frequency must be positive\n"),
        (["fbk", "-ip", "127.0.0.1", "--frequency", "-inf"], 1, "frequency must be positive\n"),
        # The rate comes before the selection.
        (["fbk", "--frequency", "nan"], 1, "frequency must be positive\n"),
        (["fbk"], 2, "No devices specified. Add --help for more information.\n"),
        (["fbk", "-ip", "127.0.0.1,127.0.0.1"], 1, "The current mode does not support multi-device selections.\n"),
        (["bogus", "-ip", "127.0.0.1"], 2, "bogus"),
    ]
    try:
        for args, code, text in cases:
            r = run(["internal", "poll"] + args, timeout=10)
            check(r.returncode == code, "poll %s: exit %d %r" % (args, r.returncode, r.stderr))
            check(text in r.stderr, "poll %s: stderr %r" % (args, r.stderr))
            check(r.stdout == "", "poll %s: stdout %r" % (args, r.stdout))
    finally:
        module.close()
    check(module.received() == [], "poll refusals: a request went out")


def jq_objects(text):
    """The compact lines jq -c . makes of a text of JSON values, each an
    object, or None when jq refuses the text or a value is no object."""
    r = subprocess.run(["jq", "-c", "."], input=text, capture_output=True, text=True)
    if r.returncode != 0:
        return None
    lines = r.stdout.split("\n")[:-1]
    return lines if all(line.startswith("{") for line in lines) else None


def scenario_poll_infinite_rate():
    module = FakeModule()  # silent: the requests alone are looked at
    poll = Poll(["fbk", "-ip", "127.0.0.1", "--frequency", "inf"])
    try:
        # At the default 10 Hz this would take three minutes.
        got = wait_for(lambda: len(module.received()) >= 2000, 30)
        took, out, err = poll.end(signal.SIGINT)
    finally:
        poll.kill()
        module.close()
    check(got, "inf: %d requests in 30 s" % len(module.received()))
    check(poll.process.returncode == 0, "inf: exit %s, %r" % (poll.process.returncode, err))
    check(err == "Polling of %s at Infinity Hz\n" % TARGET, "inf: stderr %r" % err)
    check(out == "", "inf: stdout %r" % out[:300])
    requests = module.received()
    if len(requests) < 2:
        return
    # The sender's own stamps, so that neither this reader's delays nor
    # datagrams the socket dropped count: on average one request per 100 us
    # at most (a little jitter allowed), never a busy loop.
    first, last = requests[0].echo, requests[-1].echo
    sent = last.sequence_number - first.sequence_number
    check(sent > 0, "inf: sequence numbers %d to %d" % (first.sequence_number, last.sequence_number))
    if sent > 0:
        mean = (last.tx_time - first.tx_time) / sent
        check(mean >= 90, "inf: %.1f us between requests on average" % mean)


def scenario_poll_lookup():
    """Run by the caller inside scripts/private-network with the simulator
    serving J1 of Arm in the peer namespace: the selection by name runs a
    lookup, whose lines, like the verbose ones and the rate line, go to
    standard error, while standard output stays the replies for jq."""
    poll = Poll(["fbk", "-n", "J1", "-f", "Arm", "--frequency", "50", "--verbose"])
    try:
        got = wait_for(lambda: poll.replies() >= 2, 60)
        took, out, err = poll.end(signal.SIGINT)
    finally:
        poll.kill()
    check(got, "lookup: stdout %r, stderr %r" % (out[:300], err))
    check(poll.process.returncode == 0, "lookup: exit %s, %r" % (poll.process.returncode, err))
    objects = jq_objects(out)
    check(objects is not None and len(objects) >= 2, "lookup: jq makes %r of stdout %r" % (objects, out[:300]))
    lines = err.split("\n")
    check("Running lookup..." in lines, "lookup: stderr %r" % err)
    check(any(l.startswith("Found broadcast interfaces: ") for l in lines), "lookup: verbose %r" % err)
    polling = [l for l in lines if l.startswith("Polling of ")]
    check(len(polling) == 1 and polling[0].startswith("Polling of /192.0.2.2:") and polling[0].endswith(" at 50.0 Hz"),
          "lookup: %r" % polling)
    check(lines.index("Running lookup...") < lines.index(polling[0]) if polling and "Running lookup..." in lines
          else False, "lookup: order %r" % err)


# ---- readlog ----

def jq_accepts(line):
    r = subprocess.run(["jq", "-c", "."], input=line, capture_output=True, text=True)
    return r.returncode == 0 and r.stdout.count("\n") == 1


def write_log(name, build):
    log = ml.Log()
    build(log)
    path = os.path.join(WORK, name)
    with open(path, "wb") as f:
        f.write(log.data)
    return path, log


def scenario_readlog():
    path, log = write_log("interleaved.vaxolog", ml.case_interleaved)
    entries = [e for e in log.entries if e["sourceIndex"] >= 0]
    r = run(["internal", "readlog", "-i", path])
    check(r.returncode == 0, "readlog: exit %d %r" % (r.returncode, r.stderr))
    lines = r.stdout.split("\n")
    check(lines[-1] == "", "readlog: no final line feed")
    lines = lines[:-1]
    check(len(lines) == len(entries), "readlog: %d lines for %d entries" % (len(lines), len(entries)))
    for line, entry in zip(lines, entries):
        check(jq_accepts(line), "readlog: jq refuses %r" % line)
        shown = json.loads(line)
        if entry["type"] == "UserState":
            check(line == "{}", "readlog: user state %r" % line)
            continue
        root = root_pb().RootMessage()
        root.ParseFromString(payload_of(bytes.fromhex(entry["payload"])))
        check(shown.get("senderId") == root.sender_id, "readlog: %r against sender %d" % (line, root.sender_id))
        if entry["type"] == "Feedback":
            check(shown.get("echo", {}).get("sequenceNumber") == root.echo.sequence_number,
                  "readlog: echo of %r" % line)
            check(shown.get("feedback", {}).get("voltage") == root.feedback.voltage, "readlog: voltage of %r" % line)
        else:
            check("feedback" not in shown, "readlog: a feedback left over in %r" % line)
            check(shown.get("settings", {}).get("name", {}).get("name") == root.settings.name.name,
                  "readlog: name of %r" % line)

    r = run(["internal", "readlog", "--verbose", "--input", path])
    lines = r.stdout.split("\n")[:-1]
    check(lines[0] == "Loading file " + os.path.abspath(path), "verbose: %r" % lines[0])
    check(lines[1].startswith("{addressMap: {addresses: [/192.168.0.11:16665;0, "), "verbose header: %r" % lines[1])
    for i, entry in enumerate(entries):
        expected = '{"index":%d,"source":%d,"type":"%s",timestamp:%d,size:%d}' % (
            i + 1, entry["sourceIndex"], entry["type"], entry["timestamp"], entry["length"])
        check(lines[2 + 2 * i] == expected, "verbose: %r, not %r" % (lines[2 + 2 * i], expected))


def scenario_readlog_failures():
    def cut(log):
        ml.group(log)
        log.entry("Feedback", ml.A1, 10, ml.feedback_frame(0, 1, 10))
        whole = ml.feedback_frame(0, 2, 20)
        # The frame says more bytes than the entry holds.
        log.entry("Feedback", ml.A1, 11, whole[:len(whole) - 3])
        log.entry("Feedback", ml.A1, 12, ml.feedback_frame(0, 3, 30))

    path, _ = write_log("cut.vaxolog", cut)
    r = run(["internal", "readlog", "-i", path])
    check(r.returncode == 1, "cut: exit %d" % r.returncode)
    check(r.stderr.startswith("Failed to read log file. Reason: "), "cut: stderr %r" % r.stderr)
    check(r.stdout.count("\n") == 1 and jq_accepts(r.stdout), "cut: stdout %r" % r.stdout)

    r = run(["internal", "readlog"])
    check(r.returncode == 1 and r.stderr == "Invalid '--input' file : null\n", "no input: %r" % r.stderr)
    missing = os.path.join(WORK, "missing.vaxolog")
    r = run(["internal", "readlog", "-i", missing])
    check(r.returncode == 3 and r.stderr == "File not found: %s\n" % missing, "missing: %r" % r.stderr)
    empty, _ = write_log("empty.vaxolog", ml.group)
    r = run(["internal", "readlog", "-i", empty])
    check(r.returncode == 0 and r.stdout == "", "header only: %d %r" % (r.returncode, r.stdout))


def scenario_readlog_cut_and_shrinking():
    """A log cut short before readlog opens it ends with the end-of-file
    line; one that shrinks while readlog reads it fails, naming the log,
    after lines that are all the log's own, never by a signal."""
    for name, case, message in (("cut-header.vaxolog", ml.case_cut_entry_header, ml.EOF_HEADER),
                                ("cut-payload.vaxolog", ml.case_cut_payload, ml.EOF_PAYLOAD)):
        path, log = write_log(name, case)
        r = run(["internal", "readlog", "-i", path])
        check(r.returncode == 0 and r.stderr == "%s: %s\n" % (path, message),
              "%s: %d %r" % (name, r.returncode, r.stderr))
        found = [e for e in log.entries if e["sourceIndex"] >= 0]
        check(r.stdout.count("\n") == len(found), "%s: %r" % (name, r.stdout))

    def many(log):
        ml.group(log)
        for seq in range(60000):
            log.entry("Feedback", ml.A1, 1_000_000 + seq, ml.feedback_frame(0, seq, seq))

    path, log = write_log("shrinking.vaxolog", many)
    whole = run(["internal", "readlog", "-i", path]).stdout.split("\n")
    check(len(whole) == 60001, "shrinking: %d lines of the whole log" % len(whole))
    # readlog writes into a pipe the test reads only after the cut, so it
    # has read at most what a full pipe holds when the log shrinks.
    # Unbuffered, so that no line read ahead with the first is lost.
    p = subprocess.Popen([VAXO, "internal", "readlog", "-i", path], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                         bufsize=0)
    first = p.stdout.readline()
    os.truncate(path, len(log.data) // 10)
    rest, err = p.communicate(timeout=60)
    printed = (first + rest).decode().split("\n")[:-1]
    err = err.decode()
    check(p.returncode == 1 and err == "Failed to read log file. Reason: %s became shorter while it was read\n" % path,
          "shrinking: exit %d %r" % (p.returncode, err))
    check(printed == whole[:len(printed)] and 0 < len(printed) < 6000,
          "shrinking: %d lines printed, not the log's first ones" % len(printed))


def scenario_readlog_streamed_shrinking():
    """A log of 2 GB or more is streamed, not mapped: one cut while readlog
    streams it fails as a smaller one does, naming the log, after lines that
    are all the log's own, whether the cut falls within an entry, on the
    end of the last one or before it. The log is sparse: its entries, then a
    hole up to its size, which readlog would take long to pass over."""
    def many(log):
        ml.group(log)
        for seq in range(60000):
            log.entry("Feedback", ml.A1, 1_000_000 + seq, ml.feedback_frame(0, seq, seq))

    path, log = write_log("streamed.vaxolog", many)
    whole = run(["internal", "readlog", "-i", path]).stdout.split("\n")
    check(len(whole) == 60001, "streamed: %d lines of the entries" % len(whole))
    size = 2 ** 31 + 2 ** 20
    for cut in (1000, len(log.data) // 10, len(log.data)):
        with open(path, "wb") as f:
            f.write(log.data)
            f.truncate(size)
        if os.stat(path).st_blocks * 512 >= size // 2:
            print("skipped: the file system of %s keeps no sparse files" % WORK)
            return
        p = subprocess.Popen([VAXO, "internal", "readlog", "-i", path], stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, bufsize=0)
        first = p.stdout.readline()
        os.truncate(path, cut)
        rest, err = p.communicate(timeout=60)
        printed = (first + rest).decode().split("\n")[:-1]
        err = err.decode()
        check(p.returncode == 1 and err == "Failed to read log file. Reason: %s became shorter while it was read\n" % path,
              "streamed, cut to %d: exit %d %r" % (cut, p.returncode, err))
        check(printed == whole[:len(printed)] and 0 < len(printed),
              "streamed, cut to %d: %d lines printed, not the log's first ones" % (cut, len(printed)))
    os.remove(path)


# ---- completion ----

class Tmux:
    """One shell in a detached tmux session of a server of its own."""

    def __init__(self, shell, home):
        self.name = "vaxo-completion-%d" % os.getpid()
        self.env = {"HOME": home, "PATH": "/usr/bin:/bin", "TERM": "xterm", "ZDOTDIR": home}
        self.tmux("new-session", "-d", "-x", "200", "-y", "50", "-c", home, shell)

    def tmux(self, *args):
        return subprocess.run(["tmux", "-L", self.name, "-f", "/dev/null"] + list(args), env=self.env,
                              capture_output=True, text=True, timeout=10).stdout

    def keys(self, *keys):
        self.tmux("send-keys", "-t", "0", "--", *keys)

    def complete(self, text, tabs=1):
        """Types text, then presses Tab: readline takes the two apart only
        when the text has arrived first, so Tab waits for its echo."""
        self.keys(text)
        wait_for(lambda: self.line().endswith(text.rstrip()), 5)
        for _ in range(tabs):
            self.keys("Tab")
            time.sleep(0.2)

    def line(self):
        """The line the cursor is on, without its blanks at the end."""
        at = self.tmux("display-message", "-p", "-t", "0", "#{cursor_y}").strip()
        lines = self.screen().split("\n")
        return lines[int(at)] if at.isdigit() and int(at) < len(lines) else ""

    def screen(self):
        return self.tmux("capture-pane", "-p", "-t", "0")

    def wait_for(self, text, seconds=5):
        return wait_for(lambda: text in self.screen(), seconds)

    def close(self):
        self.tmux("kill-server")


def completion_in(shell, start):
    home = os.path.join(WORK, shell)
    os.makedirs(os.path.join(home, "files"))
    for name in ("alpha.vaxolog", "beta.vaxolog", "$(touch x)"):
        open(os.path.join(home, "files", name), "w").close()
    # A folder, a file in a folder with a blank in its name, a file in home for "~/".
    os.makedirs(os.path.join(home, "files", "meshes"))
    os.makedirs(os.path.join(home, "files", "my meshes"))
    open(os.path.join(home, "files", "my meshes", "arm.obj"), "w").close()
    open(os.path.join(home, "homefile.kinml"), "w").close()
    script = os.path.join(home, "vaxo-completion")
    r = run(["internal", "generate-completion"])
    check(r.returncode == 0 and r.stdout.endswith("\n") and not r.stdout.endswith("\n\n"),
          "%s: the script's end %r" % (shell, r.stdout[-20:]))
    with open(script, "w") as f:
        f.write(r.stdout)
    session = Tmux(start, home)
    # bash lists the choices on a second Tab; zsh lists on the first and
    # would insert the first choice on a second.
    listing = 2 if shell == "bash" else 1
    try:
        if shell == "zsh":
            session.keys("autoload -U compinit && compinit -u", "Enter")
        session.keys("cd files && source ../vaxo-completion && echo READY", "Enter")
        check(session.wait_for("\nREADY"), "%s: the script did not load: %r" % (shell, session.screen()))
        session.keys("clear", "Enter")
        time.sleep(0.2)

        # tmux's capture drops the blanks at the end of a line.
        # "lo" begins both log and lookup: both are offered, one more letter decides.
        session.complete("vaxo lo", tabs=listing)
        check(session.wait_for("log") and session.wait_for("lookup"), "%s: vaxo lo<Tab>: %r" % (shell, session.screen()))
        session.complete("o")
        check(session.wait_for("vaxo lookup\n"), "%s: vaxo loo<Tab>: %r" % (shell, session.screen()))
        session.keys("C-c")
        session.complete("vaxo log c")
        check(session.wait_for("vaxo log convert\n"), "%s: vaxo log c<Tab>: %r" % (shell, session.screen()))
        session.complete("-i ", tabs=listing)
        check(session.wait_for("alpha.vaxolog") and session.wait_for("beta.vaxolog"),
              "%s: -i <Tab> lists no files: %r" % (shell, session.screen()))
        session.keys("C-c")
        # The file whose name is a command substitution: completed as a name.
        session.complete("vaxo log convert -i '$")
        check(session.wait_for("touch"), "%s: $<Tab>: %r" % (shell, session.screen()))
        session.keys("C-c")
        session.keys("clear", "Enter")
        time.sleep(0.3)
        session.complete("vaxo ", tabs=listing)
        check(session.wait_for("lookup") and "internal" not in session.screen(),
              "%s: vaxo <Tab>: %r" % (shell, session.screen()))
        session.keys("C-c")
        session.complete("vaxo internal gen")
        check(session.wait_for("vaxo internal generate-completion\n"),
              "%s: internal gen<Tab>: %r" % (shell, session.screen()))
        session.keys("C-c")
        # File names as the shell gives them: a folder with its "/" and no
        # blank after it, a name with a blank quoted and walked into, "~/".
        session.complete("vaxo kinml compile-mesh me")
        check(session.wait_for("vaxo kinml compile-mesh meshes/\n"),
              "%s: me<Tab>: %r" % (shell, session.screen()))
        session.keys("C-c")
        session.complete("vaxo kinml compile-mesh my")
        check(session.wait_for("vaxo kinml compile-mesh my\\ meshes/\n"),
              "%s: my<Tab>: %r" % (shell, session.screen()))
        session.complete("a")
        check(session.wait_for("vaxo kinml compile-mesh my\\ meshes/arm.obj\n"),
              "%s: my\\ meshes/a<Tab>: %r" % (shell, session.screen()))
        session.keys("C-c")
        session.complete("vaxo kinml from-urdf -i ~/home")
        check(session.wait_for("vaxo kinml from-urdf -i ~/homefile.kinml\n"),
              "%s: ~/home<Tab>: %r" % (shell, session.screen()))
        session.keys("C-c")
        time.sleep(0.3)
        check(not os.path.exists(os.path.join(home, "files", "x")) and not os.path.exists(os.path.join(home, "x")),
              "%s: completion ran a file name as a command" % shell)
    finally:
        session.close()


def scenario_completion_bash():
    completion_in("bash", "/bin/bash --norc --noprofile")


def scenario_completion_zsh():
    completion_in("zsh", "/usr/bin/zsh -f")


SCENARIOS = {
    "completion-bash": scenario_completion_bash,
    "completion-zsh": scenario_completion_zsh,
    "send-decodes": scenario_send_decodes,
    "send-refusals": scenario_send_refusals,
    "send-dry-run": scenario_send_dry_run,
    "send-unanswered": scenario_send_unanswered,
    "send-config-errors": scenario_send_config_errors,
    "send-verdicts": scenario_send_verdicts,
    "poll-fbk": scenario_poll_fbk,
    "poll-info": scenario_poll_info,
    "poll-errorlog": scenario_poll_errorlog,
    "poll-errorlog-escapes": scenario_poll_errorlog_escapes,
    "poll-refusals": scenario_poll_refusals,
    "poll-infinite-rate": scenario_poll_infinite_rate,
    "poll-lookup": scenario_poll_lookup,
    "readlog": scenario_readlog,
    "readlog-failures": scenario_readlog_failures,
    "readlog-cut-and-shrinking": scenario_readlog_cut_and_shrinking,
    "readlog-streamed-shrinking": scenario_readlog_streamed_shrinking,
}


def main(argv):
    global VAXO, WORK
    VAXO, scenario, WORK = argv[1], argv[2], argv[3]
    SCENARIOS[scenario]()
    for failure in FAILURES:
        print(failure)
    return 1 if FAILURES else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
