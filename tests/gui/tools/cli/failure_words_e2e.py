#!/usr/bin/python3
"""Every failure of the commands that read files, in words that name the
file: each command, through the launcher, is fed a generated set of bad
inputs made from the samples in examples/ (the sample cut at every line
and inside each, damaged by zeros, ones and stray bytes, random bytes, an
empty file), and no line of its standard error may be "null", empty, a
type or class name, and a failing run must name the file it failed on.

The caller runs this script in a network namespace of its own (unshare
-rn, lo up): the commands address 127.0.0.1 alone, and nothing they send
can leave the namespace.

Usage: failure_words_e2e.py <vaxo> <vaxo-gateway> <vaxo-gateway-client> <examples> <scenario> <work folder>
A scenario prints what failed and exits 1, or exits 0.
"""

import concurrent.futures
import os
import random
import re
import shutil
import signal
import subprocess
import sys

VAXO = GATEWAY = CLIENT = EXAMPLES = WORK = None
FAILURES = []

# A line that is nothing but a type or class name, or starts with one.
TYPE_NAME = re.compile(r"^(?:[A-Za-z_][A-Za-z0-9_]*::)+[A-Za-z_][A-Za-z0-9_<>]*"
                       r"|^[A-Za-z_][A-Za-z0-9_]*(?:Error|Exception)\b"
                       r"|^(?:std|vaxo|wirelet)::")


def check(condition, what):
    if not condition:
        FAILURES.append(what)
    return condition


# Refusals whose words are the command's own and fixed, about the file's
# content as the command line uses it: the count of a file's devices against
# the targets, a configuration that names no module.
FIXED = re.compile(r"^(?:Gains|Safety parameters) contains \d+ devices\. Expected \d+(?: or 1)?\.$"
                   r"|^Invalid family/name combination\. Add --help for more information\.$")


def wrong_lines(err, name, failed):
    """The lines of err that name nothing; for a failing run, also the want
    of any line naming the file (name: its base name). The one empty line
    allowed is the end of an XML error's chain of "[depth] message" lines."""
    wrong = []
    lines = err.split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    if len(lines) >= 2 and lines[-1] == "" and any(line.startswith("[0] ") for line in lines):
        lines.pop()
    if failed and lines and FIXED.match(lines[-1]):
        name = None
    for line in lines:
        text = line.strip()
        if text in ("", "null", "Error:", "Error: null") or TYPE_NAME.match(text) or text.endswith(": null"):
            wrong.append(line)
        elif text.startswith("Error: ") and TYPE_NAME.match(text[len("Error: "):]):
            wrong.append(line)
    if failed and name is not None and not any(name in line for line in lines):
        wrong.append("no line names %s: %r" % (name, lines[-3:]))
    return wrong


