#!/usr/bin/python3
"""`vaxo kinml from-urdf` as a user runs it, through the launcher: every
valid input is first confirmed by check_urdf (urdfdom), every written file
passes `xmllint --noout` and is read back with lxml, which checks element
order, attribute order and values. Hostile inputs must end with one error
line, exit code 1 and no file under the output path, an earlier file there
left as it was.

Usage: kinml_from_urdf_e2e.py <vaxo> <scenario> <work folder>
A scenario prints what failed and exits 1, or exits 0.
"""

import math
import os
import shutil
import signal
import stat
import subprocess
import sys

from lxml import etree

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.normpath(os.path.join(HERE, "..", "..", "..", "..", "data", "urdf"))
sys.path.insert(0, os.path.normpath(os.path.join(HERE, "..", "..", "..", "..", "support")))
import interrupts  # noqa: E402

VAXO = None
WORK = None
FAILURES = []


def check(condition, what):
    if not condition:
        FAILURES.append(what)
    return condition


def vaxo(*args, cwd=None):
    return subprocess.run([VAXO, *args], cwd=cwd or WORK, capture_output=True, text=True, timeout=200)


def processor_run(argv):
    """Runs the command; its exit code, processor seconds (user and system)
    and peak resident bytes, by wait4."""
    child = subprocess.Popen(argv, cwd=WORK, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(child.pid, 0)
    child.returncode = os.waitstatus_to_exitcode(status)
    return child.returncode, usage.ru_utime + usage.ru_stime, usage.ru_maxrss * 1024


def least_seconds(argv, runs=3):
    """The least processor seconds of a few runs of the command, so that a
    run slowed by the machine's other work does not decide a comparison."""
    return min(processor_run(argv)[1] for _ in range(runs))


def write(name, text):
    path = os.path.join(WORK, name)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)
    return path


def check_urdf(path):
    result = subprocess.run(["/usr/bin/check_urdf", path], capture_output=True, text=True, errors="replace")
    return check(result.returncode == 0, f"check_urdf refuses {path}: {result.stdout}{result.stderr}")


def xmllint(path):
    result = subprocess.run(["/usr/bin/xmllint", "--noout", path], capture_output=True, text=True)
    return check(result.returncode == 0, f"xmllint refuses {path}: {result.stderr}")


def load(path):
    xmllint(path)
    return etree.parse(path).getroot()


def attrs(element):
    return list(element.attrib.items())


def expect_attrs(element, expected, where):
    check(attrs(element) == expected, f"{where}: attributes {attrs(element)}, expected {expected}")


def children(element):
    return [c for c in element if isinstance(c.tag, str)]


def scenario_example():
    src = shutil.copy(os.path.join(FIXTURES, "arm.urdf"), os.path.join(WORK, "arm.urdf"))
    check_urdf(src)
    result = vaxo("kinml", "from-urdf", "-i", "arm.urdf")
    check(result.returncode == 0, f"exit {result.returncode}: {result.stderr}")
    check(result.stdout == "Successfully converted arm.urdf to arm.kinml\n", f"stdout {result.stdout!r}")
    check(result.stderr == "", f"stderr {result.stderr!r}")
    with open(os.path.join(WORK, "arm.kinml"), "rb") as f:
        check(f.read().startswith(b"<?xml version='1.0' encoding='UTF-8'?>"), "declaration")
    robot = load(os.path.join(WORK, "arm.kinml"))
    check(robot.tag == "robot", robot.tag)
    expect_attrs(robot, [("version", "1.6.0"), ("description", "Translated from URDF: arm")], "robot")
    top = children(robot)
    check([c.tag for c in top] == ["rigid-body", "rigid-body", "joint", "rigid-body"], f"top {[c.tag for c in top]}")
    expect_attrs(top[0], [("tag", "base"), ("mass", "0.0")], "base")
    expect_attrs(top[1], [("mass", "0.0"), ("output_trans", "0.0 0.0 0.1")], "connector")
    expect_attrs(top[2], [("tag", "j1"), ("axis", "rz")], "j1")
    expect_attrs(top[3], [("tag", "arm"), ("mass", "0.0")], "arm")
    outputs = children(top[3])
    check([c.tag for c in outputs] == ["output", "output"], f"outputs {[c.tag for c in outputs]}")
    for output in outputs:
        expect_attrs(output, [], "output")
    first = children(outputs[0])
    check([c.tag for c in first] == ["joint", "rigid-body"], f"first output {[c.tag for c in first]}")
    expect_attrs(first[0], [("tag", "j2"), ("axis", "-ty")], "j2")
    expect_attrs(first[1], [("tag", "left"), ("mass", "0.0")], "left")
    second = children(outputs[1])
    check([c.tag for c in second] == ["rigid-body", "rigid-body"], f"second output {[c.tag for c in second]}")
    expect_attrs(second[0], [("tag", "j3"), ("mass", "0.0")], "j3")
    expect_attrs(second[1], [("tag", "right"), ("mass", "0.0")], "right")


def numbers(text):
    return [float(t) for t in text.split()]


