#!/usr/bin/env python3
"""Holds every include of the project's code to the layering of its CMake targets.

    check_layers.py [--cycles] <build>/layers.json

CMake writes the map (cmake/KrProject.cmake, kr_write_layer_map): the include roots (the repository
root, then the build's folder of generated headers), and each target of ours with its kind ("library"
or "program"), its sources, the header-only headers it names, and the libraries of ours it links. A
file may include headers of its own target and of the libraries its target links, directly or through
their links. Headers of programs (test fixtures) may be included by programs only. Libraries that link
one another in a circle are a cycle, whatever their includes; `--cycles` checks only that, and CMake
runs it before it generates the build, which it could not do over such a cycle.

An include is resolved as the compiler resolves it: a quoted name in the including file's folder
first, then (quoted or in angle brackets) in each include root. One that resolves to no file of the
tree (a system or a generated header) is not checked; one that does must be written from the
repository root, in quotes or brackets.

A header belongs to the target of the source beside it (Foo.h to the target compiling Foo.cpp), else
to the target that names it under HEADERS, else to the one library whose sources share its folder. A
header-only header in a folder of programs (a test fixture) belongs to the programs that include it.

A library's `detail` namespace is its own: outside the library's folder and the folder of its tests
(PRIVATE_NAMESPACES), no file of a target may name it, neither qualified (`krlb::detail::`, in a
using-directive or a namespace alias) nor as `detail` inside a `namespace krlb` block, and none may
bring it into reach with `using namespace krlb`. Comments and string literals do not count.

Prints one line per problem and exits with 1 when there is any.
"""

import functools
import json
import os
import re
import sys
from collections import defaultdict

INCLUDE = re.compile(r'^[ \t]*#[ \t]*include[ \t]*(?:"([^"]+)"|<([^>]+)>)')
# Namespace -> the folders whose files may name its `detail` namespace.
PRIVATE_NAMESPACES = {'krlb': ('krlb/', 'tests/krlb/')}
HEADER_SUFFIXES = ('.h', '.hpp')
SOURCE_SUFFIXES = ('.cpp', '.cc', '.c')
USAGE = 'usage: check_layers.py [--cycles] <build>/layers.json'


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


def cycles(targets):
    """One line for each group of targets that link one another in a circle, naming a circle of it.

    Each group is a strongly connected component of the link graph (Tarjan's algorithm, iterative so
    that a long chain of links cannot exhaust the interpreter's stack)."""
    index = {}
    low = {}
    on_stack = set()
    stack = []
    components = []
    counter = 0
    for start in sorted(targets):
        if start in index:
            continue
        work = [(start, iter(sorted(set(targets[start]['layers']))))]
        index[start] = low[start] = counter
        counter += 1
        stack.append(start)
        on_stack.add(start)
        while work:
            node, children = work[-1]
            advanced = False
            for child in children:
                if child not in targets:
                    continue
                if child not in index:
                    index[child] = low[child] = counter
                    counter += 1
                    stack.append(child)
                    on_stack.add(child)
                    work.append((child, iter(sorted(set(targets[child]['layers'])))))
                    advanced = True
                    break
                if child in on_stack:
                    low[node] = min(low[node], index[child])
            if advanced:
                continue
            work.pop()
            if work:
                parent = work[-1][0]
                low[parent] = min(low[parent], low[node])
            if low[node] == index[node]:
                component = set()
                while True:
                    member = stack.pop()
                    on_stack.discard(member)
                    component.add(member)
                    if member == node:
                        break
                if len(component) > 1 or node in targets[node]['layers']:
                    components.append(component)
    problems = []
    for component in sorted(components, key=min):
        path = circle(targets, component)
        problems.append(f'layering cycle: {" -> ".join(path)} '
                        f'(libraries in the cycle: {", ".join(sorted(component))})')
    return problems


def circle(targets, component):
    """A shortest circle through the first member of `component`, as the list of its targets, the first
    repeated at the end."""
    first = min(component)
    previous = {first: None}
    queue = [first]
    while queue:
        node = queue.pop(0)
        for child in sorted(set(targets[node]['layers'])):
            if child == first:
                path = [node]
                while previous[path[-1]] is not None:
                    path.append(previous[path[-1]])
                return list(reversed(path)) + [first]
            if child in component and child not in previous:
                previous[child] = node
                queue.append(child)
    return [first, first]


