#!/usr/bin/env python3
"""Writes the linker script that puts the code and constants a start uses side by side.

A start of `vaxo --version` runs about a hundred functions of lumetra.so,
spread over its 5 MB of code, and reads constants spread over its 700 kB of
read-only data: each first touch of another 64 kB of either is a page fault.
This script finds the input sections those functions and constants are in
and writes a linker script fragment (src/lumetra/start_order.ld) that places
them first, in one output section before .text and one before .rodata, so
that a start touches a few windows instead of a dozen or more.

It relinks lumetra.so of a build tree in the linker's own order and with a
link map (into a temporary folder beside a copy of the launcher; the build
tree is left as it is), runs that `bin/vaxo --version` under valgrind's
lackey to list every instruction it executes and every load, and maps
each to its input section. Sections of one function or constant (libstdc++'s,
and the template functions of every object) are named by section alone; the
plain .text, .rodata and merged strings and constants (.rodata.str*,
.rodata.cst*) of one of our objects by archive and member; the linker merges
those within the new section as it does in .rodata.
A name that no longer exists after a change matches nothing and costs
nothing but its place; run the script again when the start path changes.

Usage: start_section_order.py <build dir> > src/lumetra/start_order.ld
"""

import bisect
import os
import re
import shutil
import subprocess
import sys
import tempfile

SECTION_ALONE = re.compile(r'^ (\.\S+)\s*$')
SECTION_LINE = re.compile(r'^ (\.\S+)\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+(\S.*)$')
PLACE_LINE = re.compile(r'^\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+(\S.*)$')
OUTPUT_SECTION = re.compile(r'^(\.\S+)')
MEMBER = re.compile(r'(?:^|/)([^/()]+\.a)\(([^()]+)\)$')
BASE = re.compile(r'file=lumetra\.so \[0\];\s+generating link map\n.*?base: 0x([0-9a-f]+)', re.S)
ACCESS = re.compile(r'^ ?([ILM]) +([0-9a-f]+),', re.M)
# Every static constructor runs at each start: they come first, as a whole.
STARTUP = '.text.startup'
# Sections that every object has one of, named with the object they are in.
PER_OBJECT = ('.text', '.rodata', '.rodata.str1.1', '.rodata.str1.8', '.rodata.str1.16', '.rodata.str1.32',
              '.rodata.cst4', '.rodata.cst8', '.rodata.cst16', '.rodata.cst32')


def relink_with_map(build, folder):
    """Links lumetra.so as the build does, but in the linker's own order and
    with a link map, into <folder>/lib beside a copy of the launcher."""
    commands = subprocess.run(['ninja', '-C', build, '-t', 'commands', 'lib/lumetra.so'], check=True,
                              capture_output=True, text=True).stdout.strip().splitlines()
    link = re.sub(r'\s-Wl,-T,\S*start_order\.ld', '', commands[-1])
    os.makedirs(os.path.join(folder, 'lib'))
    os.makedirs(os.path.join(folder, 'bin'))
    library = os.path.join(folder, 'lib', 'lumetra.so')
    link_map = os.path.join(folder, 'lumetra.map')
    link = link.replace('-o lib/lumetra.so', f'-o {library} -Wl,-Map={link_map}', 1)
    subprocess.run(link, shell=True, check=True, cwd=build)
    launcher = os.path.join(folder, 'bin', 'vaxo')
    shutil.copy2(os.path.join(build, 'bin', 'vaxo'), launcher)
    return link_map, launcher


def input_sections(link_map, prefix):
    """(address, size, section, file) of every input section of the output
    sections whose names begin with the prefix."""
    sections, output, pending = [], None, None
    with open(link_map) as lines:
        for line in lines:
            top = OUTPUT_SECTION.match(line)
            if top:
                output = top.group(1)
            if output is None or not output.startswith(prefix):
                continue
            alone = SECTION_ALONE.match(line)
            if alone:
                pending = alone.group(1)
                continue
            whole = SECTION_LINE.match(line)
            if whole:
                sections.append((int(whole.group(2), 16), int(whole.group(3), 16), whole.group(1), whole.group(4)))
                pending = None
                continue
            place = PLACE_LINE.match(line)
            if place and pending:
                sections.append((int(place.group(1), 16), int(place.group(2), 16), pending, place.group(3)))
                pending = None
    return sorted(s for s in sections if s[1] > 0)


def traced_start(launcher):
    """The offsets into lumetra.so of the instructions and of the loads of a
    start, in the order they happen."""
    run = subprocess.run(['valgrind', '--tool=lackey', '--trace-mem=yes', launcher, '--version'],
                         env=dict(os.environ, LD_DEBUG='files'), capture_output=True, text=True, check=True)
    base = BASE.search(run.stderr)
    if not base:
        sys.exit('lumetra.so was not loaded')
    start = int(base.group(1), 16)
    code, data = [], []
    for kind, address in ACCESS.findall(run.stdout + run.stderr):
        (code if kind == 'I' else data).append(int(address, 16) - start)
    return code, data


def pattern(section, origin):
    if section not in PER_OBJECT:
        return f'*({section})'
    member = MEMBER.search(origin)
    if member:
        return f'*{member.group(1)}:{member.group(2)}({section})'
    return f'*{os.path.basename(origin)}({section})'


def first_touched(sections, offsets, skipped):
    starts = [s[0] for s in sections]
    ordered, seen = [], set()
    for offset in offsets:
        i = bisect.bisect_right(starts, offset) - 1
        if i < 0 or offset >= sections[i][0] + sections[i][1] or i in seen:
            continue
        seen.add(i)
        if sections[i][2].startswith(skipped):
            continue
        line = pattern(sections[i][2], sections[i][3])
        if line not in ordered:
            ordered.append(line)
    return ordered


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    build = os.path.abspath(sys.argv[1])
    with tempfile.TemporaryDirectory() as folder:
        link_map, launcher = relink_with_map(build, folder)
        code_sections = input_sections(link_map, '.text')
        data_sections = input_sections(link_map, '.rodata')
        code, data = traced_start(launcher)
    code_order = first_touched(code_sections, code, (STARTUP,))
    data_order = first_touched(data_sections, data, ())
    print('/* Generated by tools/start_section_order.py: the static constructors, the')
    print('   code that `vaxo --version` runs and the constants it reads, in the order')
    print('   it first touches them, ahead of the rest of .text and of .rodata. */')
    print('SECTIONS {')
    print('  .text.start : {')
    print(f'    *({STARTUP} {STARTUP}.*)')
    for line in code_order:
        print(f'    {line}')
    print('  }')
    print('} INSERT BEFORE .text;')
    print('SECTIONS {')
    print('  .rodata.start : {')
    for line in data_order:
        print(f'    {line}')
    print('  }')
    print('} INSERT BEFORE .rodata;')


if __name__ == '__main__':
    main()