def scenario_rich():
    src = shutil.copy(os.path.join(FIXTURES, "rich.urdf"), os.path.join(WORK, "rich.urdf"))
    check_urdf(src)
    # A missing output folder is made, with those on its way, as by every
    # writer; an empty name makes and replaces nothing.
    before = sorted(os.listdir(WORK))
    result = subprocess.run([VAXO, "kinml", "from-urdf", "-i", src, "-o", ""], cwd=WORK, capture_output=True,
                            text=True, timeout=60)
    check(result.returncode == 2 and result.stdout == "" and result.stderr == "Error: -o can't be empty: ''\n",
          f"-o '': {result.returncode} {result.stderr!r}")
    check(sorted(os.listdir(WORK)) == before, "-o '': files appeared")
    output = os.path.join(WORK, "out", "deeper", "rich.kinml")
    result = vaxo("kinml", "from-urdf", "--input", src, "--output", output)
    check(result.returncode == 0 and result.stdout == f"Successfully converted {src} to {output}\n",
          f"into a missing folder: exit {result.returncode}: {result.stderr}")
    mask = os.umask(0o022)
    os.umask(mask)
    check(stat.S_IMODE(os.stat(os.path.join(WORK, "out")).st_mode) == (0o777 & ~mask) | 0o300,
          "the folder made has not the mode mkdir -p gives it")
    robot = load(output)
    top = children(robot)
    check([c.tag for c in top] == ["rigid-body", "rigid-body", "joint", "rigid-body"], f"top {[c.tag for c in top]}")
    base = top[0]
    check(list(base.attrib.keys()) == ["tag", "mass", "com_rot", "com_trans", "mesh_path", "mesh_rot", "mesh_trans"],
          f"base attributes {list(base.attrib.keys())}")
    check(base.get("mass") == "2.5", base.get("mass"))
    check(base.get("com_trans") == "0.0 0.0 0.05", base.get("com_trans"))
    # rpy (0, 0, pi/2): cos(pi/2) below 1e-12 cleaned to 0.0.
    check(numbers(base.get("com_rot")) == [0.0, -1.0, 0.0, 1.0, 0.0, 0.0, -0.0, 0.0, 1.0], base.get("com_rot"))
    check(base.get("mesh_path") == "package://rich/meshes/base.stl", base.get("mesh_path"))
    check(base.get("mesh_trans") == "0.0 0.0 0.0", base.get("mesh_trans"))
    check(numbers(base.get("mesh_rot")) == [1.0, 0.0, 0.0, 0.0, -1.0, 0.0, 0.0, 0.0, -1.0], base.get("mesh_rot"))
    check(top[2].get("axis") == "rx" and top[2].get("tag") == "shoulder", attrs(top[2]))
    upper = top[3]
    check("mesh_path" not in upper.attrib, "a cylinder is no mesh")
    outs = children(upper)
    check(len(outs) == 2, f"upper outputs {len(outs)}")
    wrist = children(outs[0])
    check([c.tag for c in wrist] == ["joint", "rigid-body"] and wrist[0].get("axis") == "-rz", f"wrist {attrs(wrist[0])}")
    check(outs[0].get("trans") == "0.0 0.0 0.3" and len(numbers(outs[0].get("rot"))) == 9, attrs(outs[0]))
    tool = wrist[1]
    check(tool.get("mesh_trans") == "0.01 0.0 0.0", tool.get("mesh_trans"))
    camera = children(outs[1])
    check(camera[0].get("tag") == "camera_mount" and camera[0].get("mass") == "0.0", attrs(camera[0]))
    check(outs[1].get("trans") == "0.02 0.0 0.15" and "rot" not in outs[1].attrib, attrs(outs[1]))


def scenario_mesh_rewrite():
    src = shutil.copy(os.path.join(FIXTURES, "rich.urdf"), os.path.join(WORK, "rich.urdf"))
    check_urdf(src)
    result = vaxo("kinml", "from-urdf", "-i", "rich.urdf", "-m", "^package://rich/(.*)$", "-r", "meshes/$1")
    check(result.returncode == 0, f"exit {result.returncode}: {result.stderr}")
    check(result.stdout == "package://rich/meshes/base.stl => meshes/meshes/base.stl\n"
                           "package://rich/meshes/tool.dae => meshes/meshes/tool.dae\n"
                           "Successfully converted rich.urdf to rich.kinml\n", f"stdout {result.stdout!r}")
    robot = load(os.path.join(WORK, "rich.kinml"))
    paths = [e.get("mesh_path") for e in robot.iter("rigid-body") if e.get("mesh_path")]
    check(paths == ["meshes/meshes/base.stl", "meshes/meshes/tool.dae"], f"paths {paths}")
    # One of the two options alone rewrites nothing and prints no pairs.
    for option in (["-m", "^package://(.*)$"], ["-r", "x"]):
        result = vaxo("kinml", "from-urdf", "-i", "rich.urdf", *option)
        check(result.returncode == 0 and result.stdout == "Successfully converted rich.urdf to rich.kinml\n",
              f"{option}: {result.stdout!r}")
    # A pattern that does not match is still reported, unchanged.
    result = vaxo("kinml", "from-urdf", "-i", "rich.urdf", "-m", "nomatch", "-r", "x")
    check(result.stdout.startswith("package://rich/meshes/base.stl => package://rich/meshes/base.stl\n"), result.stdout)
    before = open(os.path.join(WORK, "rich.kinml"), "rb").read()
    result = vaxo("kinml", "from-urdf", "-i", "rich.urdf", "-m", "(", "-r", "x")
    check(result.returncode == 1 and result.stderr.startswith("Error: Invalid mesh pattern '('"), result.stderr)
    check(result.stderr.count("\n") == 1, f"one line: {result.stderr!r}")
    check(open(os.path.join(WORK, "rich.kinml"), "rb").read() == before, "a failed conversion keeps the earlier output")
    # A path of 150,000 matches, here a backslash each: every match costs
    # about the same, so eight times the matches cost about eight times the
    # processor time, give or take the caches (measured without compiled
    # matching: 15 s natively, as each match checked the rest of the path
    # first, 64 times as long for eight times the matches).
    seconds = {}
    for matches in (18_750, 150_000):
        path = "a\\" * matches
        write("slashes.urdf", f"<robot name='s'><link name='l'><visual><geometry><mesh filename='{path}'/></geometry>"
                              "</visual></link></robot>")
        argv = [VAXO, "kinml", "from-urdf", "-i", "slashes.urdf", "-m", "\\\\", "-r", "/"]
        code, _, _ = processor_run(argv)
        check(code == 0, f"slashes: exit {code}")
        seconds[matches] = least_seconds(argv)
        meshes = [e.get("mesh_path") for e in load(os.path.join(WORK, "slashes.kinml")).iter("rigid-body")]
        check(meshes == ["a/" * matches], f"slashes: {len(meshes)} paths")
    check(seconds[150_000] < 24 * seconds[18_750] + 0.05, f"slashes: {seconds} s of processor time")


