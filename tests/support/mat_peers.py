#!/usr/bin/python3
"""Reads a MAT file written by our library with independent readers and
compares it with what it must hold.

The expectation is a JSON file: {"variables": [{"name": ..., "dims": [r, c]}]}
beside a raw file of little-endian doubles (<expect>.bin), the values of
every variable in column-major order, one variable after the other.

Four readers look at the file:
  layout   this script's own walk: the 128-byte header, then elements of
           8 + N bytes, each a Compressed element whose stream Python's zlib
           inflates to a Matrix element that is parsed field by field
  scipy    scipy.io.loadmat
  octave   Octave's load, printing names, sizes and every value
  matdump  matio's matdump (names and sizes by "whos", values at its 6 digits)

Usage: mat_peers.py <file.mat> <expect.json> [reader ...]
Prints what failed and exits 1, or exits 0.
"""

import json
import math
import os
import re
import struct
import subprocess
import sys
import zlib

sys.dont_write_bytecode = True
FAILURES = []


def check(condition, what):
    if not condition:
        FAILURES.append(what)
    return condition


def same(a, b):
    return (math.isnan(a) and math.isnan(b)) or a == b


def load_expectation(path):
    with open(path) as f:
        expected = json.load(f)
    with open(os.path.splitext(path)[0] + ".bin", "rb") as f:
        raw = f.read()
    pos = 0
    out = []
    for v in expected["variables"]:
        n = v["dims"][0] * v["dims"][1]
        values = list(struct.unpack_from("<%dd" % n, raw, pos))
        pos += 8 * n
        out.append((v["name"], tuple(v["dims"]), values))
    check(pos == len(raw), "expectation holds %d bytes more than its variables" % (len(raw) - pos))
    return out


def write_expectation(path, variables):
    """variables: [(name, (rows, cols), column-major values)]"""
    with open(path, "w") as f:
        json.dump({"variables": [{"name": n, "dims": list(d)} for n, d, _ in variables]}, f)
    with open(os.path.splitext(path)[0] + ".bin", "wb") as f:
        for _, _, values in variables:
            f.write(struct.pack("<%dd" % len(values), *values))


