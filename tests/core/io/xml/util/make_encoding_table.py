#!/usr/bin/python3
"""The table of gains, safety and motor-driver files written in each
encoding that a declaration may name, by each of its usual spellings, with
what libxml2 (Debian's, through python3-lxml) reads in each.

Usage: make_encoding_table.py > encoding_table.txt
       make_encoding_table.py --check VAXO encoding_table.txt

One case per line, five fields split by tabs: its name, the kind of file
(gains, safety, motor_driver), the class of its encoding by construction
(single: a single-byte encoding; utf8 or utf16: a spelling of UTF-8 or
UTF-16; other: an encoding of several bytes a character or of a state,
which is refused by name; mismatch: bytes that are not in the encoding
named), the file's bytes in hex, and what libxml2 read:
  read ITEMS
with the items of the root element in document order, split by "|":
"<tag" and its attributes as " name=value" in document order, then ">";
"</tag>"; "!" and a comment's text; "?" target, a space and a processing
instruction's text; and each run of text between those; a backslash, "|",
and the characters below 0x20 written as \\xHH. Or:
  error TEXT
with libxml2's message.

--check runs VAXO on every case through `device send ... --dry-run`
(nothing is sent): a case libxml2 read must be read (a gains file's kp
values as libxml2 has them), one it refused refused, and one of the class
"other" refused with a text that names its encoding.
"""
import codecs
import os
import subprocess
import sys
import tempfile

from lxml import etree

# Characters a file carries beyond ASCII, where its encoding has them.
SAMPLE = "\u00e9\u00fc\u00df\u00f8\u00c6\u00a7\u00b5\u20ac\u0160\u0142\u03a9\u0416\u05d0\u0627\u0e01\u2122\u00bd"

# Single-byte encodings by a Python codec and the names a declaration gives them.
SINGLE = [
    ("latin_1", ["latin1", "LATIN1", "l1", "ISO_8859-1", "ISO8859-1", "iso-8859-1", "ISO-8859-1", "CP819",
                 "IBM819", "iso-ir-100"]),
    ("ascii", ["ASCII", "US-ASCII", "us-ascii", "ANSI_X3.4-1968", "ISO646-US"]),
    ("cp1250", ["windows-1250", "CP1250"]), ("cp1251", ["windows-1251", "cp1251"]),
    ("cp1252", ["windows-1252", "WINDOWS-1252", "cp1252", "CP1252", "MS-ANSI"]),
    ("cp1253", ["windows-1253"]), ("cp1254", ["windows-1254"]), ("cp1255", ["windows-1255"]),
    ("cp1256", ["windows-1256"]), ("cp1257", ["windows-1257"]), ("cp1258", ["windows-1258"]),
    ("iso8859_2", ["ISO-8859-2", "latin2"]), ("iso8859_5", ["ISO-8859-5", "cyrillic"]),
    ("iso8859_7", ["ISO-8859-7", "greek"]), ("iso8859_9", ["ISO-8859-9", "latin5"]),
    ("iso8859_15", ["ISO-8859-15", "latin-9", "ISO_8859-15"]), ("iso8859_16", ["ISO-8859-16"]),
    ("koi8_r", ["KOI8-R", "koi8-r"]), ("koi8_u", ["KOI8-U"]), ("cp437", ["IBM437", "CP437", "437"]),
    ("cp850", ["IBM850", "CP850"]), ("cp866", ["IBM866"]), ("mac_roman", ["MACINTOSH", "MAC"]),
    ("tis_620", ["TIS-620"]),
    # EBCDIC: the document's first bytes are "<?xm" in EBCDIC.
    ("cp037", ["IBM037", "ibm037", "CP037", "cp037", "EBCDIC-CP-US", "csIBM037"]),
    ("cp500", ["IBM500", "CP500", "EBCDIC-CP-BE"]), ("cp273", ["IBM273", "CP273"]),
    ("cp1140", ["IBM1140", "CP1140"]), ("cp875", ["IBM875"]), ("cp1026", ["IBM1026"]),
]

# Spellings of UTF-8 and UTF-16, and the bytes of each.
UNICODE = [
    ("utf8", "utf_8", b"", ["UTF-8", "utf-8", "Utf-8", "utf8", "UTF8", "Utf8"]),
    ("utf8", "utf_8", b"\xef\xbb\xbf", ["UTF-8", "utf8", "UTF8"]),
    ("utf16", "utf_16_le", b"\xff\xfe", ["UTF-16", "utf-16", "UTF16", "utf16", "UTF-16LE", "UTF16LE"]),
    ("utf16", "utf_16_be", b"\xfe\xff", ["UTF-16", "UTF16", "UTF-16BE", "UTF16BE"]),
    ("utf16", "utf_16_le", b"", ["UTF-16LE", "UTF16LE", "utf-16le"]),
    ("utf16", "utf_16_be", b"", ["UTF-16BE", "UTF16BE"]),
]

# Encodings read by neither rule: refused by name whatever libxml2 makes of them.
OTHER = [
    ("utf_32_le", b"\xff\xfe\x00\x00", ["UTF-32", "UTF32"]), ("utf_32_le", b"", ["UTF-32LE"]),
    ("utf_16_le", b"\xff\xfe", ["UCS-2", "UCS2", "ISO-10646-UCS-2"]),
    ("shift_jis", b"", ["Shift_JIS", "SJIS"]), ("euc_jp", b"", ["EUC-JP"]), ("gb18030", b"", ["GB18030"]),
    ("big5", b"", ["BIG5"]), ("euc_kr", b"", ["EUC-KR"]), ("utf_7", b"", ["UTF-7"]),
]

