#!/usr/bin/python3
"""The table of gains files that mix texts, CDATA sections, comments,
processing instructions, character and entity references and blanks, with
what a launcher reads in each.

Usage: make_gains_table.py VAXO [LABEL] > gains_table.txt
       make_gains_table.py --check VAXO gains_table.txt
       make_gains_table.py --list

VAXO is the launcher whose reading is recorded, LABEL what the table's head
says of it (the table in the tests was recorded with the launcher of
880e706, the build before the reader moved to its own tree). Each file
goes through `VAXO device send -ip ... -ga FILE --persist --dry-run`, with as
many targets as the file has modules, and its line holds what the printed
messages carry per gain field, or the error text. Nothing is sent anywhere:
a dry run only prints. --check reads every case of a table with VAXO and
compares: a case must read as the table says, or both must refuse it as
malformed XML (another parser words the fault and its place otherwise); it
prints the counts and every other difference, and exits 1 if there is one.
--list prints the cases without running anything.

One case per line, three fields split by tabs: its name, the file (a
backslash, line feed, carriage return and tab written as \\\\, \\n, \\r, \\t)
and the result:
  modules N; strategy S...; position.kp V...; ...
one value per module ("-" where the module's field is unset), fields in
category and field order, only those set for some module; floats as the
32-bit float the module gets, in %.9g; d_on_error as 0 or 1. Or:
  error TEXT
with what the launcher printed on standard error, its line end cut.
"""
import concurrent.futures
import itertools
import json
import os
import struct
import subprocess
import sys
import tempfile

# The items a field's content is made of, by name.
ITEMS = [
    ("text1", "1"),
    ("blank", " \n"),
    ("cdata2", "<![CDATA[2]]>"),
    ("cdataBlank", "<![CDATA[ ]]>"),
    ("cdataEmpty", "<![CDATA[]]>"),
    ("comment3", "<!--3-->"),
    ("pi4", "<?p 4?>"),
    ("ref5", "&#53;"),
    ("refBlank", "&#x20;"),
    ("entityGt", "&gt;"),
]

# The places, around a field and its neighbours, where one item is put in
# a file that is otherwise the same; an item at P or H stands outside the
# document element, where only comments, processing instructions and
# blanks are allowed.
FRAME = "{P}<gains>{A}<position>{B}<kp>{C}1 2{D}</kp>{E}<ki>3 4</ki>{F}</position>{G}</gains>{H}"
PLACES = "PABCDEFGH"

# Files of one point each: the idioms and slips of CDATA, line ends, references and names.
EXTRA = [
    ("cdataJoined", "<gains><position><kp><![CDATA[1]]><![CDATA[ ]]><![CDATA[2]]></kp></position></gains>"),
    ("cdataSplitAtBlank", "<gains><position><kp><![CDATA[1 ]]><![CDATA[2]]></kp></position></gains>"),
    ("cdataClosingIdiom", "<gains><position><kp><![CDATA[5]]]]><![CDATA[>]]></kp></position></gains>"),
    ("cdataCrLf", "<gains><position><kp><![CDATA[1\r\n]]><![CDATA[\r2]]></kp></position></gains>"),
    ("cdataThenStrategy", "<gains><control_strategy><![CDATA[3]]><![CDATA[ 4]]></control_strategy></gains>"),
    ("cdataManyOfOneVector", "<gains><velocity><ki>" + "".join("<![CDATA[%d ]]>" % i for i in range(1, 9)) +
     "</ki></velocity></gains>"),
    ("textRefsJoined", "<gains><position><kp>1&#32;&#x32;&#10;3</kp></position></gains>"),
    ("commentsApart", "<gains><position><kp><!--1 --><!--2--></kp></position></gains>"),
    ("crLfText", "<gains>\r\n<position>\r\n<kp>\r\n1\r\n2\r\n</kp>\r\n</position>\r\n</gains>\r\n"),
    ("loneCrText", "<gains>\r<position>\r<kp>1\r2</kp>\r</position>\r</gains>"),
    ("tabsAndRefs", "<gains><position><kp>\t1&#9;2&#13;</kp></position></gains>"),
    ("piTargetXmlCase", "<gains><position><kp><?XmL 1?>1</kp></position></gains>"),
    ("piTargetXmlName", "<gains><position><kp><?xml-stylesheet 1?>1</kp></position></gains>"),
    ("cdataEndInText", "<gains><position><kp>1]]>2</kp></position></gains>"),
    ("undefinedEntity", "<gains><position><kp>&one;</kp></position></gains>"),
    ("badCharRef", "<gains><position><kp>&#1;</kp></position></gains>"),
    ("doubleHyphenComment", "<gains><position><kp><!--1--2--></kp></position></gains>"),
    ("unclosedCdata", "<gains><position><kp><![CDATA[1</kp></position></gains>"),
]


def cases():
    inside = "<gains><position><kp>{}</kp></position></gains>"
    for length in (1, 2, 3):
        for combination in itertools.product(ITEMS, repeat=length):
            name = "kp:" + "+".join(item[0] for item in combination)
            yield name, inside.format("".join(item[1] for item in combination))
    for place in PLACES:
        for item_name, item in ITEMS:
            yield "at%s:%s" % (place, item_name), FRAME.format(**{p: item if p == place else "" for p in PLACES})
    yield from EXTRA


def escaped(text):
    return text.replace("\\", "\\\\").replace("\n", "\\n").replace("\r", "\\r").replace("\t", "\\t")


