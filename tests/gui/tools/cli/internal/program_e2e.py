#!/usr/bin/python3
"""`vaxo internal program` as a user runs it, through the launcher, against
a simulated bootloader in Python: its messages are decoded by
python3-protobuf from bootloader_peer.proto, a schema of its own written
from the message definitions (compiled by protoc when the script runs).

The module listens on 127.0.0.1 at the fixed ports, 16663 for the reboot
request and 16671 for the bootloader, so the caller runs this script in a
network namespace of its own (unshare -rn, lo up).

On 16663 it checks reset and stay_in_bootloader, then opens 16671 after a
delay. On 16671 it checks every write (sequence n, offset 256 n, length,
partition 1, is_last_packet on the last block only, the stay flag), stores
the data, answers write{status, debug} or the fault of the case, and
records boot_application.

Usage: program_e2e.py <vaxo> <case> <work folder>
A case prints what failed and exits 1, or exits 0.
"""

import atexit
import os
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))

VAXO = None
WORK = None
FAILURES = []
PREFIX = "WriteTask 0 message: "
CLOSING = PREFIX + "Closing connection with device"
SUCCESS = [CLOSING, PREFIX + "Successfully finished task", "Booting into application."]


def check(condition, what):
    if not condition:
        FAILURES.append(what)
    return condition


_pb = None


def pb():
    global _pb
    if _pb is None:
        out = tempfile.mkdtemp(prefix="bootloader-peer-")
        atexit.register(shutil.rmtree, out, True)
        subprocess.run(["protoc", "-I", HERE, "--python_out=" + out, os.path.join(HERE, "bootloader_peer.proto")],
                       check=True)
        sys.path.insert(0, out)
        import bootloader_peer_pb2
        _pb = bootloader_peer_pb2
    return _pb


def frame(payload):
    return struct.pack(">H", len(payload)) + payload


def read_exactly(conn, n):
    data = b""
    while len(data) < n:
        chunk = conn.recv(n - len(data))
        if not chunk:
            return None
        data += chunk
    return data


class Module:
    """The simulated module. fault(i) gives, for write i, None (answer OK),
    or ("status", n, debug), ("raw", bytes), ("silent",), ("close",),
    ("bytes-close", b) (send b, then close), ("bytes-hold", b) (send b and
    stay silent), ("late", seconds) (answer OK after that long), ("change", f, seconds)
    (call f, then answer OK after that long)."""

    def __init__(self, image_size, up, application, fault=lambda i: None, reply=None):
        self.image_size = image_size
        self.fault = fault
        self.reply = reply
        self.writes = []
        self.stored = bytearray()
        self.stays = 0
        self.boots = 0
        self.reboots = []
        self.connections = 0
        self.lock = threading.Lock()
        self.sockets = []
        self.threads = []
        if up:
            self.open_bootloader()
        if application:
            self.serve(16663, self.application)

    def serve(self, port, handler):
        s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        s.bind(("127.0.0.1", port))
        s.listen(8)
        self.sockets.append(s)

        def loop():
            while True:
                try:
                    conn, _ = s.accept()
                except OSError:
                    return
                with self.lock:
                    self.connections += 1
                try:
                    handler(conn)
                except OSError:
                    pass
                finally:
                    conn.close()
        t = threading.Thread(target=loop, daemon=True)
        t.start()
        self.threads.append(t)

    def open_bootloader(self):
        self.serve(16671, self.bootloader)

    def frames(self, conn):
        while True:
            head = read_exactly(conn, 2)
            if head is None:
                return
            payload = read_exactly(conn, struct.unpack(">H", head)[0])
            if payload is None:
                return
            root = pb().Root()
            root.ParseFromString(payload)
            yield root

    def application(self, conn):
        for root in self.frames(conn):
            self.reboots.append((root.reset, root.bootloader.stay_in_bootloader))
            threading.Timer(0.5, self.open_bootloader).start()
            return

    def bootloader(self, conn):
        for root in self.frames(conn):
            b = root.bootloader
            if b.HasField("write"):
                if not self.write(conn, root):
                    # The module hangs up or falls silent until the writer leaves.
                    while conn.recv(4096):
                        pass
                    return
            elif b.boot_application:
                self.boots += 1
            elif b.stay_in_bootloader:
                self.stays += 1

    def write(self, conn, root):
        w = root.bootloader.write
        i = len(self.writes)
        self.writes.append(w)
        blocks = (self.image_size + 255) // 256
        length = min(256, self.image_size - 256 * i)
        check(root.bootloader.stay_in_bootloader, "write %d: no stay flag" % i)
        for field in ("sequence_number", "offset", "length", "is_last_packet", "partition", "data"):
            check(w.HasField(field), "write %d: no %s" % (i, field))
        check(w.sequence_number == i, "write %d: sequence %d" % (i, w.sequence_number))
        check(w.offset == 256 * i, "write %d: offset %d" % (i, w.offset))
        check(w.length == length and len(w.data) == length, "write %d: length %d, %d bytes" % (i, w.length, len(w.data)))
        check(w.partition == pb().APPLICATION, "write %d: partition %d" % (i, w.partition))
        check(w.is_last_packet == (i == blocks - 1), "write %d: last %s" % (i, w.is_last_packet))
        self.stored += w.data
        action = self.fault(i)
        if action is None:
            answer = pb().Root()
            answer.bootloader.write.status = pb().OK
            conn.sendall(frame(answer.SerializeToString()))
            return True
        kind = action[0]
        if kind == "change":
            # The image file is changed while its block waits for the answer.
            action[1]()
            action = ("late", action[2])
            kind = "late"
        if kind == "late":
            time.sleep(action[1])
            answer = pb().Root()
            answer.bootloader.write.status = pb().OK
            conn.sendall(frame(answer.SerializeToString()))
            return True
        if kind == "status":
            answer = pb().Root()
            if action[1] is not None:
                answer.bootloader.write.status = action[1]
            if action[2]:
                answer.bootloader.write.debug = action[2]
            if len(action) > 3:
                answer.bootloader.write.sequence_number = action[3]
            conn.sendall(frame(answer.SerializeToString()))
            return True
        if kind == "raw":
            conn.sendall(action[1])
            return True
        if kind == "bytes-hold":
            conn.sendall(action[1])
            return False
        if kind == "bytes-close":
            conn.sendall(action[1])
            conn.shutdown(socket.SHUT_RDWR)
            return False
        if kind == "silent":
            return False
        if kind == "close":
            conn.shutdown(socket.SHUT_RDWR)
            return False
        raise ValueError(kind)

    def close(self):
        for s in self.sockets:
            try:
                s.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            s.close()


