"""The layering check against a small tree: two layered libraries, a folder of two libraries, the
binding library with its tests, a program and test fixtures. Each case plants one include or one use
of the binding library's internals and names what the check must report."""

import json
import os
import subprocess
import sys
import tempfile
import unittest

import check_layers

TREE = {
    'core/Log.h': '#pragma once\n#include <string>\n',
    'core/Log.cpp': '#include "core/Log.h"\n#include "generated/Values.h"\n',
    'core/Value.h': '#pragma once\n',
    'scene/Actor.h': '#pragma once\n#include "core/Value.h"\n',
    'scene/Actor.cpp': '#include "scene/Actor.h"\n#include "core/Log.h"\n',
    'shared/One.cpp': '#include "shared/One.h"\n',
    'shared/One.h': '#pragma once\n',
    'shared/Two.cpp': '#include "shared/Only.h"\n',
    'shared/Only.h': '#pragma once\n',
    'app/main.cpp': '#include "scene/Actor.h"\n#include "core/Log.h"\n',
    'tests/Fixture.h': '#pragma once\n#include "scene/Actor.h"\n',
    'tests/ActorTest.cpp': '#include "tests/Fixture.h"\n',
    'tests/other/OtherTest.cpp': '#include "tests/Fixture.h"\n#include "core/Log.h"\n',
    'stray/Stray.h': '#pragma once\n',
    'krlb/Stack.h': '#pragma once\nnamespace krlb {\nnamespace detail {\nint check();\n}\n}\n',
    'krlb/Stack.cpp': '#include "krlb/Stack.h"\nint krlb::detail::check() { return 0; }\n',
    'tests/krlb/StackTest.cpp': '#include "krlb/Stack.h"\nusing namespace krlb;\nint x = krlb::detail::check();\n',
}

TARGETS = {
    'core': {'kind': 'library', 'sources': ['core/Log.cpp'], 'headers': [], 'layers': []},
    'scene': {'kind': 'library', 'sources': ['scene/Actor.cpp'], 'headers': [], 'layers': ['core']},
    'one': {'kind': 'library', 'sources': ['shared/One.cpp'], 'headers': [], 'layers': []},
    'two': {'kind': 'library', 'sources': ['shared/Two.cpp'], 'headers': ['shared/Only.h'], 'layers': []},
    'app': {'kind': 'program', 'sources': ['app/main.cpp'], 'headers': [], 'layers': ['scene']},
    'actor_tests': {'kind': 'program', 'sources': ['tests/ActorTest.cpp'], 'headers': [], 'layers': ['scene']},
    'other_tests': {'kind': 'program', 'sources': ['tests/other/OtherTest.cpp'], 'headers': [],
                    'layers': ['scene']},
    'krlb': {'kind': 'library', 'sources': ['krlb/Stack.cpp'], 'headers': [], 'layers': []},
    'krlb_tests': {'kind': 'program', 'sources': ['tests/krlb/StackTest.cpp'], 'headers': [], 'layers': ['krlb']},
}


