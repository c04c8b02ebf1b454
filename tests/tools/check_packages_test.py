"""The package-list check: on this build with doctored copies of the list (each must fail, naming the
file and the package), and its parts against fixtures (the dependency closure, what a build tree
yields, the verdict on owners)."""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

import check_packages

SCRIPT = os.path.join(os.path.dirname(check_packages.__file__), 'check_packages.py')


def without(lines, package):
    return [line for line in lines if line.strip() != package]


@unittest.skipUnless(os.environ.get('KR_BUILD_TREE') and os.environ.get('KR_PACKAGE_LIST'),
                     'KR_BUILD_TREE and KR_PACKAGE_LIST name the build and its list')
class OnThisBuild(unittest.TestCase):
    def run_with(self, edit):
        with open(os.environ['KR_PACKAGE_LIST']) as f:
            lines = f.read().splitlines()
        with tempfile.TemporaryDirectory() as folder:
            doctored = os.path.join(folder, 'debian-packages.txt')
            with open(doctored, 'w') as f:
                f.write('\n'.join(edit(lines)) + '\n')
            result = subprocess.run([sys.executable, SCRIPT, '--list', doctored, '--build',
                                     os.environ['KR_BUILD_TREE']], text=True, stdout=subprocess.PIPE,
                                    stderr=subprocess.STDOUT)
        return result.returncode, result.stdout

    def test_a_list_without_libopengl_dev_fails_naming_the_file_and_the_package(self):
        status, output = self.run_with(lambda lines: without(lines, 'libopengl-dev'))
        self.assertEqual(status, 1, output)
        self.assertRegex(output, r'OPENGL_opengl_LIBRARY: /\S+/libOpenGL\.so comes from libopengl-dev, which '
                                 r'neither debian-packages\.txt nor a package they pull in holds')

    def test_a_list_without_a_header_only_library_fails_on_its_module_and_headers(self):
        status, output = self.run_with(lambda lines: without(lines, 'libsparsehash-dev'))
        self.assertEqual(status, 1, output)
        self.assertRegex(output, r'pkg-config module libsparsehash: \S+/libsparsehash\.pc comes from '
                                 r'libsparsehash-dev')
        self.assertRegex(output, r'included: /usr/include/sparsehash/\S+ and \d+ more headers come from '
                                 r'libsparsehash-dev')

    def test_a_package_listed_twice_fails(self):
        status, output = self.run_with(lambda lines: lines + ['cmake'])
        self.assertEqual(status, 1, output)
        self.assertRegex(output, r'debian-packages\.txt:\d+: cmake is listed twice \(first at line \d+\)')


# dpkg-query -W -f=Database.FORMAT: package, status, essential, priority, provides, pre-depends,
# depends.
DATABASE = '\n'.join('\t'.join(fields) for fields in [
    ('app-dev', 'ii ', 'no', 'optional', '', 'loader', 'libapp1 (= 1.0), libc6:amd64 (>= 2.34), '
                                                         'gl-impl | gl-fallback, tool-a | tool-b'),
    ('libapp1', 'ii ', 'no', 'optional', '', '', 'libdep1 [amd64]'),
    ('libdep1', 'ii ', 'no', 'optional', '', '', ''),
    ('loader', 'ii ', 'no', 'optional', '', '', ''),
    ('libc6', 'ii ', 'no', 'required', '', '', 'libgcc-s1'),
    ('libgcc-s1', 'ii ', 'no', 'optional', '', '', ''),
    ('dash', 'ii ', 'yes', 'optional', '', '', ''),
    ('mesa-gl', 'ii ', 'no', 'optional', 'gl-impl (= 1)', '', ''),
    ('tool-b', 'ii ', 'no', 'optional', '', '', ''),
    ('tool-a', 'ii ', 'no', 'optional', '', '', 'tool-a-data'),
    ('tool-a-data', 'ii ', 'no', 'optional', '', '', ''),
    ('gl-fallback', 'ii ', 'no', 'optional', '', '', ''),
    ('removed', 'rc ', 'no', 'optional', '', '', ''),
    ('unrelated', 'ii ', 'no', 'optional', '', '', ''),
])


class Closure(unittest.TestCase):
    def test_pulls_in_depends_and_pre_depends_the_first_alternative_and_the_base(self):
        database = check_packages.Database(DATABASE)
        self.assertNotIn('removed', database.installed)
        self.assertEqual(database.closure(['app-dev']),
                         {'app-dev', 'libapp1', 'libdep1', 'loader', 'libc6', 'libgcc-s1', 'dash', 'mesa-gl',
                          'tool-a', 'tool-a-data'})

    def test_an_alternative_that_is_not_installed_gives_way_to_the_next(self):
        database = check_packages.Database(DATABASE.replace('tool-a | tool-b', 'tool-x | tool-b'))
        closure = database.closure(['app-dev'])
        self.assertIn('tool-b', closure)
        self.assertNotIn('tool-a', closure)