def scenario_output_paths():
    arm = open(os.path.join(FIXTURES, "arm.urdf"), encoding="utf-8").read()
    write("models/arm.left.urdf", arm)
    write("models/arm", arm)
    result = vaxo("kinml", "from-urdf", "-i", "models/arm.left.urdf")
    check(result.stdout == "Successfully converted models/arm.left.urdf to models/arm.left.kinml\n", result.stdout)
    check(os.path.exists(os.path.join(WORK, "models", "arm.left.kinml")), "models/arm.left.kinml")
    result = vaxo("kinml", "from-urdf", "-i", "models/arm")
    check(result.stdout == "Successfully converted models/arm to models/arm.kinml\n", result.stdout)
    result = vaxo("kinml", "from-urdf", "-i", "models/arm", "-o", "elsewhere.xml")
    check(result.stdout == "Successfully converted models/arm to elsewhere.xml\n", result.stdout)
    load(os.path.join(WORK, "elsewhere.xml"))
    leftovers = [n for n in os.listdir(WORK) if n not in ("models", "elsewhere.xml")]
    check(leftovers == [], f"temporary files left: {leftovers}")
    result = vaxo("kinml", "from-urdf", "-i", "models/arm", "--verbose")
    check(result.returncode == 2, f"--verbose is no option of from-urdf: {result.returncode}")
    result = vaxo("kinml", "from-urdf")
    check(result.returncode == 2, f"--input is required: {result.returncode}")
    result = vaxo("kinml", "from-urdf", "-h")
    check(result.returncode == 0 and "--mesh-replace" in result.stdout, result.stdout)
    result = vaxo("kinml")
    check(result.returncode == 2, "a group does not run")


def deep(levels):
    return "<robot name='deep'>" + "<link name='x'>" * levels + "</link>" * levels + "</robot>"


def named_diamonds(levels, length):
    """Stacked diamonds whose joints carry names of `length` characters: the
    joints below level i are copied 2^(i-1) times, their names with them."""
    def pad(name):
        return name + "x" * (length - len(name))
    return "<robot name='n'><link name='d0'/>" + "".join(
        f"<link name='b{i}'/><link name='c{i}'/><link name='d{i}'/>"
        f"<joint name='{pad(f'b{i}')}' type='fixed'><parent link='d{i - 1}'/><child link='b{i}'/></joint>"
        f"<joint name='{pad(f'c{i}')}' type='fixed'><parent link='d{i - 1}'/><child link='c{i}'/></joint>"
        f"<joint name='{pad(f'bd{i}')}' type='fixed'><parent link='b{i}'/><child link='d{i}'/></joint>"
        f"<joint name='{pad(f'cd{i}')}' type='fixed'><parent link='c{i}'/><child link='d{i}'/></joint>"
        for i in range(1, levels + 1)) + "</robot>"


HOSTILE = {
    "missing.urdf": None,
    "cycle.urdf": "<robot name='c'><link name='a'/><link name='b'/>"
                  "<joint name='ab' type='fixed'><parent link='a'/><child link='b'/></joint>"
                  "<joint name='ba' type='fixed'><parent link='b'/><child link='a'/></joint></robot>",
    "nested.urdf": deep(100000),
    "empty.urdf": "<robot name='nothing'/>",
    "xxe.urdf": "<?xml version='1.0'?><!DOCTYPE robot [<!ENTITY s SYSTEM 'file:///etc/passwd'>]>"
                "<robot name='&s;'><link name='a'/></robot>",
    "diamonds.urdf": "<robot name='d'><link name='d0'/>" + "".join(
        f"<link name='b{i}'/><link name='c{i}'/><link name='d{i}'/>"
        f"<joint name='b{i}' type='fixed'><parent link='d{i - 1}'/><child link='b{i}'/></joint>"
        f"<joint name='c{i}' type='fixed'><parent link='d{i - 1}'/><child link='c{i}'/></joint>"
        f"<joint name='bd{i}' type='fixed'><parent link='b{i}'/><child link='d{i}'/></joint>"
        f"<joint name='cd{i}' type='fixed'><parent link='c{i}'/><child link='d{i}'/></joint>" for i in range(1, 30))
        + "</robot>",
    "loop.urdf": "<robot name='l'><link name='a'/><link name='b'/><link name='c'/>"
                 "<joint name='ab' type='fixed'><parent link='a'/><child link='b'/></joint>"
                 "<joint name='bc' type='fixed'><parent link='b'/><child link='c'/></joint>"
                 "<joint name='cb' type='fixed'><parent link='c'/><child link='b'/></joint></robot>",
    "floating.urdf": "<robot name='f'><link name='a'/><link name='b'/>"
                     "<joint name='free' type='floating'><parent link='a'/><child link='b'/></joint></robot>",
    "planar.urdf": "<robot name='p'><link name='a'/><link name='b'/>"
                   "<joint name='flat' type='planar'><parent link='a'/><child link='b'/></joint></robot>",
    "broken.urdf": "<robot name='b'><link name='a'></robot>",
    "noparent.urdf": "<robot name='n'><link name='a'/><joint name='j' type='fixed'><child link='a'/></joint></robot>",
    # 65 KB, 393,205 elements (under their bound) holding 131 MB of names.
    "names.urdf": named_diamonds(15, 1000),
    "wide.urdf": "<robot name='w'><link name='n0'/>" + "".join(
        f"<link name='n{i}'/><link name='s{i}'/>"
        f"<joint name='a{i}' type='fixed'><parent link='n{i - 1}'/><child link='n{i}'/></joint>"
        f"<joint name='b{i}' type='fixed'><parent link='n{i - 1}'/><child link='s{i}'/></joint>" for i in range(1, 200))
        + "</robot>",
}