CATEGORIES = ["position", "velocity", "effort"]
FIELDS = [  # the file's tags and the JSON names of the protocol's Pid
    ("kp", "kp"), ("ki", "ki"), ("kd", "kd"), ("feed_forward", "ff"), ("dead_zone", "deadZone"),
    ("i_clamp", "iClamp"), ("punch", "punch"), ("min_target", "minTargetValue"), ("max_target", "maxTargetValue"),
    ("target_lowpass", "targetLowpassGain"), ("min_output", "minOutputValue"), ("max_output", "maxOutputValue"),
    ("output_lowpass", "outputLowpassGain"), ("d_on_error", "dOnError"),
]
STRATEGIES = ["OFF", "DIRECT_PWM", "STRATEGY_2", "STRATEGY_3", "STRATEGY_4", "STRATEGY_5", "DIRECT_FOC"]


def number(value):
    if isinstance(value, bool):
        return "1" if value else "0"
    if isinstance(value, str):  # JSON's words for the non-finite floats
        value = float(value)
    return "%.9g" % struct.unpack("<f", struct.pack("<f", value))[0]


def summary(messages):
    columns = [["-"] * len(messages)]
    names = ["strategy"]
    for category in CATEGORIES:
        for tag, key in FIELDS:
            names.append("%s.%s" % (category, tag))
            columns.append(["-"] * len(messages))
    for m, message in enumerate(messages):
        actuator = message.get("settings", {}).get("actuator", {})
        if "strategy" in actuator:
            columns[0][m] = str(STRATEGIES.index(actuator["strategy"]))
        i = 1
        for category in CATEGORIES:
            pid = actuator.get(category + "Gains", {})
            for tag, key in FIELDS:
                if key in pid:
                    columns[i][m] = number(pid[key])
                i += 1
    parts = ["modules %d" % len(messages)]
    for name, column in zip(names, columns):
        if any(v != "-" for v in column):
            parts.append("%s %s" % (name, " ".join(column)))
    return "; ".join(parts)


def printed(text):
    """The JSON values of a dry run's output, one after each heading line."""
    decoder = json.JSONDecoder()
    values, at = [], 0
    while at < len(text):
        end = text.index("\n", at)
        value, at = decoder.raw_decode(text, end + 1)
        values.append(value)
        at = text.find("\n", at) + 1 or len(text)
    return values


def run(vaxo, path, targets):
    command = [vaxo, "device", "send", "-ga", path, "--persist", "--dry-run"]
    for t in range(targets):
        command += ["-ip", "10.0.0.%d" % (t + 5)]
    return subprocess.run(command, capture_output=True, text=True, timeout=60)


def result(vaxo, path):
    r = run(vaxo, path, 1)
    prefix, suffix = "Gains contains ", " devices. Expected 1.\n"
    if r.returncode != 0 and r.stderr.startswith(prefix) and r.stderr.endswith(suffix):
        r = run(vaxo, path, int(r.stderr[len(prefix):-len(suffix)]))
    if r.returncode != 0:
        # The refusal names the file first; the table holds the reader's words.
        named = os.path.abspath(path) + ": "
        if not r.stderr.startswith(named):
            return "error without the file's name " + escaped(r.stderr.rstrip("\n"))
        return "error " + escaped(r.stderr[len(named):].rstrip("\n"))
    return summary(printed(r.stdout))


def unescaped(text):
    out, i = [], 0
    while i < len(text):
        if text[i] == "\\" and i + 1 < len(text):
            i += 1
            out.append({"n": "\n", "r": "\r", "t": "\t"}.get(text[i], text[i]))
        else:
            out.append(text[i])
        i += 1
    return "".join(out)


def check(vaxo, table):
    rows = [line.rstrip("\n").split("\t") for line in open(table, encoding="utf-8")
            if not line.startswith("#") and line.strip()]

    def read(index):
        # A file of its own per case: the cases run four at a time.
        with tempfile.TemporaryDirectory() as directory:
            path = os.path.join(directory, "gains.xml")
            with open(path, "wb") as f:
                f.write(unescaped(rows[index][1]).encode("utf-8"))
            return result(vaxo, path)

    same, wording, other = 0, 0, []
    with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
        for (name, xml, want), now in zip(rows, pool.map(read, range(len(rows)))):
            if now == want:
                same += 1
            elif now.startswith("error Invalid gains XML") and want.startswith("error Invalid gains XML"):
                wording += 1
            else:
                other.append("%s: read %s, the table says %s" % (name, now, want))
    print("%d read the same, %d refused in other words, %d otherwise" % (same, wording, len(other)))
    for difference in other:
        print(difference)
    return 1 if other else 0


def main():
    if sys.argv[1] == "--check":
        sys.exit(check(sys.argv[2], sys.argv[3]))
    if sys.argv[1:] == ["--list"]:
        for name, xml in cases():
            print("%s\t%s" % (name, escaped(xml)))
        return
    vaxo = sys.argv[1]
    label = sys.argv[2] if len(sys.argv) > 2 else vaxo
    print("# Name, file and what the launcher of %s read in it: made by make_gains_table.py (see there)." % label)
    with tempfile.TemporaryDirectory() as directory:
        path = os.path.join(directory, "gains.xml")
        for name, xml in cases():
            with open(path, "wb") as f:
                f.write(xml.encode("utf-8"))
            print("%s\t%s\t%s" % (name, escaped(xml), result(vaxo, path)))


if __name__ == "__main__":
    main()
