#!/usr/bin/python3
"""Writes vaxolog test logs with a writer of its own, independent of ours.

Records are packed with Python's struct module, big-endian, after the
format in doc/log_format.md. Feedback and info payloads are real frames:
the root messages are encoded by python3-protobuf from the schemas under
proto/, compiled by `protoc --python_out` into a temporary folder when the
script runs, and framed by hand (16-bit length, source sub-address field,
message). User-state payloads are encoded LocalUserState messages.

Beside every log it writes a JSON sidecar, <out>.json, that says what it
wrote and what a reader must make of it:

  header    addresses (packed, as signed 64-bit numbers, in index order),
            startTime (-1 for none), absoluteTimeOffset, hasAbsoluteTimeOffset
  entries   the entries a reader finds, in file order: type, source,
            sourceIndex (index in the address map, -1 when absent; 0 for
            user state), timestamp, length, payload (hex) and, for entries
            only the mapped reader can hold, "mappedOnly": true
  outcome   how reading ends, per road: "reader" (header, then
            hasNextEntry/readNextEntry), "mapped" and "streaming" (the raw
            log readers). Each is {"end": "clean"} or
            {"end": "eofLine", "message": ...} (the raw readers print the
            end-of-file error and return) or
            {"end": "error", "kind": ..., "message": ...}; "beforeHeader":
            true when the failure comes before the header is handed out.

The same in lines, <out>.lines, for readers without JSON: fields are
separated by single spaces, the message is the rest of its line:

  header <startTime> <absoluteTimeOffset> <hasAbsoluteTimeOffset 0|1> <n> <address>...
  entry <type> <source> <sourceIndex> <timestamp> <length> <mappedOnly 0|1> <payload hex or ->
  outcome <road> <end> <kind or -> <beforeHeader 0|1> <message>

Usage:
  make_logs.py --list                 the case names, one a line
  make_logs.py <case> <out.vaxolog>   writes the log, <out.vaxolog>.json and
                                      <out.vaxolog>.lines
  make_logs.py --read <in.vaxolog>    reads a log with this script's own
                                      reader and prints header and entries
                                      as JSON (the check of our writer)
  make_logs.py --frame <kind> <sub>   prints the hex of one frame (feedback,
                                      info) or user-state message
"""

import atexit
import glob
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "support"))
import wire_frames  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", "..", "..", ".."))
PROTO = os.path.join(ROOT, "proto")

FEEDBACK, ADDRESS_MAP, START_TIME, TIME_OFFSET, INFO, USER_STATE = (
    0x73B10001, 0x73B10002, 0x73B10003, 0x73B10004, 0x73B10005, 0x73B10006)
TYPE_MAGIC = {"Feedback": FEEDBACK, "Info": INFO, "UserState": USER_STATE}
MAGIC_TYPE = {v: k for k, v in TYPE_MAGIC.items()}
NO_MAGIC = 0x8C4E8C4E
MAX_PAYLOAD = 1500

_pb = None


def protos():
    """Compiles proto/ once per run and returns the generated modules."""
    global _pb
    if _pb is None:
        out = tempfile.mkdtemp(prefix="vaxolog-pb-")
        atexit.register(shutil.rmtree, out, True)
        files = sorted(glob.glob(os.path.join(PROTO, "**", "*.proto"), recursive=True))
        subprocess.run(["protoc", "-I", PROTO, "--python_out=" + out] + files, check=True)
        sys.path.insert(0, out)
        from vaxo.protocol.protos.core import root_message_pb2, local_user_state_pb2
        _pb = (root_message_pb2, local_user_state_pb2)
    return _pb


def pack_address(ip, port, sub):
    a, b, c, d = (int(x) for x in ip.split("."))
    value = (a << 24) | (b << 16) | (c << 8) | d | (port << 32) | (sub << 48)
    return struct.unpack(">q", struct.pack(">Q", value))[0]


def frame(message_bytes, sub):
    return wire_frames.frame(message_bytes, source=sub)


