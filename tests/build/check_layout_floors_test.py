#!/usr/bin/env python3
"""The check of the map against floors, on small made-up trees.

For every pair of floors (a, b) of a tree of one component per floor, a file
of the component on floor a includes a header of the one on floor b, and
the graph links them: the check must fail, naming the include and the use
as running back up, exactly when b > a. A row under another floor's heading,
and a component on no floor, fail too. The expectations follow from how the
trees are made.

Usage: check_layout_floors_test.py tools/check_layout.py
"""

import os
import subprocess
import sys
import tempfile

FLOORS = 4


def make_tree(root, uses, misplaced=None, unfloored=False):
    """Components c0..c3 on floors 0..3; uses: (user, used) pairs, each an
    include and a link."""
    src = os.path.join(root, 'src')
    tests = os.path.join(root, 'tests')
    names = [f'c{n}' for n in range(FLOORS)] + (['loose'] if unfloored else [])
    for name in names:
        os.makedirs(os.path.join(src, name))
        os.makedirs(os.path.join(tests, name))
        with open(os.path.join(src, name, 'CMakeLists.txt'), 'w') as f:
            f.write('\n')
        includes = ''.join(f'#include "{used}/{used}.hpp"\n' for user, used in uses if user == name)
        with open(os.path.join(src, name, f'{name}.hpp'), 'w') as f:
            f.write('#pragma once\n' + includes)
    with open(os.path.join(root, 'graph.tsv'), 'w') as f:
        for name in names:
            deps = ' '.join(f'vaxo_{used}' for user, used in uses if user == name)
            f.write(f'{name}\tvaxo_{name}\t{deps}\n')
    lines = ['# Map', '', 'Writes to the console: `c0/`', '', '## Floors', '',
             '| floor | folders | what |', '|---|---|---|']
    lines += [f'| {n} | `src/c{n}/` | floor {n} |' for n in range(FLOORS)]
    lines.append('')
    rows = {n: [] for n in range(FLOORS)}
    for name in names:
        floor = int(name[1:]) if name != 'loose' else 0
        if name == misplaced:
            floor = (floor + 1) % FLOORS
        deps = ' '.join(f'`{used}`' for user, used in sorted(uses) if user == name) or 'nothing'
        rows[floor].append(f'| `src/{name}/` | `vaxo_{name}` | `tests/{name}/` | {deps} | — |')
    for n in range(FLOORS):
        lines += [f'## Floor {n}: floor {n}', '', '| folder | target | tests | uses | never used by |',
                  '|---|---|---|---|---|'] + rows[n] + ['']
    with open(os.path.join(root, 'layout.md'), 'w') as f:
        f.write('\n'.join(lines))


def check(script, root):
    done = subprocess.run([sys.executable, script, '--graph', os.path.join(root, 'graph.tsv'),
                           '--src', os.path.join(root, 'src'), '--layout', os.path.join(root, 'layout.md'),
                           '--tests', os.path.join(root, 'tests')], capture_output=True, text=True)
    return done.returncode, done.stdout + done.stderr


def main():
    script = sys.argv[1]
    failures = []
    for a in range(FLOORS):
        for b in range(FLOORS):
            if a == b:
                continue
            with tempfile.TemporaryDirectory() as root:
                make_tree(root, [(f'c{a}', f'c{b}')])
                code, out = check(script, root)
            up = b > a
            include = f'src/c{a}/c{a}.hpp: includes "c{b}/c{b}.hpp" of src/c{b}/ (floor {b}) from floor {a}'
            use = f'src/c{a}/ (floor {a}) uses src/c{b}/ (floor {b}): a use that runs back up'
            if (code != 0) != up or (include in out) != up or (use in out) != up:
                failures.append(f'floor {a} using floor {b}: exit {code}\n{out}')
    with tempfile.TemporaryDirectory() as root:
        make_tree(root, [('c2', 'c1')], misplaced='c2')
        code, out = check(script, root)
        if code == 0 or 'the row of src/c2/ stands under floor 3, its folder on floor 2' not in out:
            failures.append(f'a row under another floor: exit {code}\n{out}')
    with tempfile.TemporaryDirectory() as root:
        make_tree(root, [], unfloored=True)
        code, out = check(script, root)
        if code == 0 or 'src/loose/ stands on no floor' not in out:
            failures.append(f'a folder on no floor: exit {code}\n{out}')
    for failure in failures:
        print(failure)
    print(f'{len(failures)} failure(s)')
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
