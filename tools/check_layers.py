#!/usr/bin/env python3
"""Holds every include of the project's code to the layering of its CMake targets.

    check_layers.py <build>/layers.json

CMake writes the map (cmake/KrProject.cmake, kr_write_layer_map): each target of ours with its kind
("library" or "program"), its sources, the header-only headers it names, and the libraries of ours it
links. A file may include headers of its own target and of the libraries its target links, directly
or through their links. Headers of programs (test fixtures) may be included by programs only.

A header belongs to the target of the source beside it (Foo.h to the target compiling Foo.cpp), else
to the target that names it under HEADERS, else to the one library whose sources share its folder. A
header-only header in a folder of programs (a test fixture) belongs to the programs that include it.
Includes are written from the repository root; one that names no file of the tree (a system or a
generated header) is not checked.

A library's `detail` namespace is its own: outside the library's folder and the folder of its tests
(PRIVATE_NAMESPACES), no file of a target may name it, neither qualified (`krlb::detail::`, in a
using-directive or a namespace alias) nor as `detail` inside a `namespace krlb` block, and none may
bring it into reach with `using namespace krlb`. Comments and string literals do not count.

Prints one line per offending include or use and exits with 1 when there is any.
"""

import functools
import json
import os
import re
import sys
from collections import defaultdict

INCLUDE = re.compile(r'^[ \t]*#[ \t]*include[ \t]*"([^"]+)"', re.M)
# Namespace -> the folders whose files may name its `detail` namespace.
PRIVATE_NAMESPACES = {'krlb': ('krlb/', 'tests/krlb/')}
HEADER_SUFFIXES = ('.h', '.hpp')
SOURCE_SUFFIXES = ('.cpp', '.cc', '.c')


def closure(targets, name):
    """The target itself and every library it links, directly or through their links."""
    seen = set()
    stack = [name]
    while stack:
        current = stack.pop()
        if current in seen or current not in targets:
            continue
        seen.add(current)
        stack.extend(targets[current]['layers'])
    return seen


def assign_owners(root, targets):
    """Maps each file of the tree that belongs to a target to the set of its targets.

    Returns (owners, problems)."""
    owners = defaultdict(set)
    fixtures = set()
    problems = []
    folder_libraries = defaultdict(set)
    for name, target in targets.items():
        for source in target['sources']:
            owners[source].add(name)
            if target['kind'] == 'library':
                folder_libraries[os.path.dirname(source)].add(name)
            stem = os.path.splitext(source)[0]
            for suffix in HEADER_SUFFIXES:
                if os.path.isfile(os.path.join(root, stem + suffix)):
                    owners[stem + suffix].add(name)
        for header in target['headers']:
            owners[header].add(name)
    # Header-only headers in the folders that hold sources of ours.
    folders = {os.path.dirname(f) for t in targets.values() for f in t['sources']}
    for folder in sorted(folders):
        path = os.path.join(root, folder)
        if not os.path.isdir(path):
            continue
        for entry in sorted(os.listdir(path)):
            relative = os.path.join(folder, entry) if folder else entry
            if not entry.endswith(HEADER_SUFFIXES) or owners.get(relative):
                continue
            candidates = folder_libraries.get(folder, set())
            if len(candidates) == 1:
                owners[relative] = set(candidates)
            elif len(candidates) > 1:
                problems.append(f'{relative}: header-only header in a folder of several libraries '
                                f'({", ".join(sorted(candidates))}); name it under HEADERS of its library')
            else:
                fixtures.add(relative)
    # A fixture header belongs to the programs that include it, directly or through other fixtures.
    changed = True
    while changed:
        changed = False
        for path in list(owners):
            programs = {o for o in owners[path] if targets[o]['kind'] == 'program'}
            for _, included in includes(root, path):
                if included in fixtures and not programs <= owners[included]:
                    owners[included] |= programs
                    changed = True
    return owners, problems


@functools.cache
def includes(root, path):
    """(line number, path) of each include of `path` that names a file of the tree."""
    full = os.path.join(root, path)
    if not os.path.isfile(full):
        return []
    with open(full, encoding='utf-8', errors='replace') as f:
        text = f.read()
    found = []
    for number, line in enumerate(text.splitlines(), 1):
        match = INCLUDE.match(line)
        if match:
            included = os.path.normpath(match.group(1))
            if os.path.isfile(os.path.join(root, included)):
                found.append((number, included))
    return found


