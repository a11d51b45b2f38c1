#!/usr/bin/env python3
"""Checks the source tree against its map, doc/layout.md.

The build writes the component graph (cmake/vaxo_layout.cmake): one line per
folder of src/ that has a CMakeLists.txt, with its target and the targets it
links. This script fails, naming every offence, when

  - the graph of components has a cycle;
  - a file under src/ includes a header of a component that its own
    component's target does not link, directly or through its dependencies;
  - doc/layout.md's table and the graph disagree: a component missing from
    either, another target, another set of direct uses, a tests folder that
    does not exist;
  - a component that the map says must never use another one does;
  - a file outside the folders that the map lets write to the console names
    the console;
  - a use or an include runs back up the floors: the map's floors table
    puts every folder on a floor, from the ground (0) up, and a component
    may use, and its files include, only components on its own floor or
    below; a component on no floor, or a row under another floor's heading
    than its folder's, fails too.

Usage: check_layout.py --graph build/component_graph.tsv --src src
                       --layout doc/layout.md [--tests tests]
"""

import argparse
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
CONSOLE = re.compile(r'(?<![\w/])util/console\.hpp|std::c(?:out|err|log)\b|\bstd(?:out|err)\b|<iostream>')
ROW = re.compile(r'^\|\s*`src/([^`]*?)/?`\s*\|(.*)\|\s*$')
TICKED = re.compile(r'`([^`]+)`')
STRING = re.compile(r'"(?:[^"\\\n]|\\.)*"')
CONSOLE_LINE = re.compile(r'^Writes to the console:(.*)$', re.M)
FLOOR_ROW = re.compile(r'^\|\s*(\d+)\s*\|([^|]*)\|')
FLOOR_HEADING = re.compile(r'^## Floor (\d+)\b')


def read_graph(path):
    targets, uses = {}, {}
    with open(path, encoding='utf-8') as f:
        for line in f:
            line = line.rstrip('\n')
            if not line:
                continue
            folder, target, deps = (line.split('\t') + [''])[:3]
            targets[folder] = target
            uses[folder] = deps.split()
    by_target = {t: f for f, t in targets.items()}
    direct = {f: sorted({by_target[d] for d in uses[f] if d in by_target and by_target[d] != f}) for f in targets}
    return targets, direct


def find_cycle(direct):
    state, stack = {}, []

    def visit(node):
        state[node] = 1
        stack.append(node)
        for nxt in direct[node]:
            if state.get(nxt) == 1:
                return stack[stack.index(nxt):] + [nxt]
            if nxt not in state:
                found = visit(nxt)
                if found:
                    return found
        stack.pop()
        state[node] = 2
        return None

    for node in sorted(direct):
        if node not in state:
            found = visit(node)
            if found:
                return found
    return None


def closure(direct):
    memo = {}

    def reach(node):
        if node not in memo:
            memo[node] = set()
            result = set(direct[node])
            for nxt in direct[node]:
                result |= reach(nxt)
            memo[node] = result
        return memo[node]

    return {node: reach(node) for node in direct}


def owner(path, components):
    """The component a path relative to src/ belongs to: its nearest folder."""
    folder = os.path.dirname(path)
    while True:
        if folder in components:
            return folder
        if not folder:
            return None
        folder = os.path.dirname(folder)


def source_files(root):
    for base, dirs, files in os.walk(root):
        dirs.sort()
        for name in sorted(files):
            if name.endswith(('.hpp', '.cpp', '.h', '.c')):
                yield os.path.relpath(os.path.join(base, name), root)


def includes_of(src, components):
    """Each file's component and the components of the headers it includes."""
    for rel in source_files(src):
        mine = owner(rel, components)
        if mine is None:
            continue
        with open(os.path.join(src, rel), encoding='utf-8') as f:
            text = f.read()
        for include in INCLUDE.findall(text):
            beside = os.path.normpath(os.path.join(os.path.dirname(rel), include))
            target = beside if os.path.exists(os.path.join(src, beside)) else include
            theirs = owner(target, components)
            if theirs is not None and theirs != mine:
                yield rel, mine, include, theirs


def check_includes(src, components, reach, errors):
    for rel in source_files(src):
        if owner(rel, components) is None:
            errors.append(f'src/{rel}: belongs to no component (no CMakeLists.txt above it)')
    for rel, mine, include, theirs in includes_of(src, components):
        if theirs not in reach[mine]:
            errors.append(f'src/{rel}: includes "{include}" of src/{theirs}/, '
                          f'which {components[mine]} does not link')


def read_layout(path):
    rows = {}
    floors = {}  # top folder -> its floor, from the floors table
    heading = None  # the floor whose heading the rows stand under
    in_floors = False
    with open(path, encoding='utf-8') as f:
        text = f.read()
    for line in text.splitlines():
        if line.startswith('## '):
            in_floors = line.strip() == '## Floors'
            m = FLOOR_HEADING.match(line)
            heading = int(m.group(1)) if m else None
            continue
        if in_floors:
            m = FLOOR_ROW.match(line)
            if m:
                for folder in TICKED.findall(m.group(2)):
                    floors[folder.removeprefix('src/').rstrip('/')] = int(m.group(1))
            continue
        m = ROW.match(line)
        if not m:
            continue
        cells = [c.strip() for c in m.group(2).split('|')]
        if len(cells) < 4:
            continue
        target, tests, uses, never = cells[:4]
        rows[m.group(1)] = {
            'target': ''.join(TICKED.findall(target)),
            'tests': TICKED.findall(tests),
            # What follows a ';' in a cell is a note, not part of the graph.
            'uses': sorted(u.rstrip('/') for u in TICKED.findall(uses.split(';', 1)[0])),
            'never': TICKED.findall(never.split(';', 1)[0]),
            'floor': heading,
        }
    console = CONSOLE_LINE.search(text)
    allowed = [a.rstrip('/') for a in TICKED.findall(console.group(1))] if console else []
    return rows, allowed, floors