EXPECTED_ERRORS = {
    "missing.urdf": "Error: Input file not found: missing.urdf\n",
    "cycle.urdf": "Error: The joints lead back to link a: the links form a cycle\n",
    "empty.urdf": "Error: The URDF robot nothing has no links\n",
    "diamonds.urdf": "Error: The robot description would hold more than 1000000 elements: "
                     "links reached by several joints repeat their subtrees too often\n",
    "loop.urdf": "Error: The joints lead back to link b: the links form a cycle\n",
    "floating.urdf": "Error: <rigid-body> missing required attribute: \"mass\" (rigid body free_unsupported stands for "
                     "a floating or planar joint, which has no kinml form)\n",
    "planar.urdf": "Error: <rigid-body> missing required attribute: \"mass\" (rigid body flat_unsupported stands for "
                   "a floating or planar joint, which has no kinml form)\n",
    "noparent.urdf": "Error: Joint j has no parent element\n",
    "wide.urdf": "Error: Robot description nests deeper than 256 elements\n",
    "names.urdf": "Error: The robot description would hold more than 67108864 bytes: "
                  "links reached by several joints repeat their subtrees too often\n",
}


def named(name, message):
    """The error line of a URDF the command read and refused: the input as
    given before the reader's words."""
    return message.replace("Error: ", "Error: %s: " % name, 1)


def scenario_refusals():
    for name, text in HOSTILE.items():
        if text is not None:
            write(name, text)
        output = name.replace(".urdf", ".kinml")
        earlier = b"earlier output\n"
        with open(os.path.join(WORK, "kept.kinml"), "wb") as f:
            f.write(earlier)
        for target in (None, "kept.kinml"):
            args = ["kinml", "from-urdf", "-i", name] + (["-o", target] if target else [])
            result = vaxo(*args)
            check(result.returncode == 1, f"{name}: exit {result.returncode}")
            check(result.stdout == "", f"{name}: stdout {result.stdout!r}")
            check(result.stderr.startswith("Error: ") and result.stderr.count("\n") == 1,
                  f"{name}: one error line, got {result.stderr!r}")
            if name in EXPECTED_ERRORS:
                want = EXPECTED_ERRORS[name] if text is None else named(name, EXPECTED_ERRORS[name])
                check(result.stderr == want, f"{name}: {result.stderr!r}")
            elif text is not None and "DOCTYPE" in text or name in ("broken.urdf", "nested.urdf"):
                check(result.stderr.startswith(named(name, "Error: ParseError at [row,col]:[")), f"{name}: {result.stderr!r}")
            check(not os.path.exists(os.path.join(WORK, output)), f"{name}: {output} written")
        with open(os.path.join(WORK, "kept.kinml"), "rb") as f:
            check(f.read() == earlier, f"{name}: the earlier output changed")
    leftovers = sorted(n for n in os.listdir(WORK) if not n.endswith(".urdf") and n != "kept.kinml")
    check(leftovers == [], f"files left behind: {leftovers}")


def refused(result, message, what):
    check(result.returncode == 1, f"{what}: exit {result.returncode}")
    check(result.stdout == "", f"{what}: stdout {result.stdout!r}")
    check(result.stderr == message, f"{what}: {result.stderr!r}, expected {message!r}")