class CheckLayersTest(unittest.TestCase):
    def run_check(self, plant=None, targets=None):
        with tempfile.TemporaryDirectory() as root:
            for path, text in TREE.items():
                if plant and path == plant[0]:
                    text += plant[1]
                os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
                with open(os.path.join(root, path), 'w') as f:
                    f.write(text)
            return check_layers.check(root, targets or TARGETS)

    def test_the_clean_tree_passes(self):
        # Transitive links (app reaches core through scene), fixtures shared by programs, a header named
        # under HEADERS in a shared folder and includes outside the tree are all allowed.
        self.assertEqual(self.run_check(), [])

    def test_each_planted_include_is_reported(self):
        cases = [
            # (file, planted line, text the report must hold)
            ('core/Log.cpp', '#include "scene/Actor.h"\n', 'core/Log.cpp:3: includes scene/Actor.h of scene, which core does not link'),
            ('core/Log.h', '#include "scene/Actor.h"\n', 'core/Log.h:3: includes scene/Actor.h of scene'),
            ('core/Value.h', '#include "scene/Actor.h"\n', 'core/Value.h:2: includes scene/Actor.h of scene'),
            ('scene/Actor.cpp', '#include "tests/Fixture.h"\n', 'which scene does not link'),
            ('scene/Actor.cpp', '#include "shared/One.h"\n', 'shared/One.h of one, which scene does not link'),
            ('scene/Actor.cpp', '#include "stray/Stray.h"\n', 'stray/Stray.h, which belongs to no target'),
            ('scene/Actor.cpp', '#include "core/Log.cpp"\n', 'includes the source file core/Log.cpp'),
            ('app/main.cpp', '#include "shared/Only.h"\n', 'shared/Only.h of two, which app does not link'),
        ]
        for path, line, expected in cases:
            with self.subTest(path=path, line=line):
                problems = self.run_check(plant=(path, line))
                self.assertEqual(len(problems), 1, problems)
                self.assertIn(expected, problems[0])

    def test_the_binding_librarys_detail_namespace_is_refused_outside_its_folders(self):
        # Its own folder and its tests' (in the clean tree) may name it; no one else may, by any spelling.
        cases = [
            ('scene/Actor.cpp', 'int a = krlb::detail::check();\n', 'scene/Actor.cpp:3: names krlb::detail'),
            ('scene/Actor.cpp', 'int b = krlb :: detail :: check();\n', 'scene/Actor.cpp:3: names krlb::detail'),
            ('scene/Actor.h', 'using namespace krlb::detail;\n', 'scene/Actor.h:3: names krlb::detail'),
            ('scene/Actor.h', 'namespace kd = ::krlb::detail;\n', 'scene/Actor.h:3: names krlb::detail'),
            ('scene/Actor.cpp', 'namespace krlb {\nint c = detail::check();\n}\n',
             'scene/Actor.cpp:4: names krlb::detail'),
            ('scene/Actor.cpp', 'namespace krlb::detail {\nint d();\n}\n', 'scene/Actor.cpp:3: names krlb::detail'),
            ('tests/Fixture.h', 'namespace krlb {\nnamespace detail {\n}\n}\n', 'tests/Fixture.h:4: names krlb::detail'),
            ('app/main.cpp', 'using namespace krlb;\n', 'app/main.cpp:3: brings krlb::detail into reach'),
        ]
        for path, line, expected in cases:
            with self.subTest(path=path, line=line):
                problems = self.run_check(plant=(path, line))
                self.assertEqual(len(problems), 1, problems)
                self.assertIn(expected, problems[0])
                self.assertIn('which only krlb/ and tests/krlb/ may use', problems[0])

    def test_comments_strings_and_other_detail_namespaces_pass(self):
        for line in ['// krlb::detail::check() is internal\n', '/* namespace krlb { detail } */\n',
                     'const char* s = "krlb::detail::check";\n',
                     'const char* r = R"lua(krlb::detail "quoted" )lua";\n',
                     'namespace krlb {\nclass Function;\n}\nnamespace engine::detail {\nint e();\n}\n',
                     'int f = engine::detail::e() + 1\'000;\n']:
            with self.subTest(line=line):
                self.assertEqual(self.run_check(plant=('scene/Actor.cpp', line)), [])

    def test_a_header_only_header_of_a_shared_folder_must_be_named(self):
        targets = json.loads(json.dumps(TARGETS))
        targets['two']['headers'] = []
        problems = self.run_check(targets=targets)
        self.assertTrue(any('shared/Only.h: header-only header in a folder of several libraries (one, two)' in p
                            for p in problems), problems)

    def test_the_program_exits_with_one_on_a_broken_layering(self):
        with tempfile.TemporaryDirectory() as root:
            for path, text in TREE.items():
                os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
                with open(os.path.join(root, path), 'w') as f:
                    f.write(text)
            script = os.path.join(os.path.dirname(check_layers.__file__), 'check_layers.py')
            layer_map = os.path.join(root, 'layers.json')

            def run():
                with open(layer_map, 'w') as f:
                    json.dump({'root': root, 'targets': TARGETS}, f)
                return subprocess.run([sys.executable, script, layer_map], capture_output=True, text=True)

            self.assertEqual(run().returncode, 0)
            with open(os.path.join(root, 'core/Log.cpp'), 'a') as f:
                f.write('#include "scene/Actor.h"\n')
            result = run()
            self.assertEqual(result.returncode, 1)
            self.assertIn('core/Log.cpp:3: includes scene/Actor.h', result.stdout)


if __name__ == '__main__':
    unittest.main()
