#!/usr/bin/env python3
"""Holds the Debian package lists to what the build uses, so that a fresh machine gets all of it.

    check_packages.py --list FILE [--list FILE ...] [--build DIR ...] [--build-if-configured DIR ...]
                      [--program NAME ...] [--clang-file NAME ...] [--skip-unless-installed]

A machine on which `tools/setup.sh` installed the lists has every file the build and the tests use,
but so has a machine on which someone installed more by hand: this check asks dpkg which package
holds each file the configure found and fails when that package is neither in the lists nor pulled in
by one that is. What it looks at, for each configured build tree (`--build`):

- the files and folders of the CMake cache (FILEPATH and PATH entries: libraries, headers' folders,
  programs, packages' CMake folders); a library only when the build links it (build.ninja names it),
  since an optional one that happens to be found costs nothing on a machine without it, and none of
  the archivers and binary tools CMake takes among alternatives (llvm-ar or ar);
- the pkg-config modules the configure found: each module's .pc file;
- the headers the build included (the ninja deps log), once the tree is built;

and the programs named with `--program` (those the tests and developer targets run by name), looked up
in the folders where Debian's packages put programs (/usr/bin, /bin, ...), whatever the PATH holds,
and the files of clang's toolchain named with `--clang-file` (the fuzzers' runtime). A tree named with
`--build-if-configured` is checked when it has been configured (the developer trees).

A package is pulled in by a listed one through its Depends and Pre-Depends, as `apt-get install
--no-install-recommends` (tools/setup.sh) installs them; the essential and required packages are on
every Debian system. A folder is shared by many packages: it passes when any of its owners does.
Lists must not name a package twice.

Prints one line per problem and exits with 1 when there is any; with `--skip-unless-installed` exits
with 77 (skipped) when a listed package is not installed (the developer list before `make setup-dev`).
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
from collections import defaultdict

SKIPPED = 77

# Arguments of pkg_check_modules that are not module names.
PKG_CONFIG_KEYWORDS = {'REQUIRED', 'QUIET', 'IMPORTED_TARGET', 'GLOBAL', 'NO_CMAKE_PATH',
                       'NO_CMAKE_ENVIRONMENT_PATH'}
CACHE_ENTRY = re.compile(r'^([^#/][^:=]*):([A-Z]+)=(.*)$')
LIBRARY = re.compile(r'\.(so(\.[0-9.]+)?|a)$')
# Where Debian's packages put programs; the PATH may hold others of the same name first.
SYSTEM_PROGRAMS = '/usr/sbin:/usr/bin:/sbin:/bin'
# Where the configure records where it would install, not something it found.
NOT_FOUND_ENTRIES = {'CMAKE_INSTALL_PREFIX'}
# The archivers and binary tools CMake takes among alternatives, whichever is installed (llvm-ar when
# LLVM is there beside clang, else binutils' ar, which the compilers pull in): none is needed as found.
CMAKE_BINARY_TOOLS = re.compile(r'^CMAKE_((AR|RANLIB|STRIP|LINKER|NM|OBJDUMP|OBJCOPY|READELF|DLLTOOL|'
                                r'ADDR2LINE|TAPI)|\w+_COMPILER_(AR|RANLIB))$')


def read_list(path):
    """The package names of a list, in order, as (name, line number) pairs."""
    entries = []
    with open(path) as f:
        for number, line in enumerate(f, 1):
            name = line.split('#', 1)[0].strip()
            if name:
                entries.append((name, number))
    return entries


def duplicates(lists):
    """Lines naming a package that an earlier line of the same or an earlier list named."""
    seen = {}
    problems = []
    for path, entries in lists:
        for name, number in entries:
            if name in seen:
                first_path, first_number = seen[name]
                where = ('line %d' % first_number if first_path == path
                         else '%s:%d' % (first_path, first_number))
                problems.append('%s:%d: %s is listed twice (first at %s)' % (path, number, name, where))
            else:
                seen[name] = (path, number)
    return problems


def package_name(text):
    """'libc6:amd64 (>= 2.34)' -> 'libc6'."""
    return text.strip().split(' ', 1)[0].split('(', 1)[0].split(':', 1)[0]


def parse_relation(field):
    """A Depends field as a list of alternative groups, each a list of package names."""
    groups = []
    for group in field.split(','):
        names = [package_name(alternative) for alternative in group.split('|')]
        names = [name for name in names if name]
        if names:
            groups.append(names)
    return groups


class Database:
    """The installed packages: which are installed, what they depend on, what they provide."""

    FORMAT = ('${Package}\\t${db:Status-Abbrev}\\t${Essential}\\t${Priority}\\t${Provides}\\t'
              '${Pre-Depends}\\t${Depends}\\n')

    def __init__(self, text):
        self.installed = set()
        self.base = set()
        self.depends = {}
        self.providers = defaultdict(set)
        for line in text.splitlines():
            fields = line.split('\t')
            if len(fields) != 7 or not fields[1].startswith('ii'):
                continue
            name, _, essential, priority, provides, pre_depends, depends = fields
            self.installed.add(name)
            if essential == 'yes' or priority == 'required':
                self.base.add(name)
            self.depends[name] = parse_relation(pre_depends) + parse_relation(depends)
            for provided in parse_relation(provides):
                self.providers[provided[0]].add(name)

    @classmethod
    def query(cls):
        return cls(subprocess.run(['dpkg-query', '-W', '-f=' + cls.FORMAT], check=True, text=True,
                                  stdout=subprocess.PIPE).stdout)

    def satisfiers(self, group):
        """The installed packages that satisfy one alternative group: the first alternative that is
        installed or provided, as apt would take it."""
        for name in group:
            found = ({name} if name in self.installed else set()) | self.providers.get(name, set())
            if found:
                return found
        return set()

    def closure(self, names):
        """The packages and everything their Depends and Pre-Depends pull in, with the base system."""
        seen = set()
        stack = list(names) + sorted(self.base)
        while stack:
            name = stack.pop()
            if name in seen:
                continue
            seen.add(name)
            for group in self.depends.get(name, []):
                stack.extend(self.satisfiers(group) - seen)
        return seen


def read_cache(path):
    """The CMake cache as {name: (type, value)}."""
    entries = {}
    with open(path) as f:
        for line in f:
            match = CACHE_ENTRY.match(line.rstrip('\n'))
            if match:
                entries[match.group(1)] = (match.group(2), match.group(3))
    return entries


def pkg_config_modules(cache):
    """The module names of every pkg_check_modules call that found its modules."""
    modules = []
    for name, (_, value) in sorted(cache.items()):
        if not name.startswith('__pkg_config_arguments_'):
            continue
        prefix = name[len('__pkg_config_arguments_'):]
        if cache.get(prefix + '_FOUND', ('', ''))[1] not in ('1', 'TRUE', 'ON'):
            continue
        for argument in value.split(';'):
            if argument and argument not in PKG_CONFIG_KEYWORDS:
                modules.append(re.split(r'[<>=!]', argument, 1)[0].strip())
    return modules


def inside(path, folders):
    path = os.path.realpath(path)
    return any(path == folder or path.startswith(folder + os.sep) for folder in folders)


def build_files(tree):
    """(what, path) pairs of everything the configured tree found and uses outside our own folders."""
    cache = read_cache(os.path.join(tree, 'CMakeCache.txt'))
    ours = [os.path.realpath(tree)]
    source = cache.get('CMAKE_HOME_DIRECTORY', ('', ''))[1]
    if source:
        ours.append(os.path.realpath(source))
    ninja_file = os.path.join(tree, 'build.ninja')
    linked = None
    if os.path.isfile(ninja_file):
        with open(ninja_file, errors='replace') as f:
            linked = f.read()
    files = []
    for name, (kind, value) in sorted(cache.items()):
        if kind not in ('FILEPATH', 'PATH') or name in NOT_FOUND_ENTRIES or CMAKE_BINARY_TOOLS.match(name):
            continue
        if not os.path.isabs(value):
            continue
        if not os.path.exists(value) or inside(value, ours):
            continue
        if LIBRARY.search(value) and linked is not None and value not in linked:
            continue
        files.append((name, value))
    pkg_config = cache.get('PKG_CONFIG_EXECUTABLE', ('', 'pkg-config'))[1]
    for module in pkg_config_modules(cache):
        result = subprocess.run([pkg_config, '--path', module], text=True, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE)
        path = result.stdout.strip()
        if result.returncode != 0 or not path:
            files.append(('pkg-config module ' + module, '(no .pc file: %s)' % result.stderr.strip()))
        elif not inside(path, ours):
            files.append(('pkg-config module ' + module, path))
    ninja = cache.get('CMAKE_MAKE_PROGRAM', ('', ''))[1]
    if ninja and os.path.isfile(os.path.join(tree, '.ninja_deps')):
        result = subprocess.run([ninja, '-C', tree, '-t', 'deps'], text=True, stdout=subprocess.PIPE,
                                stderr=subprocess.DEVNULL)
        headers = set()
        for line in result.stdout.splitlines():
            if line.startswith(' ') and os.path.isabs(line.strip()):
                headers.add(os.path.normpath(line.strip()))
        files.extend(('included', header) for header in sorted(headers) if not inside(header, ours))
    return files


def path_variants(path):
    """The names dpkg may know a file by: as given, across the merged /usr, and resolved."""
    variants = []
    for candidate in (os.path.normpath(path), os.path.realpath(path)):
        variants.append(candidate)
        variants.append(candidate[4:] if candidate.startswith('/usr/') else '/usr' + candidate)
    return list(dict.fromkeys(variants))


def owners_of(paths):
    """{path: set of packages} for every path dpkg knows, from one dpkg -S call."""
    owners = defaultdict(set)
    if not paths:
        return owners
    result = subprocess.run(['dpkg', '-S'] + sorted(set(paths)), text=True, stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL)
    for line in result.stdout.splitlines():
        if line.startswith('diversion by '):
            continue
        packages, sep, path = line.partition(': ')
        if sep:
            owners[path].update(package_name(p) for p in packages.split(','))
    return owners


def clang_file(name):
    """Where clang finds one of its toolchain's files; a reason instead when it finds none."""
    clang = shutil.which('clang', path=SYSTEM_PROGRAMS)
    if not clang:
        return '(no clang in %s)' % SYSTEM_PROGRAMS
    path = subprocess.run([clang, '-print-file-name=' + name], text=True,
                          stdout=subprocess.PIPE).stdout.strip()
    # clang answers with the bare name when it has no such file.
    return path if os.path.isabs(path) and os.path.exists(path) else '(clang has no %s)' % name