def assign_owners(root, targets, include_roots):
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
            for _, included, _ in includes(root, include_roots, path):
                if included in fixtures and not programs <= owners[included]:
                    owners[included] |= programs
                    changed = True
    return owners, problems


def resolve(root, include_roots, path, name, quoted):
    """The file the compiler opens for `#include "name"` (quoted) or `<name>` in `path`, relative to the
    root, or None for one outside the tree or in a folder of generated headers."""
    folders = ([os.path.dirname(os.path.join(root, path))] if quoted else []) + list(include_roots)
    for folder in folders:
        candidate = os.path.normpath(os.path.join(folder, name))
        if not os.path.isfile(candidate):
            continue
        for generated in include_roots[1:]:
            if os.path.commonpath([candidate, generated]) == generated:
                return None
        if os.path.commonpath([candidate, root]) != root:
            return None
        return os.path.relpath(candidate, root)
    return None


@functools.cache
def includes(root, include_roots, path):
    """(line number, path, name as written) of each include of `path` that opens a file of the tree."""
    full = os.path.join(root, path)
    if not os.path.isfile(full):
        return []
    with open(full, encoding='utf-8', errors='replace') as f:
        text = f.read()
    found = []
    for number, line in enumerate(text.splitlines(), 1):
        match = INCLUDE.match(line)
        if match:
            quoted = match.group(1) is not None
            name = match.group(1) if quoted else match.group(2)
            included = resolve(root, include_roots, path, name, quoted)
            if included is not None:
                found.append((number, included, name))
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


def check(root, targets, include_roots=None):
    """Every problem of the tree under `root`, one line each. The include roots are the root itself and
    the folders of generated headers, in the compiler's order."""
    root = os.path.realpath(root)
    include_roots = tuple([root] + [os.path.realpath(r) for r in (include_roots or []) if
                                    os.path.realpath(r) != root])
    includes.cache_clear()
    problems = cycles(targets)
    owner_map, owner_problems = assign_owners(root, targets, include_roots)
    problems += owner_problems
    reach = {name: closure(targets, name) for name in targets}
    for path in sorted(owner_map):
        problems.extend(private_namespace_problems(root, path))
        for number, included, written in includes(root, include_roots, path):
            if written != included:
                problems.append(f'{path}:{number}: includes {included} as "{written}"; write it from the '
                                f'repository root ("{included}")')
            if included.endswith(SOURCE_SUFFIXES):
                problems.append(f'{path}:{number}: includes the source file {included}')
                continue
            included_owners = owner_map.get(included)
            if not included_owners:
                problems.append(f'{path}:{number}: includes {included}, which belongs to no target')
                continue
            for includer in sorted(owner_map[path]):
                if included_owners & reach[includer]:
                    continue
                if targets[includer]['kind'] == 'program' and all(
                        targets[o]['kind'] == 'program' for o in included_owners):
                    continue
                problems.append(f'{path}:{number}: includes {included} of '
                                f'{", ".join(sorted(included_owners))}, which {includer} does not link')
    return problems


def main(argv):
    arguments = argv[1:]
    only_cycles = arguments[:1] == ['--cycles']
    if only_cycles:
        arguments = arguments[1:]
    if len(arguments) != 1:
        print(USAGE, file=sys.stderr)
        return 2
    with open(arguments[0], encoding='utf-8') as f:
        layer_map = json.load(f)
    targets = layer_map['targets']
    if only_cycles:
        problems = cycles(targets)
    else:
        problems = check(layer_map['root'], targets, layer_map.get('include_roots'))
    for problem in problems:
        print(problem)
    if problems:
        what = 'cycle(s) among the libraries' if only_cycles else 'problem(s) break the layering'
        print(f'check_layers: {len(problems)} {what}', file=sys.stderr)
        return 1
    if not only_cycles:
        print(f'check_layers: {len(targets)} targets, every include within its layers')
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
