#!/usr/bin/env python3
"""Checks that every compilation of the project keeps its numerics pinned.

Reads the build's compile_commands.json. Every translation unit of ours
(under src/, tests/, bench/, fuzz/ or generated into the build tree from our
schemas and tables) must be compiled with -ffp-contract=off, and none with a
flag that lets the compiler reassociate or fuse floating-point operations
(-ffast-math, -Ofast, -funsafe-math-optimizations, ...). Without the first,
GCC fuses a * b + c on 64-bit Arm and the printed and stored numbers change
in their last bit; the others change them on every target.

Usage: check_build_flags.py <build dir> <source dir>
"""

import json
import os
import shlex
import sys

FORBIDDEN = ('-ffast-math', '-Ofast', '-funsafe-math-optimizations', '-fassociative-math',
             '-freciprocal-math', '-ffinite-math-only', '-fno-signed-zeros')
OURS = ('src', 'tests', 'bench', 'fuzz')


def main():
    build, source = (os.path.abspath(p) for p in sys.argv[1:3])
    with open(os.path.join(build, 'compile_commands.json'), encoding='utf-8') as f:
        commands = json.load(f)
    generated = os.path.join(build, 'generated') + os.sep
    errors, checked = [], 0
    for entry in commands:
        path = os.path.abspath(os.path.join(entry['directory'], entry['file']))
        rel = os.path.relpath(path, source)
        if not (rel.split(os.sep)[0] in OURS or path.startswith(generated)):
            continue
        # The start-up benchmark's floor programs are the peer, built bare.
        if rel.startswith('bench' + os.sep) and rel.endswith('.c'):
            continue
        args = entry.get('arguments') or shlex.split(entry['command'])
        checked += 1
        contract = [a for a in args if a.startswith('-ffp-contract=')]
        if not contract or contract[-1] != '-ffp-contract=off':
            errors.append(f'{rel}: compiled without -ffp-contract=off')
        for flag in FORBIDDEN:
            if flag in args:
                errors.append(f'{rel}: compiled with {flag}')
    if checked == 0:
        errors.append('no translation unit of ours in compile_commands.json')
    for error in errors:
        print(error)
    print(f'{checked} translation units checked, {len(errors)} offence(s)')
    return 1 if errors else 0


if __name__ == '__main__':
    sys.exit(main())