def check(lists, files, database, list_names, owners_of=owners_of):
    """Problems with the files: those that no listed package, nor one it pulls in, holds. The
    headers of one package make one line."""
    listed = [name for _, entries in lists for name, _ in entries]
    problems = ['%s is listed but not installed (tools/setup.sh installs it)' % name
                for name in listed if name not in database.installed]
    covered = database.closure([name for name in listed if name in database.installed])
    variants = {path: path_variants(path) for _, path in files if os.path.isabs(path)}
    known = owners_of([v for vs in variants.values() for v in vs])
    headers = defaultdict(list)
    for what, path in files:
        if not os.path.isabs(path):
            problems.append('%s: %s' % (what, path))
            continue
        owners = next((known[v] for v in variants[path] if v in known), set())
        if not owners:
            problems.append('%s: %s is in no installed Debian package' % (what, path))
        elif not owners & covered:
            if what == 'included':
                headers[tuple(sorted(owners))].append(path)
            else:
                problems.append('%s: %s comes from %s, which neither %s nor a package they pull in holds' %
                                (what, path, ', '.join(sorted(owners)), list_names))
    for owners, paths in sorted(headers.items()):
        more = ' and %d more headers come' % (len(paths) - 1) if len(paths) > 1 else ' comes'
        problems.append('included: %s%s from %s, which neither %s nor a package they pull in holds' %
                        (paths[0], more, ', '.join(owners), list_names))
    return problems


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split('\n\n')[0])
    parser.add_argument('--list', action='append', required=True, help='a package list')
    parser.add_argument('--build', action='append', default=[], help='a configured build tree')
    parser.add_argument('--build-if-configured', action='append', default=[],
                        help='a build tree, checked when it is configured')
    parser.add_argument('--program', action='append', default=[], help='a program run by name')
    parser.add_argument('--clang-file', action='append', default=[],
                        help="a file of clang's toolchain (clang -print-file-name), such as a runtime")
    parser.add_argument('--skip-unless-installed', action='store_true')
    args = parser.parse_args(argv)

    lists = [(path, read_list(path)) for path in args.list]
    database = Database.query()
    if args.skip_unless_installed:
        missing = [name for _, entries in lists for name, _ in entries if name not in database.installed]
        if missing:
            print('check_packages: skipped, not installed: %s' % ' '.join(missing))
            return SKIPPED
    files = []
    for tree in args.build:
        if not os.path.isfile(os.path.join(tree, 'CMakeCache.txt')):
            print('check_packages: %s is not a configured build tree' % tree, file=sys.stderr)
            return 2
        files.extend(build_files(tree))
    for tree in args.build_if_configured:
        if os.path.isfile(os.path.join(tree, 'CMakeCache.txt')):
            files.extend(build_files(tree))
    for name in args.clang_file:
        files.append(('clang file ' + name, clang_file(name)))
    for program in args.program:
        path = shutil.which(program, path=SYSTEM_PROGRAMS)
        files.append(('program ' + program, path if path else '(not in %s)' % SYSTEM_PROGRAMS))

    list_names = ' or '.join(os.path.basename(path) for path in args.list)
    problems = duplicates(lists) + check(lists, files, database, list_names)
    for problem in problems:
        print(problem)
    if problems:
        return 1
    packages = len({name for _, entries in lists for name, _ in entries})
    print('check_packages: %d files, each from %s (%d packages) or what they pull in' %
          (len(files), list_names, packages))
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