def scenario_inputs():
    # Folders and devices are refused before anything is read.
    refused(vaxo("kinml", "from-urdf", "-i", "/dev/zero", "-o", "zero.kinml"),
            "Error: /dev/zero is a device, not a file\n", "/dev/zero")
    os.makedirs(os.path.join(WORK, "folder.urdf"))
    refused(vaxo("kinml", "from-urdf", "-i", "folder.urdf"), "Error: folder.urdf is a directory\n", "a folder")
    # A pipe is read as it comes: endless zeros fail at their first byte.
    zeros = subprocess.Popen(["/bin/cat", "/dev/zero"], stdout=subprocess.PIPE)
    result = subprocess.run([VAXO, "kinml", "from-urdf", "-i", "/dev/stdin", "-o", "zero.kinml"], cwd=WORK,
                            stdin=zeros.stdout, capture_output=True, text=True, timeout=60)
    zeros.stdout.close()
    zeros.kill()
    zeros.wait()
    refused(result, named("/dev/stdin", "Error: ParseError at [row,col]:[1,1] Message: not well-formed (invalid token)\n"),
            "zeros")
    arm = open(os.path.join(FIXTURES, "arm.urdf"), "rb").read()
    result = subprocess.run([VAXO, "kinml", "from-urdf", "-i", "/dev/stdin", "-o", "piped.kinml"], cwd=WORK,
                            input=arm, capture_output=True, timeout=60)
    check(result.returncode == 0 and result.stdout == b"Successfully converted /dev/stdin to piped.kinml\n",
          f"a piped URDF: {result.returncode} {result.stdout!r} {result.stderr!r}")
    check(len(children(load(os.path.join(WORK, "piped.kinml")))) == 4, "the piped URDF's elements")
    # A single-byte encoding from the declaration, with bytes above 0x7F in
    # a comment and in names; check_urdf reads the same names.
    path = os.path.join(WORK, "latin.urdf")
    with open(path, "wb") as f:
        f.write("<?xml version='1.0' encoding='windows-1252'?>\n<!-- Š€ -->\n"
                "<robot name='bras'><link name='épaule'/><link name='coude'/>"
                "<joint name='j€' type='revolute'><parent link='épaule'/><child link='coude'/>"
                "<limit effort='1' velocity='1'/></joint>"
                "</robot>".encode("cp1252"))
    check_urdf(path)
    result = vaxo("kinml", "from-urdf", "-i", "latin.urdf")
    check(result.returncode == 0, f"windows-1252: {result.stderr!r}")
    tags = [e.get("tag") for e in load(os.path.join(WORK, "latin.kinml")).iter() if e.get("tag")]
    check(tags == ["épaule", "j€", "coude"], f"windows-1252 tags {tags}")
    # The document's own words: no element, a second root, trailing text;
    # an encoding of several bytes a character is named.
    texts = {
        "prolog.urdf": ("<?xml version='1.0'?>\n<!-- nothing -->\n", "Error: No root element found\n"),
        "twice.urdf": ("<robot name='a'><link name='x'/></robot>\n<robot name='b'/>",
                       "Error: ParseError at [row,col]:[2,1] Message: Duplicate root element found\n"),
        "other.urdf": ("<robot name='a'><link name='x'/></robot><extra/>",
                       "Error: ParseError at [row,col]:[1,41] Message: Expected root element <robot> but found <extra>\n"),
        "trailing.urdf": ("<robot name='a'><link name='x'/></robot>text",
                          "Error: ParseError at [row,col]:[1,41] Message: junk after document element\n"),
        "sjis.urdf": ("<?xml version='1.0' encoding='Shift_JIS'?><robot/>",
                      "Error: ParseError at [row,col]:[1,31] Message: Unsupported encoding \"Shift_JIS\": "
                      "only single-byte encodings are read besides UTF-8 and UTF-16\n"),
    }
    for name, (text, message) in texts.items():
        write(name, text)
        refused(vaxo("kinml", "from-urdf", "-i", name), named(name, message), name)
        check(not os.path.exists(os.path.join(WORK, name.replace(".urdf", ".kinml"))), f"{name}: output written")


def tags(element):
    return [c.get("tag") for c in children(element)]


def scenario_trees():
    # A diamond: d hangs from b and from c, and is translated under each.
    # A ghost joint from a link that does not exist adds nothing, and d is
    # not taken for a root because of it.
    path = write("diamond.urdf",
                 "<robot name='d'><link name='a'/><link name='b'/><link name='c'/><link name='d'/><link name='e'/>"
                 "<joint name='ab' type='fixed'><parent link='a'/><child link='b'/></joint>"
                 "<joint name='ac' type='fixed'><parent link='a'/><child link='c'/></joint>"
                 "<joint name='bd' type='fixed'><parent link='b'/><child link='d'/><origin xyz='0 0 1'/></joint>"
                 "<joint name='cd' type='fixed'><parent link='c'/><child link='d'/><origin xyz='0 0 2'/></joint>"
                 "<joint name='de' type='fixed'><parent link='d'/><child link='e'/></joint>"
                 "<joint name='gd' type='fixed'><parent link='ghost'/><child link='d'/></joint></robot>")
    result = vaxo("kinml", "from-urdf", "-i", "diamond.urdf")
    check(result.returncode == 0 and result.stderr == "", f"diamond: exit {result.returncode}: {result.stderr!r}")
    robot = load(os.path.join(WORK, "diamond.kinml"))
    check(tags(robot) == ["a"], f"top {tags(robot)}")
    branches = children(children(robot)[0])
    check(len(branches) == 2, f"a has {len(branches)} outputs")
    for branch, (joint, link, trans) in zip(branches, (("ab", "b", "0.0 0.0 1.0"), ("ac", "c", "0.0 0.0 2.0"))):
        elements = children(branch)
        check(tags(branch) == [joint, link, None, f"{link}d", "d", None, "de", "e"], f"{joint}: {tags(branch)}")
        check(elements[2].get("output_trans") == trans, f"{joint}: {attrs(elements[2])}")
    # check_urdf refuses a link with two parents: the ghost-free chain part
    # of the same model is a tree it takes.
    result = subprocess.run(["/usr/bin/check_urdf", path], capture_output=True, text=True, errors="replace")
    check(result.returncode != 0, "check_urdf takes no diamond")

    # The ghost joint alone: its child stays out, as does the subtree below it.
    write("ghost.urdf", "<robot name='g'><link name='a'/><link name='b'/><link name='c'/>"
                        "<joint name='ab' type='fixed'><parent link='a'/><child link='b'/></joint>"
                        "<joint name='gc' type='fixed'><parent link='ghost'/><child link='c'/></joint></robot>")
    result = vaxo("kinml", "from-urdf", "-i", "ghost.urdf")
    check(result.returncode == 0 and result.stderr == "", f"ghost: {result.stderr!r}")
    check(tags(load(os.path.join(WORK, "ghost.kinml"))) == ["a", None, "ab", "b"], "ghost joint dropped")

    # Stacked diamonds double at each level: 15 levels (393,205 elements)
    # stay under the bound.
    levels = 15
    write("stack.urdf", "<robot name='s'><link name='d0'/>" + "".join(
        f"<link name='b{i}'/><link name='c{i}'/><link name='d{i}'/>"
        f"<joint name='b{i}' type='fixed'><parent link='d{i - 1}'/><child link='b{i}'/></joint>"
        f"<joint name='c{i}' type='fixed'><parent link='d{i - 1}'/><child link='c{i}'/></joint>"
        f"<joint name='bd{i}' type='fixed'><parent link='b{i}'/><child link='d{i}'/></joint>"
        f"<joint name='cd{i}' type='fixed'><parent link='c{i}'/><child link='d{i}'/></joint>"
        for i in range(1, levels + 1)) + "</robot>")
    result = vaxo("kinml", "from-urdf", "-i", "stack.urdf")
    check(result.returncode == 0, f"stack: {result.stderr!r}")
    last = [e for e in etree.parse(os.path.join(WORK, "stack.kinml")).iter("rigid-body") if e.get("tag") == f"d{levels}"]
    check(len(last) == 2 ** levels, f"d{levels} {len(last)} times")