class Files(unittest.TestCase):
    def test_what_a_build_tree_yields(self):
        with tempfile.TemporaryDirectory() as tree, tempfile.TemporaryDirectory() as system:
            for name in ('libfoo.so', 'libunused.so', 'tool', 'foo.pc', 'bar.pc'):
                open(os.path.join(system, name), 'w').close()
            os.makedirs(os.path.join(system, 'include'))
            pkg_config = os.path.join(system, 'pkg-config')
            with open(pkg_config, 'w') as f:
                f.write('#!/bin/sh\n[ "$1" = --path ] && [ -e "%s/$2.pc" ] && echo "%s/$2.pc"\n' %
                        (system, system))
            os.chmod(pkg_config, 0o755)
            with open(os.path.join(tree, 'generated.h'), 'w') as f:
                f.write('')
            cache = [
                'FOO_LIBRARY:FILEPATH=%s/libfoo.so' % system,
                'UNUSED_LIBRARY:FILEPATH=%s/libunused.so' % system,
                'FOO_INCLUDE_DIR:PATH=%s/include' % system,
                'TOOL:FILEPATH=%s/tool' % system,
                'MISSING_LIBRARY:FILEPATH=MISSING_LIBRARY-NOTFOUND',
                'GONE:FILEPATH=%s/gone' % system,
                'CMAKE_INSTALL_PREFIX:PATH=%s' % system,
                'OURS:FILEPATH=%s/generated.h' % tree,
                'FLAGS:STRING=%s/tool' % system,
                'CMAKE_AR:FILEPATH=%s/tool' % system,
                'CMAKE_CXX_COMPILER_RANLIB:FILEPATH=%s/tool' % system,
                'CMAKE_CXX_COMPILER:FILEPATH=%s/tool' % system,
                'PKG_CONFIG_EXECUTABLE:FILEPATH=%s' % pkg_config,
                '__pkg_config_arguments_deps:INTERNAL=REQUIRED;IMPORTED_TARGET;foo>=1.2;bar',
                'deps_FOUND:INTERNAL=1',
                '__pkg_config_arguments_optional:INTERNAL=QUIET;baz',
                'optional_FOUND:INTERNAL=',
            ]
            with open(os.path.join(tree, 'CMakeCache.txt'), 'w') as f:
                f.write('# a comment\n' + '\n'.join(cache) + '\n')
            with open(os.path.join(tree, 'build.ninja'), 'w') as f:
                f.write('build app: link main.o | %s/libfoo.so\n' % system)
            files = check_packages.build_files(tree)
        self.assertEqual(sorted(files), sorted([
            ('FOO_LIBRARY', system + '/libfoo.so'),
            ('FOO_INCLUDE_DIR', system + '/include'),
            ('TOOL', system + '/tool'),
            ('CMAKE_CXX_COMPILER', system + '/tool'),
            ('PKG_CONFIG_EXECUTABLE', pkg_config),
            ('pkg-config module foo', system + '/foo.pc'),
            ('pkg-config module bar', system + '/bar.pc'),
        ]))


class Verdict(unittest.TestCase):
    OWNERS = {
        '/usr/include': {'app-dev', 'unrelated'},
        '/usr/lib/libapp.so': {'libapp1'},
        '/usr/lib/libother.so': {'unrelated'},
        # Known to dpkg by its name before the merged /usr.
        '/lib/libdep.so.1': {'libdep1'},
        '/usr/include/other/a.h': {'unrelated'},
        '/usr/include/other/b.h': {'unrelated'},
    }

    def verdict(self, files):
        lists = [('debian-packages.txt', [('app-dev', 1)])]
        owners = lambda paths: {path: self.OWNERS[path] for path in paths if path in self.OWNERS}
        return check_packages.check(lists, files, check_packages.Database(DATABASE), 'debian-packages.txt',
                                    owners_of=owners)

    def test_files_of_listed_and_pulled_in_packages_pass(self):
        self.assertEqual(self.verdict([('INCLUDE_DIR', '/usr/include'), ('APP_LIBRARY', '/usr/lib/libapp.so'),
                                       ('DEP_LIBRARY', '/usr/lib/libdep.so.1')]), [])

    def test_each_problem_names_the_file_and_the_package(self):
        problems = self.verdict([('OTHER_LIBRARY', '/usr/lib/libother.so'), ('TOOL', '/usr/local/bin/tool'),
                                 ('included', '/usr/include/other/a.h'),
                                 ('included', '/usr/include/other/b.h'), ('program gone', '(not in /usr/bin)')])
        self.assertEqual(problems, [
            'OTHER_LIBRARY: /usr/lib/libother.so comes from unrelated, which neither debian-packages.txt nor '
            'a package they pull in holds',
            'TOOL: /usr/local/bin/tool is in no installed Debian package',
            'program gone: (not in /usr/bin)',
            'included: /usr/include/other/a.h and 1 more headers come from unrelated, which neither '
            'debian-packages.txt nor a package they pull in holds',
        ])

    def test_a_listed_package_that_is_not_installed_is_a_problem(self):
        lists = [('debian-packages.txt', [('app-dev', 1), ('missing-dev', 2), ('app-dev', 3)])]
        problems = check_packages.duplicates(lists) + check_packages.check(
            lists, [], check_packages.Database(DATABASE), 'debian-packages.txt', owners_of=lambda paths: {})
        self.assertEqual(problems, ['debian-packages.txt:3: app-dev is listed twice (first at line 1)',
                                    'missing-dev is listed but not installed (tools/setup.sh installs it)'])


if __name__ == '__main__':
    unittest.main()