def feedback_frame(sub, seq, tx):
    root_pb, _ = protos()
    root = root_pb.RootMessage()
    root.sender_id = 1000 + sub
    root.rx_time = tx + 50
    root.tx_time = tx + 80
    root.echo.tx_time = tx
    root.echo.sequence_number = seq
    root.feedback.voltage = 24.0 + sub
    root.feedback.processor_temperature = 40.5
    root.feedback.actuator_feedback.velocity = 0.25 * seq
    return frame(root.SerializeToString(), sub)


def info_frame(sub, name):
    root_pb, _ = protos()
    root = root_pb.RootMessage()
    root.sender_id = 1000 + sub
    root.settings.name.name = name
    root.settings.name.family = "vaxo"
    return frame(root.SerializeToString(), sub)


def user_state(values):
    _, state_pb = protos()
    state = state_pb.LocalUserState()
    for i, v in enumerate(values):
        setattr(state, "state%d" % (i + 1), v)
    return state.SerializeToString()


class Log:
    """An independent writer: records go into a byte array as they are
    added, and the sidecar list of what a reader finds grows with them."""

    def __init__(self):
        self.data = bytearray()
        self.addresses = []
        self.start_time = -1
        self.offset = None
        self.entries = []
        self.outcome = {r: {"end": "clean"} for r in ("reader", "mapped", "streaming")}

    def address_map(self, addresses, count=None, apply=True):
        n = len(addresses) if count is None else count
        self.data += struct.pack(">IHh", ADDRESS_MAP, 0, n)
        for a in addresses:
            self.data += struct.pack(">q", a)
        if apply:
            self.addresses = list(addresses)

    def start(self, t, apply=True):
        self.data += struct.pack(">Iq", START_TIME, t)
        if apply:
            self.start_time = t

    def time_offset(self, t, apply=True):
        self.data += struct.pack(">Iq", TIME_OFFSET, t)
        if apply:
            self.offset = t

    def entry(self, kind, source, timestamp, payload, found=True, length=None, mapped_only=False):
        n = len(payload) if length is None else length
        self.data += struct.pack(">Iqiq", TYPE_MAGIC[kind], source, n, timestamp) + payload
        if found:
            index = 0 if kind == "UserState" else (
                self.addresses.index(source) if source in self.addresses else -1)
            e = {"type": kind, "source": source, "sourceIndex": index, "timestamp": timestamp,
                 "length": n, "payload": payload.hex()}
            if mapped_only:
                e["mappedOnly"] = True
            self.entries.append(e)

    def raw(self, b):
        self.data += b

    def end(self, road, how, message="", kind=None, before_header=False):
        o = {"end": how}
        if how != "clean":
            o["message"] = message
        if kind:
            o["kind"] = kind
        if before_header:
            o["beforeHeader"] = True
        for r in (road if isinstance(road, (list, tuple)) else [road]):
            self.outcome[r] = o

    def lines(self):
        h = self.sidecar()["header"]
        out = ["header %d %d %d %d%s" % (h["startTime"], h["absoluteTimeOffset"], int(h["hasAbsoluteTimeOffset"]),
                                        len(h["addresses"]), "".join(" %d" % a for a in h["addresses"]))]
        for e in self.entries:
            out.append("entry %s %d %d %d %d %d %s" % (e["type"], e["source"], e["sourceIndex"], e["timestamp"],
                                                       e["length"], int(e.get("mappedOnly", False)),
                                                       e["payload"] or "-"))
        for road in ("reader", "mapped", "streaming"):
            o = self.outcome[road]
            out.append("outcome %s %s %s %d %s" % (road, o["end"], o.get("kind", "-"), int(o.get("beforeHeader", False)),
                                                   o.get("message", "")))
        return "\n".join(out) + "\n"

    def sidecar(self):
        return {
            "header": {"addresses": self.addresses, "startTime": self.start_time,
                       "absoluteTimeOffset": self.offset or 0,
                       "hasAbsoluteTimeOffset": self.offset is not None},
            "entries": self.entries,
            "outcome": self.outcome,
        }


ALL = ("reader", "mapped", "streaming")
EOF_HEADER = "Unexpected end of file (partial entry header)."
EOF_PAYLOAD = "Unexpected end of file (partial entry payload)."
M0 = pack_address("10.1.2.3", 16665, 0)
M5 = pack_address("10.1.2.3", 16665, 5)
A1 = pack_address("192.168.0.11", 16665, 0)
A2 = pack_address("192.168.0.12", 16665, 0)
A3 = pack_address("192.168.0.12", 16665, 3)