def text_cases(sample, seed):
    """(name, bytes) of the bad inputs of a text sample: its prefix at every
    line start, one byte past it and half way into the line; the sample with
    a byte made zero, 0xff, '<' or '"' at generated places; random bytes
    alone and after the sample's first line; an empty file."""
    starts = [0] + [i + 1 for i, b in enumerate(sample) if b == 0x0A and i + 1 < len(sample)]
    cuts = set()
    for i, at in enumerate(starts):
        end = starts[i + 1] if i + 1 < len(starts) else len(sample)
        cuts |= {at, at + 1, (at + end) // 2}
    cases = [("prefix %d" % cut, sample[:cut]) for cut in sorted(cuts) if 0 <= cut < len(sample)]
    rng = random.Random(seed)
    for _ in range(12):
        at = rng.randrange(len(sample))
        for byte in (0x00, 0xFF, ord("<"), ord('"')):
            damaged = bytearray(sample)
            damaged[at] = byte
            cases.append(("byte %d at %d" % (byte, at), bytes(damaged)))
    first = sample[:starts[1]] if len(starts) > 1 else sample
    for n in (1, 64, 4096):
        noise = bytes(rng.randrange(256) for _ in range(n))
        cases.append(("random %d" % n, noise))
        cases.append(("first line and random %d" % n, first + noise))
    return cases


def sample(name):
    with open(os.path.join(EXAMPLES, name), "rb") as f:
        return f.read()


def run(args, timeout=60, cwd=None):
    """(exit status, stderr); a run still going at the timeout (a
    simulated module or a relay that started) is ended by SIGTERM and
    gives None."""
    p = subprocess.Popen(args, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, cwd=cwd)
    try:
        _, err = p.communicate(timeout=timeout)
        return p.returncode, err.decode(errors="replace")
    except subprocess.TimeoutExpired:
        p.send_signal(signal.SIGTERM)
        try:
            _, err = p.communicate(timeout=20)
        except subprocess.TimeoutExpired:
            p.kill()
            _, err = p.communicate()
        return None, err.decode(errors="replace")


def sweep(jobs, one):
    """Runs one(index, job) for every job, six at a time; one returns the
    faults it found."""
    with concurrent.futures.ThreadPoolExecutor(max_workers=6) as pool:
        for found in pool.map(lambda ij: one(*ij), enumerate(jobs)):
            for f in found:
                check(False, f)


def file_sweep(samples, command, file_name, timeout=60, leaves_nothing=True):
    """Each bad input of each sample written as file_name in a folder of its
    own, run through command(folder, path) -> arguments; the faults found."""
    jobs = []
    for sample_name, data in samples:
        for case_name, bad in text_cases(data, sum(sample_name.encode())):
            jobs.append((sample_name, case_name, bad))

    def one(index, job):
        sample_name, case_name, bad = job
        folder = os.path.join(WORK, "case%d" % index)
        os.makedirs(folder)
        path = os.path.join(folder, file_name(sample_name))
        with open(path, "wb") as f:
            f.write(bad)
        before = set(os.listdir(folder))
        code, err = run(command(folder, path, sample_name), timeout=timeout, cwd=folder)
        what = "%s, %s" % (sample_name, case_name)
        found = []
        failed = code is not None and code != 0
        wrong = wrong_lines(err, os.path.basename(path), failed)
        if wrong:
            found.append("%s: exit %s, lines that name nothing: %r" % (what, code, wrong[:3]))
        if failed and not err.strip():
            found.append("%s: exit %s without a word" % (what, code))
        if failed and leaves_nothing:
            left = set(os.listdir(folder)) - before
            if left:
                found.append("%s: a failing run left %s" % (what, sorted(left)))
        shutil.rmtree(folder)
        return found

    sweep(jobs, one)
    return len(jobs)


# ---- the scenarios ----

def scenario_device_send():
    """device send --dry-run with damaged and cut gains, safety, motor
    driver and mobile layout files."""
    options = {"gains.xml": "-ga", "safety.xml": "-sp", "motor_driver.xml": "-md", "mobile_layout.json": "-ml"}
    samples = [(name, sample(name)) for name in options]
    n = file_sweep(samples, lambda folder, path, name: [VAXO, "device", "send", "-ip", "127.0.0.1", options[name],
                                                        path, "--persist", "--dry-run"],
                   lambda name: "bad-" + name)
    check(n > 200, "too few bad inputs: %d" % n)


def scenario_from_urdf():
    """kinml from-urdf with cut and damaged URDF files."""
    n = file_sweep([("robot.urdf", sample("robot.urdf"))],
                   lambda folder, path, name: [VAXO, "kinml", "from-urdf", "-i", path, "-o",
                                               os.path.join(folder, "out.kinml")],
                   lambda name: "bad.urdf")
    check(n > 100, "too few bad inputs: %d" % n)


def scenario_compile_mesh():
    """compile-mesh with cut and damaged OBJ and MTL files (the other of the
    pair and the texture as in the sample)."""
    meshes = os.path.join(EXAMPLES, "meshes")
    samples = [("base.obj", sample("meshes/base.obj")), ("base.mtl", sample("meshes/base.mtl"))]

    def command(folder, path, name):
        for other in ("base.obj", "base.mtl", "base.png"):
            if other != name:
                shutil.copy(os.path.join(meshes, other), os.path.join(folder, other))
        return [VAXO, "kinml", "compile-mesh", folder]

    # The output of a model that compiles is what the command is for.
    n = file_sweep(samples, command, lambda name: name, leaves_nothing=False)
    check(n > 50, "too few bad inputs: %d" % n)


def scenario_imitation():
    """imitation -cfg with cut and damaged robot configurations: a
    configuration that reads starts the simulated modules on 127.0.0.1,
    which the sweep ends; one that does not fails in words naming it."""
    n = file_sweep([("robot.yaml", sample("robot.yaml"))],
                   lambda folder, path, name: [VAXO, "imitation", "--localhost", "-p", "0", "-cfg", path],
                   lambda name: "bad.yaml", timeout=3)
    check(n > 50, "too few bad inputs: %d" % n)


def scenario_program():
    """internal program with cut and odd firmware images and no module on
    127.0.0.1: every failure in words, an image refused by its name."""
    rng = random.Random(7)
    image = bytes(rng.randrange(256) for _ in range(4096))
    jobs = [("prefix %d" % n, image[:n]) for n in (0, 1, 255, 256, 257, 1000)]
    jobs += [("a folder", None), ("no file", False)]

    def one(index, job):
        case_name, data = job
        folder = os.path.join(WORK, "case%d" % index)
        os.makedirs(folder)
        path = os.path.join(folder, "app.bin")
        if data is None:
            os.makedirs(path)
        elif data is not False:
            with open(path, "wb") as f:
                f.write(data)
        code, err = run([VAXO, "internal", "program", "-ip", "127.0.0.1", "--application", path], timeout=120)
        found = []
        # A good image fails on the module, which is not there: not the image's words.
        names = case_name in ("prefix 0", "a folder", "no file")
        wrong = wrong_lines(err, "app.bin" if names else None, code != 0)
        if wrong or code in (0, None):
            found.append("%s: exit %s, %r" % (case_name, code, wrong[:3] or err[-300:]))
        shutil.rmtree(folder)
        return found

    sweep(jobs, one)


def argument_cases(rng):
    """Bad arguments of the gateway programs: ports that are no number or out
    of range, targets that are no IPv4 literal, stray words and options."""
    bad_ports = ["", "-1", "65536", "99999999999999999999", "0x10", "1e3", " 80", "80 ", "８０", "--", "-p", "x"]
    bad_targets = ["", ":", "1.2.3", "1.2.3.4.5", "256.1.1.1", "127.0.0.1:", "127.0.0.1:-1", "127.0.0.1:65536",
                   "127.0.0.1:x", "localhost", "::1", "[::1]:80", "127.0.0.1:80:81", "127.0.0.1 ", "\x01"]
    for _ in range(12):
        bad_targets.append("".join(rng.choice("0123456789.:x-") for _ in range(rng.randrange(1, 16))))
    server = [[p] for p in bad_ports] + [["0"]] + [["17660", t] for t in bad_targets]
    client = [[t] for t in bad_targets] + [["127.0.0.1:17660", t] for t in bad_targets[:8]]
    return server, client


def scenario_gateway():
    """The gateway programs' bad arguments: each run fails with a line in
    words, exit status 1 or 2, and no line is empty, "null" or a type name."""
    server, client = argument_cases(random.Random(69))
    jobs = [(GATEWAY, a) for a in server] + [(CLIENT, a) for a in client]

    def one(index, job):
        program, args = job
        code, err = run([program] + args, timeout=5)
        lines = [line for line in err.split("\n")]
        if lines and lines[-1] == "":
            lines.pop()
        found = []
        what = "%s %r" % (os.path.basename(program), args)
        if code not in (1, 2):
            found.append("%s: exit %s, %r" % (what, code, err[-300:]))
        wrong = wrong_lines(err, None, True)
        if wrong or not lines:
            found.append("%s: exit %s, lines that name nothing: %r" % (what, code, wrong[:3] or lines))
        return found

    sweep(jobs, one)
    check(len(jobs) > 50, "too few bad arguments: %d" % len(jobs))


def main(argv):
    global VAXO, GATEWAY, CLIENT, EXAMPLES, WORK
    VAXO, GATEWAY, CLIENT, EXAMPLES, scenario, WORK = argv[1:7]
    globals()["scenario_" + scenario.replace("-", "_")]()
    for f in FAILURES:
        print(f, file=sys.stderr)
    return 1 if FAILURES else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