# Bytes in one encoding, the declaration naming another.
MISMATCH = [
    ("ascii", "IBM037"), ("ascii", "IBM500"), ("cp037", "UTF-8"), ("cp037", "ISO-8859-1"), ("cp037", "windows-1252"),
    ("cp037", None), ("cp037", "no-such-encoding"), ("ascii", "no-such-encoding"), ("cp037", "EBCDIC-US"),
]

KINDS = {
    "gains": '<?xml version="1.0"{enc}?>\n<gains>\n  <!-- {s} -->\n  <position>\n    <kp>1.5 2.5</kp>\n'
             '  </position>\n</gains>\n',
    "safety": '<?xml version="1.0"{enc}?>\n<group_safety version="{s}">\n  <position>\n'
              '    <min_limit>-1</min_limit>\n  </position>\n</group_safety>\n',
    "motor_driver": '<?xml version="1.0"{enc}?>\n<motor_driver>\n  <!--{s}-->\n  <motor pole_pairs="7"/>\n'
                    '</motor_driver>\n',
}


def sample(codec):
    """The characters of SAMPLE the codec writes as one byte each and reads back."""
    kept = ""
    for c in SAMPLE:
        try:
            b = c.encode(codec)
        except UnicodeError:
            continue
        if len(b) == 1 and b.decode(codec) == c:
            kept += c
    return kept or "x"


def wide(codec):
    """Characters of several bytes in the codec, where it has them."""
    kept = ""
    for c in "\u00e9\u3042\u4e2d\uac00":
        try:
            c.encode(codec)
            kept += c
        except UnicodeError:
            pass
    return kept


def document(kind, name, codec, mark=b"", text=None):
    enc = "" if name is None else ' encoding="%s"' % name
    if text is None:
        text = SAMPLE if codec.startswith("utf") else sample(codec)
    return mark + KINDS[kind].format(enc=enc, s=text).encode(codec)


def cases():
    for kind in KINDS:
        for codec, names in SINGLE:
            for name in names:
                yield "%s:%s:%s" % (kind, codec, name), kind, "single", document(kind, name, codec)
        for klass, codec, mark, names in UNICODE:
            for name in names:
                yield ("%s:%s%s:%s" % (kind, codec, "+bom" if mark else "", name), kind, klass,
                       document(kind, name, codec, mark))
        for codec, mark, names in OTHER:
            for name in names:
                yield ("%s:%s%s:%s" % (kind, codec, "+bom" if mark else "", name), kind, "other",
                       document(kind, name, codec, mark, text=SAMPLE if codec.startswith("utf") else wide(codec)))
        for codec, name in MISMATCH:
            yield ("%s:%s:as-%s" % (kind, codec, name), kind, "mismatch",
                   document(kind, name, codec, text=sample("cp037") if codec == "cp037" else "x"))


def escaped(text):
    return "".join("\\x%02X" % ord(c) if ord(c) < 0x20 or c in "\\|" else c for c in text)


def items(root):
    out = []

    def walk(node):
        if isinstance(node, etree._Comment):
            out.append("!" + escaped(node.text or ""))
        elif isinstance(node, etree._ProcessingInstruction):
            out.append("?" + escaped(node.target) + " " + escaped(node.text or ""))
        else:
            out.append("<" + node.tag + "".join(" %s=%s" % (k, escaped(v)) for k, v in node.attrib.items()) + ">")
            if node.text:
                out.append(escaped(node.text))
            for child in node:
                walk(child)
                if child.tail:
                    out.append(escaped(child.tail))
            out.append("</" + node.tag + ">")
    walk(root)
    # Runs of text that a comment between did not split are one.
    return "|".join(out)


def libxml2(data):
    try:
        return "read " + items(etree.fromstring(data, etree.XMLParser(resolve_entities=False)))
    except etree.XMLSyntaxError as e:
        return "error " + escaped(str(e))


def check(vaxo, table):
    flags = {"gains": "-ga", "safety": "-sp", "motor_driver": "-md"}
    differences, count = [], 0
    with tempfile.TemporaryDirectory() as directory:
        for line in open(table, encoding="utf-8"):
            if line.startswith("#") or not line.strip():
                continue
            name, kind, klass, data, want = line.rstrip("\n").split("\t")
            count += 1
            path = os.path.join(directory, kind + ".xml")
            with open(path, "wb") as f:
                f.write(bytes.fromhex(data))
            # Two targets, one for each kp value; a dry run sends nothing.
            command = [vaxo, "device", "send", "-ip", "10.0.0.5", "-ip", "10.0.0.6", flags[kind], path, "--dry-run"]
            r = subprocess.run(command, capture_output=True, text=True, timeout=60)
            declared = name.split(":")[-1]
            if klass == "other":
                ok = r.returncode != 0 and ('"%s"' % declared) in r.stderr
            elif want.startswith("read "):
                ok = r.returncode == 0 and (kind != "gains" or ('"kp": 1.5' in r.stdout and '"kp": 2.5' in r.stdout))
            else:
                ok = r.returncode != 0 and r.stderr.strip() != ""
            if not ok:
                differences.append("%s: exit %d %r, libxml2: %s" % (name, r.returncode, r.stderr.strip(), want))
    print("%d cases, %d differ" % (count, len(differences)))
    for d in differences:
        print(d)
    return 1 if differences else 0


def main():
    if sys.argv[1:2] == ["--check"]:
        sys.exit(check(sys.argv[2], sys.argv[3]))
    print("# Name, kind, class, bytes and what libxml2 %s read: made by make_encoding_table.py (see there)."
          % ".".join(map(str, etree.LIBXML_VERSION)))
    for name, kind, klass, data in cases():
        print("%s\t%s\t%s\t%s\t%s" % (name, kind, klass, data.hex(), libxml2(data)))


if __name__ == "__main__":
    main()