def under(folder, prefix):
    return folder == prefix or folder.startswith(prefix + '/')


def named(folder, name):
    """`a/b/` names a/b and everything below it; `a/b` names a/b alone."""
    return under(folder, name.rstrip('/')) if name.endswith('/') else folder == name


def check_layout(rows, components, direct, reach, tests_root, errors):
    for folder in sorted(set(components) - set(rows)):
        errors.append(f'doc/layout.md: no line for src/{folder}/ ({components[folder]})')
    for folder in sorted(set(rows) - set(components)):
        errors.append(f'doc/layout.md: src/{folder}/ is not a component of the build')
    for folder in sorted(set(rows) & set(components)):
        row = rows[folder]
        if row['target'] != components[folder]:
            errors.append(f'doc/layout.md: src/{folder}/ is {components[folder]}, not {row["target"]}')
        for tests in row['tests']:
            if not os.path.isdir(os.path.join(tests_root, os.path.relpath(tests, 'tests'))):
                errors.append(f'doc/layout.md: src/{folder}/ names {tests}, which does not exist')
        if row['uses'] != direct[folder]:
            missing = sorted(set(direct[folder]) - set(row['uses']))
            extra = sorted(set(row['uses']) - set(direct[folder]))
            errors.append(f'doc/layout.md: src/{folder}/ uses {", ".join(direct[folder]) or "nothing"}'
                          f' (the map misses: {", ".join(missing) or "-"}; names beyond the build: '
                          f'{", ".join(extra) or "-"})')
        for prefix in row['never']:
            for user in sorted(components):
                if named(user, prefix) and folder in reach[user]:
                    errors.append(f'src/{user}/ uses src/{folder}/, which the map says it must never use')


def floor_of(folder, floors):
    """The floor of the nearest folder above (or of) folder in the floors table."""
    while True:
        if folder in floors:
            return floors[folder]
        if not folder:
            return None
        folder = os.path.dirname(folder)


def check_floors(src, components, direct, rows, floors, errors):
    if not floors:
        errors.append('doc/layout.md: no floors table (## Floors): the floors cannot be checked')
        return
    floor = {c: floor_of(c, floors) for c in components}
    for folder in sorted(components):
        if floor[folder] is None:
            errors.append(f'doc/layout.md: src/{folder}/ stands on no floor of the floors table')
        elif folder in rows and rows[folder]['floor'] != floor[folder]:
            errors.append(f'doc/layout.md: the row of src/{folder}/ stands under floor {rows[folder]["floor"]}, '
                          f'its folder on floor {floor[folder]}')
    for folder in sorted(components):
        for used in direct[folder]:
            if floor[folder] is not None and floor[used] is not None and floor[used] > floor[folder]:
                errors.append(f'src/{folder}/ (floor {floor[folder]}) uses src/{used}/ (floor {floor[used]}): '
                              'a use that runs back up')
    for rel, mine, include, theirs in includes_of(src, components):
        if floor[mine] is not None and floor[theirs] is not None and floor[theirs] > floor[mine]:
            errors.append(f'src/{rel}: includes "{include}" of src/{theirs}/ (floor {floor[theirs]}) from floor '
                          f'{floor[mine]}: an include that runs back up')


def check_console(src, components, allowed, errors):
    for rel in source_files(src):
        if any(under(rel, a) or under(os.path.dirname(rel), a) for a in allowed):
            continue
        with open(os.path.join(src, rel), encoding='utf-8') as f:
            for number, line in enumerate(f, 1):
                code = line.split('//', 1)[0]
                # A name in a string ("/dev/stdout") writes nothing; an include does.
                if not code.lstrip().startswith('#include'):
                    code = STRING.sub('""', code)
                if CONSOLE.search(code):
                    errors.append(f'src/{rel}:{number}: writes to the console; report through util/report.hpp')


def main():
    parser = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    parser.add_argument('--graph', required=True)
    parser.add_argument('--src', required=True)
    parser.add_argument('--layout', required=True)
    parser.add_argument('--tests')
    args = parser.parse_args()

    components, direct = read_graph(args.graph)
    errors = []
    cycle = find_cycle(direct)
    if cycle:
        errors.append('the components form a cycle: ' + ' -> '.join(cycle))
        reach = {f: set() for f in components}
    else:
        reach = closure(direct)
    check_includes(args.src, components, reach, errors)
    rows, allowed, floors = read_layout(args.layout)
    tests_root = args.tests or os.path.join(os.path.dirname(os.path.abspath(args.src)), 'tests')
    check_layout(rows, components, direct, reach, tests_root, errors)
    check_console(args.src, components, allowed, errors)
    check_floors(args.src, components, direct, rows, floors, errors)
    for error in errors:
        print(error)
    if errors:
        print(f'{len(errors)} offence(s) against doc/layout.md')
        return 1
    print(f'{len(components)} components on {len(set(floors.values()))} floors, no cycle, nothing runs back up, '
          'includes and map agree')
    return 0


if __name__ == '__main__':
    sys.exit(main())