def image_of(size):
    return bytes((i * 7 + i // 251) & 0xFF for i in range(size))


def program(image, timeout=60):
    path = os.path.join(WORK, "app.bin")
    with open(path, "wb") as f:
        f.write(image)
    started = time.monotonic()
    r = subprocess.run([VAXO, "internal", "program", "-ip", "127.0.0.1", "--application", path],
                       capture_output=True, text=True, timeout=timeout)
    return r, time.monotonic() - started, path


def at(k, action):
    return lambda i: action if i == k else None


# A status of 3 has no constant in the schema, so the reply is written by hand:
# root field 50 { write field 2 { status field 10 = 3 } }.
STATUS_3 = frame(bytes([0x92, 0x03, 0x04, 0x12, 0x02, 0x50, 0x03]))


def write_reply(status, debug):
    """root field 50 { write field 2 { status field 10, debug field 11 } }, by hand:
    Python's protobuf takes no number outside the enumeration."""
    def delimited(tag, payload):
        assert len(payload) < 128
        return bytes(tag) + bytes([len(payload)]) + payload
    write = bytes([0x50, status]) + delimited([0x5A], debug)
    return frame(delimited([0x92, 0x03], delimited([0x12], write)))


# A newer bootloader's failure code: a number the enumeration does not name.
STATUS_77 = write_reply(77, b"flash worn")
# A debug text that would clear the screen, retitle the terminal and forge a
# line of success after the failure.
FORGED = "\x1b]0;owned\x07\x1b[2J\r\n" + PREFIX + "Successfully finished task"
FORGED_SHOWN = "\\e]0;owned\\a\\e[2J\\r\\n" + PREFIX + "Successfully finished task"

# name: (image size, bootloader up, application listening, fault, exit, last lines, boot)
CASES = {
    "up": (1000, True, False, None, 0, SUCCESS, True),
    "reboot": (1000, False, True, None, 0, SUCCESS, True),
    "refused": (1000, False, False, None, 1, ["Unable to get into bootloader mode due to timeout"], False),
    "error": (1000, True, False, at(2, ("status", 1, "x")), 1,
              [PREFIX + "Write request failed. Status: ERROR. Debug: x.", CLOSING], False),
    "out-of-range": (1000, True, False, at(1, ("status", 2, "")), 1,
                     [PREFIX + "Write request failed. Status: OUT_OF_RANGE. Debug: .", CLOSING], False),
    "status-3": (1000, True, False, at(1, ("raw", STATUS_3)), 1,
                 [PREFIX + "Write request failed. Status: null. Debug: .", CLOSING], False),
    "status-77": (1000, True, False, lambda i: ("raw", STATUS_77), 1,
                  [PREFIX + "Write request failed. Status: null. Debug: flash worn.", CLOSING], False),
    "error-escapes": (1000, True, False, at(1, ("status", 1, FORGED)), 1,
                      [PREFIX + "Write request failed. Status: ERROR. Debug: " + FORGED_SHOWN + ".", CLOSING], False),
    "no-status": (1000, True, False, lambda i: ("status", None, ""), 0, SUCCESS, True),
    "silence": (1000, True, False, at(1, ("silent",)), 1,
                [PREFIX + 'No reply within 30000 ms to "Writing block 1/3"', CLOSING], False),
    "format-late": (1000, True, False, at(0, ("late", 8)), 0, SUCCESS, True),
    "close-mid-image": (1000, True, False, at(2, ("close",)), 1, [PREFIX + "Failed to read delimiter", CLOSING], False),
    "close-mid-frame": (1000, True, False, at(1, ("bytes-close", b"\x00\x05\x92")), 1,
                        [PREFIX + "Failed to read full payload", CLOSING], False),
    "length-1600": (1000, True, False, at(0, ("bytes-hold", b"\x06\x40")), 1,
                    [PREFIX + "Destination buffer is too small to hold payload", CLOSING], False),
    "sequence-mismatch": (1000, True, False, at(1, ("status", 0, "", 2)), 1,
                          [PREFIX + "Write reply names block 2, not 1", CLOSING], False),
    "size-0": (0, True, False, None, 1, [], False),
    "size-1": (1, True, False, None, 0, SUCCESS, True),
    "size-256": (256, True, False, None, 0, SUCCESS, True),
    "size-257": (257, True, False, None, 0, SUCCESS, True),
    "size-1MiB": (1 << 20, True, False, None, 0, SUCCESS, True),
}


IMAGE = 1000
PACE = 0.2  # the slow bootloader's time per block


def image_path():
    return os.path.join(WORK, "app.bin")


def rewrite_in_place():
    """dd conv=notrunc of another image of the same size over the file."""
    other = os.path.join(WORK, "other.bin")
    with open(other, "wb") as f:
        f.write(bytes(0x5A for _ in range(IMAGE)))
    subprocess.run(["dd", "if=" + other, "of=" + image_path(), "conv=notrunc", "status=none"], check=True)


def grow():
    with open(image_path(), "ab") as f:
        f.write(b"\x00" * 300)


def replace():
    other = os.path.join(WORK, "other.bin")
    with open(other, "wb") as f:
        f.write(bytes(0x5A for _ in range(IMAGE)))
    os.rename(other, image_path())


# name: the change the bootloader makes to the image once block 1 came in,
# before it answers; every block is answered after PACE.
CHANGES = {
    "rewritten": rewrite_in_place,
    "grown": grow,
    "replaced": replace,
    "left-alone": None,
}


def run_change_case(name):
    change = CHANGES[name]
    fault = (lambda i: ("change", change, PACE) if i == 1 else ("late", PACE)) if change else (lambda i: ("late", PACE))
    module = Module(IMAGE, True, False, fault)
    image = image_of(IMAGE)
    try:
        r, _, path = program(image)
        time.sleep(0.2)
    finally:
        module.close()
    lines = r.stdout.split("\n")[:-1]
    blocks = (IMAGE + 255) // 256
    check(len(module.writes) == blocks, "%s: %d writes for %d blocks" % (name, len(module.writes), blocks))
    if change is None:
        check(r.returncode == 0, "%s: exit %d, stderr %r" % (name, r.returncode, r.stderr))
        check(lines[-3:] == SUCCESS, "%s: last lines %r" % (name, lines[-4:]))
        check(r.stderr == "", "%s: stderr %r" % (name, r.stderr))
        check(bytes(module.stored) == image, "%s: %d bytes stored" % (name, len(module.stored)))
        check(module.boots == 1, "%s: %d boot requests" % (name, module.boots))
        return
    text = "Image file %s changed while it was sent: the module was not booted" % path
    check(r.returncode == 1, "%s: exit %d, stderr %r" % (name, r.returncode, r.stderr))
    check(lines[-2:] == [PREFIX + text, CLOSING], "%s: last lines %r" % (name, lines[-4:]))
    check(r.stderr == text + "\n", "%s: stderr %r" % (name, r.stderr))
    check(module.boots == 0, "%s: %d boot requests" % (name, module.boots))
    check(SUCCESS[1] not in lines and SUCCESS[2] not in lines, "%s: success told: %r" % (name, lines[-4:]))
    if name == "rewritten":
        # What the module holds is of two images: the old blocks 0 and 1, the new 2 and 3.
        check(bytes(module.stored) == image[:512] + bytes(0x5A for _ in range(IMAGE - 512)),
              "%s: stored %r" % (name, bytes(module.stored[500:520])))
    elif name == "replaced":
        # The open descriptor still reads the old file; its name no longer does.
        check(bytes(module.stored) == image, "%s: stored another image" % name)


def run_case(name):
    size, up, application, fault, code, last, boot = CASES[name]
    module = Module(size, up, application, fault or (lambda i: None))
    image = image_of(size)
    try:
        r, took, path = program(image)
        time.sleep(0.2)
    finally:
        module.close()
    lines = r.stdout.split("\n")
    check(lines[-1] == "", "%s: no final line feed: %r" % (name, r.stdout[-80:]))
    lines = lines[:-1]
    check(r.returncode == code, "%s: exit %d, stderr %r" % (name, r.returncode, r.stderr))
    check(lines[-len(last):] == last if last else True, "%s: last lines %r" % (name, lines[-4:]))
    check((module.boots == 1) == boot, "%s: %d boot requests" % (name, module.boots))
    blocks = (size + 255) // 256
    if code == 0:
        if name == "format-late":
            # The wait is told once after 5 s; a reply that a loaded machine
            # delays by 2 s more comes after the one of 10 s too.
            told = ['No reply yet to "Formatting target partition" after %d ms; waiting up to 120000 ms\n' % ms
                    for ms in (5000, 10000)]
            check(r.stderr in (told[0], told[0] + told[1]), "%s: stderr %r" % (name, r.stderr))
            check(took >= 8, "%s: took %.1f s" % (name, took))
        else:
            check(r.stderr == "", "%s: stderr %r" % (name, r.stderr))
        check(bytes(module.stored) == image, "%s: %d bytes stored for %d" % (name, len(module.stored), size))
        check(len(module.writes) == blocks, "%s: %d writes for %d blocks" % (name, len(module.writes), blocks))
        writes = [l for l in lines if l.startswith(PREFIX + "Writing block ") or l == PREFIX + "Formatting target partition"]
        check(writes[-1] == (PREFIX + "Formatting target partition" if blocks == 1
                             else PREFIX + "Writing block %d/%d" % (blocks - 1, blocks - 1)),
              "%s: last block text %r" % (name, writes[-1:]))
    elif name == "silence":
        told = "".join('No reply yet to "Writing block 1/3" after %d ms; waiting up to 30000 ms\n' % (5000 * k)
                       for k in range(1, 6))
        check(r.stderr == told + last[0][len(PREFIX):] + "\n", "%s: stderr %r" % (name, r.stderr))
    elif last and last[-1] == CLOSING:
        check(r.stderr == last[0][len(PREFIX):] + "\n", "%s: stderr %r" % (name, r.stderr))
    if code != 0:
        # A refused block is the end: nothing after it says otherwise.
        faulty = next((i for i in range(blocks) if (fault or (lambda i: None))(i) is not None), None)
        if faulty is not None:
            check(len(module.writes) == faulty + 1, "%s: %d writes after block %d" % (name, len(module.writes), faulty))
        check(SUCCESS[1] not in lines, "%s: success told after a failure: %r" % (name, lines[-4:]))
    for text in (r.stdout, r.stderr):
        check(not any(ord(c) < 0x20 and c != "\n" for c in text), "%s: a control character in %r" % (name, text))

    search = [l for l in lines if l in ("Checking whether device is in bootloader", "Trying to reboot device")]
    if name == "reboot":
        check(search[:3] == ["Checking whether device is in bootloader", "Trying to reboot device",
                             "Checking whether device is in bootloader"], "reboot: %r" % search)
        check(module.reboots[:1] == [(True, True)], "reboot: request %r" % module.reboots)
        check(took < 10, "reboot: took %.1f s" % took)
    elif name == "refused":
        check(r.stderr == "Failed to get into bootloader\n", "refused: stderr %r" % r.stderr)
        check(20 <= took < 25, "refused: took %.1f s" % took)
        check(module.connections == 0, "refused: %d connections" % module.connections)
    elif name == "size-0":
        check(r.stderr == "The firmware image is empty: %s\n" % path, "size-0: stderr %r" % r.stderr)
        check(r.stdout == "", "size-0: stdout %r" % r.stdout)
        check(module.connections == 0, "size-0: %d connections" % module.connections)
    else:
        check(search == ["Checking whether device is in bootloader"], "%s: search %r" % (name, search))
    if name == "length-1600":
        check(took < 3, "length-1600: took %.1f s, as if the payload were awaited" % took)
    if name == "silence":
        check(30 <= took < 60, "silence: took %.1f s" % took)


def main(argv):
    global VAXO, WORK
    VAXO, name, WORK = argv[1], argv[2], argv[3]
    if name in CHANGES:
        run_change_case(name)
    else:
        run_case(name)
    for failure in FAILURES:
        print(failure)
    return 1 if FAILURES else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