def group(log, start=1_000_000):
    log.address_map([A1, A2, A3])
    log.start(start)
    log.time_offset(1_700_000_000_000_000)


def case_example(log):
    # The record examples of the format: the map of 10.1.2.3:16665;5 and the
    # Feedback entry AB CD from sub-address 0, which the map does not hold.
    log.address_map([M5])
    log.entry("Feedback", M0, 1_000_000, bytes.fromhex("abcd"))
    log.entry("UserState", 0, 1_000_001, user_state([1.5]))


def case_interleaved(log):
    group(log)
    t = 1_000_100
    for seq in range(4):
        for i, (addr, sub) in enumerate(((A1, 0), (A2, 0), (A3, 3))):
            if (seq + i) % 3 == 2:
                continue  # a module that missed a round
            log.entry("Feedback", addr, t, feedback_frame(sub, seq, 5_000 * seq + i))
            t += 7
        if seq == 1:
            log.entry("Info", A2, t, info_frame(0, "elbow"))
            log.entry("UserState", 0, t + 1, user_state([0.5, -2.0, 3.25]))
            t += 2
    log.entry("Info", A3, t, info_frame(3, "wrist"))


def case_no_header(log):
    log.entry("Feedback", A1, 10, feedback_frame(0, 1, 10))
    log.entry("UserState", 0, 11, user_state([7.0]))
    log.entry("Info", A2, 12, info_frame(0, "x"))


def case_stray_bytes(log):
    group(log)
    log.raw(b"\x01\x02\x03")  # before the first entry
    log.entry("Feedback", A1, 2_000_000, feedback_frame(0, 1, 100))
    log.raw(bytes(range(0x20, 0x2A)))  # ten stray bytes
    log.entry("Feedback", A2, 2_000_010, feedback_frame(0, 1, 101))
    # An entry magic that starts one to three bytes into a word: 73 B1 is
    # no magic until 00 01 follows.
    log.raw(b"\x73\xb1\x73")
    log.entry("Info", A3, 2_000_020, info_frame(3, "late"))
    # A header record after the first entry is passed over, not applied.
    log.address_map([A1], apply=False)
    log.start(5, apply=False)
    log.entry("UserState", 0, 2_000_030, user_state([1.0, 2.0]))
    log.raw(b"\xff\xff")  # trailing bytes: no entry


def case_no_magic_bytes(log):
    log.address_map([A1])
    log.raw(bytes.fromhex("8c4e8c4e"))
    log.entry("Feedback", A1, 3_000_000, feedback_frame(0, 2, 9))
    log.raw(bytes.fromhex("8c4e8c4e8c4e"))
    log.entry("Feedback", A1, 3_000_001, feedback_frame(0, 3, 10))
    log.raw(bytes.fromhex("8c4e8c4e"))


def case_cut_entry_header(log):
    group(log)
    log.entry("Feedback", A1, 10, feedback_frame(0, 1, 1))
    log.raw(struct.pack(">Iq", FEEDBACK, A2) + b"\x00\x00")  # 10 of 20 bytes
    log.end(ALL, "eofLine", EOF_HEADER)
    log.outcome["reader"] = {"end": "error", "kind": "eof", "message": EOF_HEADER}


def case_cut_payload(log):
    group(log)
    log.entry("Feedback", A1, 10, feedback_frame(0, 1, 1))
    full = feedback_frame(0, 2, 2)
    log.entry("Feedback", A1, 11, full[:-3], found=False, length=len(full))
    log.end(["mapped", "streaming"], "eofLine", EOF_PAYLOAD)
    log.outcome["reader"] = {"end": "error", "kind": "eof", "message": EOF_PAYLOAD}


def case_cut_after_magic(log):
    group(log)
    log.entry("Info", A1, 10, info_frame(0, "a"))
    log.raw(struct.pack(">I", INFO))
    log.end("streaming", "eofLine", EOF_HEADER)
    log.outcome["reader"] = {"end": "error", "kind": "eof", "message": EOF_HEADER}