def scenario_angles_axes():
    # The angles are used as read: a roll of 1e-13 beside others changes
    # the products, and only the entries of the result are cleaned.
    write("rpy.urdf", "<robot name='r'><link name='a'/><link name='b'/>"
                      "<joint name='j' type='fixed'><parent link='a'/><child link='b'/>"
                      "<origin xyz='1e-13 0 0.5' rpy='1e-13 0.5 0.3'/></joint></robot>")
    check_urdf(os.path.join(WORK, "rpy.urdf"))
    result = vaxo("kinml", "from-urdf", "-i", "rpy.urdf")
    check(result.returncode == 0 and result.stderr == "", f"rpy: {result.stderr!r}")
    connector = children(load(os.path.join(WORK, "rpy.kinml")))[1]
    r, p, y = 1e-13, 0.5, 0.3
    cr, sr, cp, sp, cy, sy = math.cos(r), math.sin(r), math.cos(p), math.sin(p), math.cos(y), math.sin(y)
    expected = [cy * cp, (cy * sp) * sr - sy * cr, (cy * sp) * cr + sy * sr,
                sy * cp, (sy * sp) * sr + cy * cr, (sy * sp) * cr - cy * sr,
                -sp, cp * sr, cp * cr]
    expected = [0.0 if abs(v) < 1e-12 else v for v in expected]
    rot = numbers(connector.get("output_rot"))
    check(rot == expected, f"rot {rot}, expected {expected}")
    check(rot[1] == -0.29552020666129375 and rot[1] != -0.29552020666133955, f"R01 {rot[1]!r}")
    check(connector.get("output_trans") == "0.0 0.0 0.5", connector.get("output_trans"))

    # An axis along none of the frame's axes is written as rz, with one
    # warning line; standard output is as without it.
    joints = [("tilted", "revolute", "0.6 0.8 0"), ("slide", "prismatic", "0 0.6 0.8"), ("ok", "revolute", "0 0 -1")]
    text = "<robot name='o'><link name='l0'/>"
    for i, (name, kind, axis) in enumerate(joints, 1):
        text += (f"<link name='l{i}'/><joint name='{name}' type='{kind}'><parent link='l{i - 1}'/>"
                 f"<child link='l{i}'/><axis xyz='{axis}'/><limit effort='1' velocity='1'/></joint>")
    write("oblique.urdf", text + "</robot>")
    check_urdf(os.path.join(WORK, "oblique.urdf"))
    result = vaxo("kinml", "from-urdf", "-i", "oblique.urdf")
    check(result.returncode == 0, f"oblique: exit {result.returncode}")
    check(result.stdout == "Successfully converted oblique.urdf to oblique.kinml\n", f"stdout {result.stdout!r}")
    check(result.stderr == "Warning: joint tilted has the axis (0.6, 0.8, 0), which is along no axis of its frame: "
                           "written as rz\n"
                           "Warning: joint slide has the axis (0, 0.6, 0.8), which is along no axis of its frame: "
                           "written as rz\n", f"stderr {result.stderr!r}")
    axes = [e.get("axis") for e in load(os.path.join(WORK, "oblique.kinml")).iter("joint")]
    check(axes == ["rz", "rz", "-rz"], f"axes {axes}")


def scenario_same_file():
    # An output that is the input is refused, by any name, and the input
    # stays as it was.
    arm = open(os.path.join(FIXTURES, "arm.urdf"), "rb").read()
    write("robot.urdf", "")
    os.makedirs(os.path.join(WORK, "sub"))
    with open(os.path.join(WORK, "robot.urdf"), "wb") as f:
        f.write(arm)
    os.symlink("robot.urdf", os.path.join(WORK, "link.kinml"))
    os.link(os.path.join(WORK, "robot.urdf"), os.path.join(WORK, "hard.kinml"))
    shutil.copy(os.path.join(WORK, "robot.urdf"), os.path.join(WORK, "copy.kinml"))
    cases = [(["-i", "robot.urdf", "-o", "robot.urdf"], "robot.urdf"),
             (["-i", "robot.urdf", "-o", "./robot.urdf"], "./robot.urdf"),
             (["-i", "robot.urdf", "-o", "sub/../robot.urdf"], "sub/../robot.urdf"),
             (["-i", "robot.urdf", "-o", os.path.join(WORK, "robot.urdf")], os.path.join(WORK, "robot.urdf")),
             (["-i", "robot.urdf", "-o", "link.kinml"], "link.kinml"),
             (["-i", "link.kinml"], "link.kinml"),
             (["-i", "robot.urdf", "-o", "hard.kinml"], "hard.kinml"),
             (["-i", "copy.kinml"], "copy.kinml")]
    for args, output in cases:
        refused(vaxo("kinml", "from-urdf", *args), f"Error: Output file is the input file: {output}\n", str(args))
        with open(os.path.join(WORK, "robot.urdf"), "rb") as f:
            check(f.read() == arm, f"{args}: the input changed")
        check(os.path.islink(os.path.join(WORK, "link.kinml")), f"{args}: the link was replaced")
    check(sorted(os.listdir(WORK)) == ["copy.kinml", "hard.kinml", "link.kinml", "robot.urdf", "sub"],
          f"files {sorted(os.listdir(WORK))}")
    # A copy is another file.
    result = vaxo("kinml", "from-urdf", "-i", "copy.kinml", "-o", "robot.kinml")
    check(result.returncode == 0, f"a copy: {result.stderr!r}")