def code_only(text):
    """`text` with comments and string and character literals blanked out, lines kept in place."""
    out = []
    i, n = 0, len(text)
    raw = re.compile(r'R"([^()\\ \t\n]{0,16})\(')
    while i < n:
        c = text[i]
        if text.startswith('//', i):
            end = text.find('\n', i)
            end = n if end < 0 else end
        elif text.startswith('/*', i):
            end = text.find('*/', i + 2)
            end = n if end < 0 else end + 2
        elif c == 'R' and raw.match(text, i) and re.search(r'(^|[^\w])(L|u8|u|U)?$', text[max(0, i - 3):i]):
            match = raw.match(text, i)
            close = ')' + match.group(1) + '"'
            end = text.find(close, match.end())
            end = n if end < 0 else end + len(close)
        elif c in '"\'' and not (c == "'" and i > 0 and text[i - 1].isalnum()):
            end = i + 1
            while end < n and text[end] != c and text[end] != '\n':
                end += 2 if text[end] == '\\' else 1
            end = min(end + 1, n)
        else:
            out.append(c)
            i += 1
            continue
        out.append(re.sub(r'[^\n]', ' ', text[i:end]))
        i = end
    return ''.join(out)


def private_namespace_problems(root, path):
    """Where `path` names the detail namespace of a library it does not belong to."""
    full = os.path.join(root, path)
    if not os.path.isfile(full):
        return []
    with open(full, encoding='utf-8', errors='replace') as f:
        code = code_only(f.read())
    problems = []
    for namespace, folders in PRIVATE_NAMESPACES.items():
        if path.startswith(folders):
            continue
        found = []
        for match in re.finditer(r'\b' + namespace + r'\s*::\s*detail\b', code):
            found.append((match.start(), f'names {namespace}::detail'))
        for match in re.finditer(r'\busing\s+namespace\s+(::\s*)?' + namespace + r'\s*;', code):
            found.append((match.start(), f'brings {namespace}::detail into reach with using namespace {namespace}'))
        # `detail` inside a block of the namespace reopened here.
        for match in re.finditer(r'\bnamespace\s+' + namespace + r'\s*\{', code):
            depth = 0
            for position in range(match.end() - 1, len(code)):
                if code[position] == '{':
                    depth += 1
                elif code[position] == '}':
                    depth -= 1
                    if depth == 0:
                        break
            block = code[match.end():position]
            for inner in re.finditer(r'\bdetail\b', block):
                found.append((match.end() + inner.start(), f'names {namespace}::detail'))
        for offset, what in sorted(found):
            line = code.count('\n', 0, offset) + 1
            problems.append(f'{path}:{line}: {what}, which only {" and ".join(folders)} may use')
    return problems


def check(root, targets):
    includes.cache_clear()
    owners, problems = assign_owners(root, targets)
    reach = {name: closure(targets, name) for name in targets}
    for path in sorted(owners):
        problems.extend(private_namespace_problems(root, path))
        for number, included in includes(root, path):
            if included.endswith(SOURCE_SUFFIXES):
                problems.append(f'{path}:{number}: includes the source file {included}')
                continue
            included_owners = owners.get(included)
            if not included_owners:
                problems.append(f'{path}:{number}: includes {included}, which belongs to no target')
                continue
            for includer in sorted(owners[path]):
                if included_owners & reach[includer]:
                    continue
                if targets[includer]['kind'] == 'program' and all(
                        targets[o]['kind'] == 'program' for o in included_owners):
                    continue
                problems.append(f'{path}:{number}: includes {included} of '
                                f'{", ".join(sorted(included_owners))}, which {includer} does not link')
    return problems


def main(argv):
    if len(argv) != 2:
        print(__doc__.strip().splitlines()[2].strip(), file=sys.stderr)
        return 2
    with open(argv[1], encoding='utf-8') as f:
        layer_map = json.load(f)
    problems = check(layer_map['root'], layer_map['targets'])
    for problem in problems:
        print(problem)
    if problems:
        print(f'check_layers: {len(problems)} include(s) or use(s) break the layering', file=sys.stderr)
        return 1
    print(f'check_layers: {len(layer_map["targets"])} targets, every include within its layers')
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