def case_zero_payload_last(log):
    group(log)
    log.entry("Feedback", A1, 10, feedback_frame(0, 1, 1))
    log.entry("Feedback", A2, 11, b"")
    log.entry("Info", A3, 12, b"\x01\x02\x03")


def case_payload_1500(log):
    group(log)
    log.entry("Feedback", A1, 10, bytes(i & 0xFF for i in range(1500)))
    log.entry("UserState", 0, 11, user_state([4.0]))


def case_payload_1501(log):
    group(log)
    log.entry("Feedback", A2, 9, feedback_frame(0, 1, 1))
    log.entry("Feedback", A1, 10, bytes((i * 7) & 0xFF for i in range(1501)), mapped_only=True)
    log.entry("UserState", 0, 11, user_state([4.0]), mapped_only=True)
    msg = "Buffer is not large enough for 1501 bytes"
    log.end(["reader", "streaming"], "error", msg, kind="index")


def case_negative_length(log):
    group(log)
    log.entry("Feedback", A1, 10, feedback_frame(0, 1, 1))
    log.entry("Feedback", A1, 11, b"\x00" * 8, found=False, length=-4)
    log.end(["reader", "streaming"], "error", "", kind="index")
    log.end("mapped", "error",
            "ProtoSource encountered an embedded string or message which claimed to have negative size.",
            kind="negative")


def case_repeated_address(log):
    log.address_map([A1, A2, A1])
    log.entry("Feedback", A1, 10, feedback_frame(0, 1, 1), found=False)
    log.end(ALL, "error", "Addresses must be unique", kind="argument", before_header=True)


def case_unknown_source(log):
    group(log)
    log.entry("Feedback", A1, 10, feedback_frame(0, 1, 1))
    log.entry("Feedback", pack_address("10.9.9.9", 16665, 0), 11, feedback_frame(0, 1, 2))
    log.entry("Info", pack_address("192.168.0.11", 16666, 0), 12, info_frame(0, "other port"))
    log.entry("Feedback", A1 | (1 << 62), 13, feedback_frame(0, 1, 3))
    log.entry("Feedback", A2, 14, feedback_frame(0, 2, 4))


def case_two_maps(log):
    log.address_map([A1, A2], apply=False)
    log.start(0)
    log.address_map([A3, A1])
    log.start(77)
    log.entry("Feedback", A1, 80, feedback_frame(0, 1, 1))
    log.entry("Feedback", A2, 81, feedback_frame(0, 1, 2))
    log.entry("Feedback", A3, 82, feedback_frame(3, 1, 3))


def case_empty_map(log):
    log.address_map([])
    log.end(ALL, "error", "Address Map in log file is empty", kind="state", before_header=True)


def case_negative_count(log):
    log.address_map([A1], count=-1)
    log.end(ALL, "error", "-1", kind="negative", before_header=True)


def case_negative_start_time(log):
    log.address_map([A1])
    log.start(-1, apply=False)
    log.end(ALL, "error", "Start time in log file can't be negative", kind="state", before_header=True)


def case_cut_header_record(log):
    log.address_map([A1, A2])
    del log.data[-3:]
    log.addresses = []
    # Every road says what was cut, after the file's name.
    log.end(ALL, "error", "is cut short inside its header", kind="cutheader", before_header=True)


def case_empty(log):
    pass


def case_header_then_zeros(log):
    # A tail that a crash left zero-filled: a log without entries.
    group(log)
    log.raw(bytes(1000))


def case_offset_then_stray(log):
    # One header record, then four bytes that are no magic and nothing more.
    log.time_offset(0x10F6400D062)
    log.raw(b"\x80\x3e\x80\x3e")


# Bytes that neither open with a header record nor hold an entry are no
# log, however few, and whatever records of other kinds they hold.
NOT_A_LOG = "Not a vaxolog file, no log record found: "


def case_bytes_1(log):
    log.raw(b"\x73")
    log.end(ALL, "error", NOT_A_LOG, kind="notalog", before_header=True)


def case_bytes_2(log):
    log.raw(b"\x73\xb1")
    log.end(ALL, "error", NOT_A_LOG, kind="notalog", before_header=True)