def scenario_memory():
    # 300,000 empty links: the tree is held, not the text, so the peak stays
    # under 20 times the file (measured: 7 times, 47 MB for 6.5 MB, in
    # 0.75 s; 660 MB and 2.3 s when the text and every event were held).
    path = os.path.join(WORK, "wide.urdf")
    with open(path, "w") as f:
        f.write("<robot name='wide'>")
        for i in range(300000):
            f.write(f"<link name='l{i}'/>")
        f.write("</robot>")
    size = os.path.getsize(path)
    code, seconds, peak = processor_run([VAXO, "kinml", "from-urdf", "-i", path])
    check(code == 0, f"exit {code}")
    if os.environ.get("VAXO_E2E_SANITIZED") != "1":
        check(peak < 20 * size, f"peak {peak} bytes for a file of {size} bytes")
    # An eighth of the links cost about an eighth as much, give or take the
    # caches (each side the least of three runs).
    with open(os.path.join(WORK, "eighth.urdf"), "w") as f:
        f.write("<robot name='wide'>" + "".join(f"<link name='l{i}'/>" for i in range(37500)) + "</robot>")
    code, _, _ = processor_run([VAXO, "kinml", "from-urdf", "-i", "eighth.urdf"])
    check(code == 0, f"an eighth: exit {code}")
    seconds = min(seconds, least_seconds([VAXO, "kinml", "from-urdf", "-i", path], 2))
    eighth = least_seconds([VAXO, "kinml", "from-urdf", "-i", "eighth.urdf"])
    check(seconds < 24 * eighth + 0.05, f"{seconds:.2f} s of processor time, {eighth:.2f} s for an eighth")
    # 29 levels of diamonds would make 2^29 copies of the last link: refused
    # before any is made (measured: 7 MB, as for any small file; 310 MB when
    # the walk made its million elements first).
    write("diamonds.urdf", HOSTILE["diamonds.urdf"])
    child = subprocess.Popen([VAXO, "kinml", "from-urdf", "-i", "diamonds.urdf"], cwd=WORK,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(child.pid, 0)
    check(os.waitstatus_to_exitcode(status) == 1, f"diamonds: exit {status}")
    if os.environ.get("VAXO_E2E_SANITIZED") != "1":
        check(usage.ru_maxrss * 1024 < 40 << 20, f"diamonds: peak {usage.ru_maxrss} KiB")
    # Long names repeated by 15 levels of diamonds: refused from the count,
    # in the time and memory of a small file (measured without the bound at
    # 17 levels of 500 characters: a 365 MB kinml and a 1.39 GB peak).
    write("names.urdf", HOSTILE["names.urdf"])
    check(os.path.getsize(os.path.join(WORK, "names.urdf")) < 100_000, "names.urdf is no small file")
    code, seconds, peak = processor_run([VAXO, "kinml", "from-urdf", "-i", "names.urdf"])
    check(code == 1, f"names: exit {code}")
    check(not os.path.exists(os.path.join(WORK, "names.kinml")), "names: an output was written")
    if os.environ.get("VAXO_E2E_SANITIZED") != "1":
        check(peak < 40 << 20, f"names: peak {peak} bytes")
    shutil.copy(os.path.join(FIXTURES, "arm.urdf"), os.path.join(WORK, "small.urdf"))
    code, small, _ = processor_run([VAXO, "kinml", "from-urdf", "-i", "small.urdf"])
    check(code == 0 and seconds < 10 * small + 0.05, f"names: {seconds:.2f} s of processor time, a small file {small:.2f} s")
    # The same names at 8 levels are a robot of 1 MB of names: it converts.
    write("fewer.urdf", named_diamonds(8, 1000))
    result = vaxo("kinml", "from-urdf", "-i", "fewer.urdf")
    check(result.returncode == 0 and os.path.isfile(os.path.join(WORK, "fewer.kinml")), f"fewer: {result.stderr!r}")
    # A rewrite that puts 100 characters between every two of a path's grows
    # each of 60 paths of 100 kB to 10 MB: the count stops at the bound of
    # 64 MiB as the paths are rewritten, not after all 606 MB are made.
    write("grown.urdf", "<robot name='g'>" + "".join(
        f"<link name='l{i}'><visual><geometry><mesh filename='{'a' * 100_000}'/></geometry></visual></link>"
        + (f"<joint name='j{i}' type='fixed'><parent link='l{i - 1}'/><child link='l{i}'/></joint>" if i else "")
        for i in range(60)) + "</robot>")
    child = subprocess.Popen([VAXO, "kinml", "from-urdf", "-i", "grown.urdf", "-m", "(?:)", "-r", "r" * 100],
                             cwd=WORK, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    error = child.stderr.read()
    _, status, usage = os.wait4(child.pid, 0)
    check(os.waitstatus_to_exitcode(status) == 1, f"grown: exit {status}")
    check(error == "Error: grown.urdf: The robot description would hold more than 67108864 bytes\n", f"grown: {error!r}")
    check(not os.path.exists(os.path.join(WORK, "grown.kinml")), "grown: an output was written")
    if os.environ.get("VAXO_E2E_SANITIZED") != "1":
        check(usage.ru_maxrss * 1024 < 200 << 20, f"grown: peak {usage.ru_maxrss} KiB")


def chain_urdf(links):
    parts = ["<robot name='chain'>"]
    for i in range(links):
        parts.append(f"<link name='l{i}'><visual><geometry><mesh filename='m{i}.obj'/></geometry></visual></link>")
        if i:
            parts.append(f"<joint name='j{i}' type='revolute'><parent link='l{i - 1}'/><child link='l{i}'/>"
                         f"<origin xyz='0 0 0.1' rpy='0 0 0.5'/><axis xyz='0 1 0'/>"
                         f"<limit effort='1' velocity='1'/></joint>")
    parts.append("</robot>")
    return "".join(parts)


def scenario_chain():
    # check_urdf takes minutes over the long chain: it confirms a short one
    # made the same way.
    check_urdf(write("short.urdf", chain_urdf(1000)))
    links = 100000
    write("chain.urdf", chain_urdf(links))
    result = vaxo("kinml", "from-urdf", "-i", "chain.urdf")
    check(result.returncode == 0, f"exit {result.returncode}: {result.stderr}")
    robot = load(os.path.join(WORK, "chain.kinml"))
    top = children(robot)
    check(len(top) == 1 + 3 * (links - 1), f"{len(top)} elements")
    check(top[-1].get("tag") == f"l{links - 1}" and top[-1].get("mesh_path") == f"m{links - 1}.obj", attrs(top[-1]))
    check(top[2].get("axis") == "ry", attrs(top[2]))
    # One link whose name alone passes the 64 MiB of names: no link is
    # reached twice, so the refusal names the bound alone, not repeated
    # subtrees. (A tree past the elements' bound without copies needs 30 MB
    # of URDF and half a minute under the sanitizers; the translator's tests
    # hold that case.)
    write("named.urdf", "<robot name='n'><link name='" + "n" * (64 * 1024 * 1024 + 1) + "'/></robot>")
    result = vaxo("kinml", "from-urdf", "-i", "named.urdf")
    check(result.returncode == 1 and result.stderr == "Error: named.urdf: The robot description would hold more than "
          "67108864 bytes\n", f"named: exit {result.returncode}: {result.stderr!r}")
    check(not os.path.exists(os.path.join(WORK, "named.kinml")), "named.kinml written")
    os.remove(os.path.join(WORK, "named.urdf"))


def scenario_safety():
    """The input is never taken for a leftover, a pipe gets no output name of
    its own, and an interrupt removes the unfinished file."""
    arm = open(os.path.join(FIXTURES, "arm.urdf"), "rb").read()
    # A killed run's leftover given back as the input, to salvage it.
    salvaged = os.path.join(WORK, ".robot.kinml.vaxo~abc123.tmp")
    with open(salvaged, "wb") as f:
        f.write(arm)
    result = vaxo("kinml", "from-urdf", "-i", salvaged, "-o", "robot.kinml")
    check(result.returncode == 0, f"salvage: {result.returncode} {result.stderr!r}")
    check(os.path.isfile(salvaged) and open(salvaged, "rb").read() == arm, "the salvaged input is gone")
    check(len(children(load(os.path.join(WORK, "robot.kinml")))) == 4, "the salvaged robot")
    os.remove(salvaged)
    # Without -o, a pipe or a descriptor's name would put the robot in /dev or /proc.
    before = sorted(os.listdir(WORK))
    for name in ("/dev/stdin", "/proc/self/fd/0"):
        result = subprocess.run([VAXO, "kinml", "from-urdf", "-i", name], cwd=WORK, input=arm, capture_output=True,
                                timeout=60)
        check(result.returncode == 2 and result.stdout == b"" and
              result.stderr == f"Error: give -o for an input that is not a file: {name}\n".encode(),
              f"{name}: {result.returncode} {result.stderr!r}")
    check(sorted(os.listdir(WORK)) == before, f"files appeared: {sorted(set(os.listdir(WORK)) - set(before))}")
    check(not os.path.exists("/dev/stdin.kinml"), "/dev/stdin.kinml was written")
    # An interrupt while the robot is written: the process ends by the
    # signal, the unfinished file goes and an earlier output stays.
    write("chain.urdf", chain_urdf(30000))
    earlier = os.path.join(WORK, "chain.kinml")
    for sig in (signal.SIGINT, signal.SIGTERM):
        with open(earlier, "wb") as f:
            f.write(b"earlier output")
        caught, code, _ = interrupts.interrupt_while_writing([VAXO, "kinml", "from-urdf", "-i", "chain.urdf"], sig, WORK,
                                                             cwd=WORK)
        check(caught, f"{sig.name}: the unfinished file was never seen")
        check(code == -sig, f"{sig.name}: exit {code}")
        check(open(earlier, "rb").read() == b"earlier output", f"{sig.name}: the earlier output changed")
        left = [n for n in os.listdir(WORK) if "vaxo~" in n]
        check(left == [], f"{sig.name}: left {left}")


def main():
    global VAXO, WORK
    VAXO, scenario, WORK = os.path.abspath(sys.argv[1]), sys.argv[2], sys.argv[3]
    globals()["scenario_" + scenario.replace("-", "_")]()
    for failure in FAILURES:
        print("FAILED:", failure)
    sys.exit(1 if FAILURES else 0)


if __name__ == "__main__":
    main()