def parse_matrix(data):
    """A Matrix element (type 14) as bytes: (name, dims, values)."""
    kind, count = struct.unpack_from("<II", data, 0)
    check(kind == 14, "inflated element has type %d, not 14" % kind)
    check(count == len(data) - 8, "matrix count %d for %d bytes" % (count, len(data) - 8))
    pos = 8

    def element():
        nonlocal pos
        first, = struct.unpack_from("<I", data, pos)
        if first >> 16:
            kind, n = first & 0xFFFF, first >> 16
            body = data[pos + 4:pos + 4 + n]
            pos += 8
        else:
            kind, n = struct.unpack_from("<II", data, pos)
            body = data[pos + 8:pos + 8 + n]
            pos += 8 + (n + 7) // 8 * 8
        return kind, body

    kind, flags = element()
    check(kind == 6 and len(flags) == 8, "array flags: type %d, %d bytes" % (kind, len(flags)))
    word, zero = struct.unpack("<II", flags)
    check(word == 6 and zero == 0, "flags 0x%x 0x%x" % (word, zero))
    kind, dims = element()
    check(kind == 5, "dimensions of type %d" % kind)
    dims = struct.unpack("<%di" % (len(dims) // 4), dims)
    kind, name = element()
    check(kind == 1, "name of type %d" % kind)
    kind, real = element()
    check(kind == 9, "real part of type %d" % kind)
    check(pos == len(data), "matrix element ends at %d of %d" % (pos, len(data)))
    return name.decode("ascii"), tuple(dims), list(struct.unpack("<%dd" % (len(real) // 8), real))


def read_layout(path):
    with open(path, "rb") as f:
        data = f.read()
    check(len(data) >= 128, "file of %d bytes" % len(data))
    text = data[:116].rstrip(b"\0").decode("ascii")
    check(re.match(r"MATLAB 5\.0 MAT-file, Platform: \w+, Created on: \w{3} \w{3} \d\d \d\d:\d\d:\d\d \S+ \d{4}$",
                   text) is not None, "header text %r" % text)
    check(set(data[len(text):116]) <= {0}, "header filler is not zero")
    check(data[116:124] == bytes(8), "subsystem offset %r" % data[116:124])
    check(data[124:128] == b"\x00\x01IM", "header bytes 124 to 127: %r" % data[124:128])
    pos = 128
    out = []
    while pos < len(data):
        if not check(pos + 8 <= len(data), "a partial tag at %d" % pos):
            break
        kind, n = struct.unpack_from("<II", data, pos)
        check(kind == 15, "element at %d has type %d" % (pos, kind))
        if not check(pos + 8 + n <= len(data), "element at %d runs past the end" % pos):
            break
        out.append(parse_matrix(zlib.decompress(data[pos + 8:pos + 8 + n])))
        pos += 8 + n
    check(pos == len(data), "the walk ends at %d, the file at %d" % (pos, len(data)))
    return out


def read_scipy(path):
    import scipy.io
    m = scipy.io.loadmat(path)
    out = []
    for name, v in m.items():
        if name.startswith("__"):
            continue
        out.append((name, tuple(v.shape), [float(x) for x in v.flatten(order="F")]))
    return out


def read_octave(path):
    script = ("s = load('%s'); f = fieldnames(s); for i = 1:numel(f) v = s.(f{i}); "
              "printf('var %%s %%d %%d %%s\\n', f{i}, rows(v), columns(v), class(v)); printf('%%.17g\\n', v); end"
              % path.replace("'", "''"))
    p = subprocess.run(["octave", "--no-gui", "--norc", "-q", "--eval", script], capture_output=True, text=True,
                       timeout=120)
    check(p.returncode == 0, "octave exit %d: %s" % (p.returncode, p.stderr[-500:]))
    out = []
    for line in p.stdout.splitlines():
        if line.startswith("var "):
            _, name, rows, cols, cls = line.split()
            check(cls == "double", "octave class of %s: %s" % (name, cls))
            out.append((name, (int(rows), int(cols)), []))
        elif out and line.strip():
            out[-1][2].append(float(line))
    return out


def read_matdump(path, variables):
    p = subprocess.run(["matdump", "-f", "whos", path], capture_output=True, text=True, timeout=120)
    check(p.returncode == 0, "matdump exit %d: %s" % (p.returncode, p.stderr))
    out = []
    for line in p.stdout.splitlines()[1:]:
        fields = line.split()
        if len(fields) < 4:
            continue
        rows, cols = fields[1].split("x")
        check(fields[-1] == "mxDOUBLE_CLASS", "matdump class of %s: %s" % (fields[0], fields[-1]))
        out.append((fields[0], (int(rows), int(cols)), None))
    # Values at matdump's six digits, for a few variables (it prints row by row).
    for name, dims, values in variables[:4]:
        q = subprocess.run(["matdump", "-d", path, name], capture_output=True, text=True, timeout=120)
        rows = [r.split() for r in q.stdout.splitlines() if r.strip()]
        if dims[0] * dims[1] == 0:
            continue
        if not check(len(rows) == dims[0], "matdump %s: %d rows" % (name, len(rows))):
            continue
        for r in range(min(dims[0], 200)):
            for c in range(dims[1]):
                want = values[r + c * dims[0]]
                got = float(rows[r][c])
                check(same(want, got) or abs(got - want) <= 1e-5 * max(1.0, abs(want)),
                      "matdump %s(%d,%d) %r, expected %r" % (name, r, c, got, want))
    return out


def compare(reader, got, expected, values=True):
    check([n for n, _, _ in got] == [n for n, _, _ in expected],
          "%s names %s, expected %s" % (reader, [n for n, _, _ in got][:8], [n for n, _, _ in expected][:8]))
    for (n, d, v), (en, ed, ev) in zip(got, expected):
        check(d == ed, "%s %s: dims %s, expected %s" % (reader, n, d, ed))
        if values and v is not None:
            bad = [i for i, (a, b) in enumerate(zip(v, ev)) if not same(a, b)]
            check(len(v) == len(ev) and not bad,
                  "%s %s: %d values differ (first at %s: %r, expected %r)" % (
                      reader, n, len(bad) + abs(len(v) - len(ev)), bad[:1], v[bad[0]] if bad else None,
                      ev[bad[0]] if bad else None))


def check_file(path, expected, readers=("layout", "scipy", "octave", "matdump")):
    if "layout" in readers:
        compare("layout", read_layout(path), expected)
    if "scipy" in readers:
        compare("scipy", read_scipy(path), expected)
    if "octave" in readers:
        compare("octave", read_octave(path), expected)
    if "matdump" in readers:
        compare("matdump", read_matdump(path, expected), expected, values=False)


def main(argv):
    expected = load_expectation(argv[2])
    check_file(argv[1], expected, argv[3:] or ("layout", "scipy", "octave", "matdump"))
    for f in FAILURES[:40]:
        print(f)
    return 1 if FAILURES else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