def case_bytes_3(log):
    log.raw(b"\x73\xb1\x00")
    log.end(ALL, "error", NOT_A_LOG, kind="notalog", before_header=True)


def case_text_file(log):
    log.raw(b"root:x:0:0:root:/root:/bin/bash\n" * 40 + b"\x73")
    log.end(ALL, "error", NOT_A_LOG, kind="notalog", before_header=True)


def case_junk_then_late_header(log):
    # A header record after junk is passed over like the junk, not applied.
    log.raw(b"#!not a header\n")
    log.start(5, apply=False)
    log.end(ALL, "error", NOT_A_LOG, kind="notalog", before_header=True)


def case_unknown_record(log):
    log.raw(struct.pack(">Iq", 0x73B10007, 1))
    log.end(ALL, "error", NOT_A_LOG, kind="notalog", before_header=True)


def case_junk_then_entry(log):
    # Junk where the header belongs still reads: the first record is found.
    log.raw(b"#!not a header\n")
    log.entry("Feedback", A1, 7, feedback_frame(0, 1, 7))


CASES = {name[5:]: fn for name, fn in sorted(globals().items()) if name.startswith("case_")}


def read_log(data):
    """This script's own reader: the header records at the start, then
    entries, passing over bytes one at a time until an entry magic."""
    pos = 0
    header = {"addresses": [], "startTime": -1, "absoluteTimeOffset": 0, "hasAbsoluteTimeOffset": False}
    magic = NO_MAGIC
    while len(data) - pos >= 4:
        (magic,) = struct.unpack_from(">I", data, pos)
        pos += 4
        if magic == ADDRESS_MAP:
            _, n = struct.unpack_from(">Hh", data, pos)
            pos += 4
            header["addresses"] = list(struct.unpack_from(">%dq" % n, data, pos))
            pos += 8 * n
        elif magic == START_TIME:
            (header["startTime"],) = struct.unpack_from(">q", data, pos)
            pos += 8
        elif magic == TIME_OFFSET:
            (header["absoluteTimeOffset"],) = struct.unpack_from(">q", data, pos)
            header["hasAbsoluteTimeOffset"] = True
            pos += 8
        else:
            break
    else:
        magic = NO_MAGIC
    entries = []
    while True:
        while magic not in MAGIC_TYPE:
            if pos >= len(data):
                return {"header": header, "entries": entries}
            magic = ((magic << 8) | data[pos]) & 0xFFFFFFFF
            pos += 1
        source, n, timestamp = struct.unpack_from(">qiq", data, pos)
        pos += 20
        if n < 0 or pos + n > len(data):
            raise ValueError("bad entry at %d" % pos)
        entries.append({"type": MAGIC_TYPE[magic], "source": source, "timestamp": timestamp,
                        "length": n, "payload": data[pos:pos + n].hex()})
        pos += n
        magic = NO_MAGIC


def main(argv):
    if len(argv) == 2 and argv[1] == "--list":
        print("\n".join(CASES))
        return 0
    if len(argv) == 3 and argv[1] == "--read":
        with open(argv[2], "rb") as f:
            print(json.dumps(read_log(f.read())))
        return 0
    if len(argv) == 4 and argv[1] == "--frame":
        kind, sub = argv[2], int(argv[3])
        payload = {"feedback": lambda: feedback_frame(sub, 1, 1000), "info": lambda: info_frame(sub, "m"),
                   "userstate": lambda: user_state([1.0])}[kind]()
        print(payload.hex())
        return 0
    if len(argv) == 3 and argv[1] in CASES:
        log = Log()
        CASES[argv[1]](log)
        out = argv[2]
        with open(out + ".tmp", "wb") as f:
            f.write(log.data)
        with open(out + ".json.tmp", "w") as f:
            json.dump(log.sidecar(), f, indent=1)
        with open(out + ".lines.tmp", "w") as f:
            f.write(log.lines())
        os.replace(out + ".tmp", out)
        os.replace(out + ".json.tmp", out + ".json")
        os.replace(out + ".lines.tmp", out + ".lines")
        return 0
    sys.stderr.write(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
