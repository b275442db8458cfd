#!/usr/bin/env python3
"""Tests of BuildScripts/check-layers.py on small trees made in a temporary folder.

    python3 BuildScripts/Tests/check_layers_test.py
"""
import importlib.util
import os
import subprocess
import sys
import tempfile
import textwrap
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(os.path.dirname(HERE), "check-layers.py")
spec = importlib.util.spec_from_file_location("check_layers", SCRIPT)
check_layers = importlib.util.module_from_spec(spec)
spec.loader.exec_module(check_layers)

LAYERS = """
root Runtime Tools
layer Low
Runtime/Core:
Runtime/Core/Tests: Tools/Maker
layer Mid
cycle Runtime/Objects Runtime/Serialize
Runtime/Objects: @Low Runtime/Serialize
Runtime/Serialize: Runtime/Core Runtime/Objects
layer High
Runtime/Player: @Low @Mid
Tools/Maker: Runtime/Core
"""


class LayerCheckTest(unittest.TestCase):
    def make_tree(self, files, layers=LAYERS):
        root = tempfile.mkdtemp(prefix="layers-")
        self.addCleanup(lambda: subprocess.run(["rm", "-rf", root], check=False))
        with open(os.path.join(root, "Layers.txt"), "w") as f:
            f.write(textwrap.dedent(layers))
        for path, text in files.items():
            full = os.path.join(root, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w") as f:
                f.write(text)
        return root

    def run_check(self, files, layers=LAYERS):
        root = self.make_tree(files, layers)
        faults, _ = check_layers.check(root, os.path.join(root, "Layers.txt"))
        return faults

    def base(self):
        return {
            "Runtime/Core/Log.h": "#pragma once\n",
            "Runtime/Objects/Object.h": '#include "Runtime/Core/Log.h"\n#include "Runtime/Serialize/Read.h"\n',
            "Runtime/Serialize/Read.h": '#include "Runtime/Objects/Object.h"\n#include <vector>\n',
            "Runtime/Player/Loop.cpp": '#include "Runtime/Objects/Object.h"\n#include "Loop.h"\n',
            "Runtime/Player/Loop.h": "#pragma once\n",
            "Tools/Maker/Maker.cpp": '#include "Runtime/Core/Log.h"\n',
        }

    def with_libraries(self, files):
        """base() with one library per layer, built the ways the project's CMakeLists build them."""
        files = dict(files)
        files["CMakeLists.txt"] = textwrap.dedent(
            """\
            add_library(OrreryLow STATIC)  # sources from the folders below
            add_library(OrreryMid STATIC)
            target_link_libraries(OrreryMid PUBLIC OrreryLow Threads::Threads)
            add_library(OrreryHigh STATIC Runtime/Player/Loop.cpp)
            target_link_libraries(OrreryHigh PRIVATE OrreryMid "OrreryLow")
            """
        )
        files["Runtime/Core/CMakeLists.txt"] = "target_sources(OrreryLow PRIVATE Log.cpp)\n"
        files["Runtime/Core/Log.cpp"] = '#include "Runtime/Core/Log.h"\n'
        files["Runtime/Objects/CMakeLists.txt"] = textwrap.dedent(
            """\
            file(GLOB OBJECT_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp
                 ${CMAKE_SOURCE_DIR}/Runtime/Serialize/*.cpp)
            target_sources(OrreryMid PRIVATE ${OBJECT_SOURCES})
            # Test executables are programs: they link what they run.
            orrery_test_executable(ObjectTests OrreryHigh OrreryMid OrreryLow)
            target_sources(ObjectTests PRIVATE Tests/ObjectTests.cpp)
            """
        )
        files["Runtime/Objects/Object.cpp"] = '#include "Runtime/Objects/Object.h"\n'
        files["Runtime/Objects/Tests/ObjectTests.cpp"] = '#include "Runtime/Objects/Object.h"\n'
        files["Runtime/Serialize/Read.cpp"] = '#include "Runtime/Serialize/Read.h"\n'
        # A module library in its own folder, globbed.
        files["Tools/Maker/CMakeLists.txt"] = "orrery_module_library(OrreryMaker LINKS OrreryLow FOLDERS Parts)\n"
        files["Tools/Maker/Parts/Part.cpp"] = '#include "Runtime/Core/Log.h"\n'
        return files

    def test_links_the_layers_allow_pass(self):
        self.assertEqual([], self.run_check(self.with_libraries(self.base())))

    def test_a_forbidden_link_fails_as_a_forbidden_include_does(self):
        files = self.with_libraries(self.base())
        files["CMakeLists.txt"] += "target_link_libraries(OrreryLow PUBLIC OrreryHigh)\n"
        files["Tools/Maker/CMakeLists.txt"] = (
            "set(MAKER_LINKS OrreryMid)\norrery_module_library(OrreryMaker LINKS OrreryLow ${MAKER_LINKS} FOLDERS Parts)\n"
        )
        faults = self.run_check(files)
        self.assertEqual(2, len(faults), faults)
        # Upward: no module of the low layer may include the player.
        self.assertEqual(
            "CMakeLists.txt:6: OrreryLow may not link OrreryHigh; Layers.txt lets none of its modules "
            "(Runtime/Core) include one of OrreryHigh's (Runtime/Player)",
            faults[0],
        )
        # Downward but not on the module's line: the maker may include the core only.
        self.assertIn("Tools/Maker/CMakeLists.txt:2: OrreryMaker may not link OrreryMid", faults[1])
        self.assertIn("(Runtime/Objects Runtime/Serialize)", faults[1])

    def test_a_link_fault_fails_the_command(self):
        files = self.with_libraries(self.base())
        files["Runtime/Core/CMakeLists.txt"] += "target_link_libraries(OrreryLow PRIVATE OrreryMaker)\n"
        root = self.make_tree(files)
        bad = subprocess.run([sys.executable, SCRIPT, "--root", root], capture_output=True, text=True)
        self.assertEqual(1, bad.returncode, bad.stdout)
        self.assertIn("Runtime/Core/CMakeLists.txt:2: OrreryLow may not link OrreryMaker", bad.stdout)

    def test_allowed_includes_and_a_declared_cycle_pass(self):
        self.assertEqual([], self.run_check(self.base()))

    def test_an_upward_include_fails(self):
        files = self.base()
        files["Runtime/Core/Log.cpp"] = '#include "Runtime/Core/Log.h"\n  #  include "Runtime/Player/Loop.h"\n'
        faults = self.run_check(files)
        self.assertEqual(2, len(faults), faults)
        self.assertIn("Runtime/Core/Log.cpp:2: Runtime/Core may not include Runtime/Player/Loop.h", faults[0])
        # The upward edge closes a cycle through every module it passes.
        self.assertEqual(
            "undeclared include cycle between modules: Runtime/Core Runtime/Objects Runtime/Player Runtime/Serialize",
            faults[1],
        )

    def test_an_include_of_a_lower_module_the_line_does_not_name_fails(self):
        files = self.base()
        files["Runtime/Serialize/Write.cpp"] = '#include "Runtime/Core/Log.h"\n'
        files["Tools/Maker/Maker.cpp"] = '#include "Runtime/Objects/Object.h"\n'
        faults = self.run_check(files)
        self.assertEqual(1, len(faults), faults)
        self.assertIn("Tools/Maker may not include Runtime/Objects/Object.h", faults[0])

    def test_an_undeclared_cycle_fails(self):
        layers = LAYERS.replace("cycle Runtime/Objects Runtime/Serialize\n", "")
        faults = self.run_check(self.base(), layers)
        self.assertEqual(["undeclared include cycle between modules: Runtime/Objects Runtime/Serialize"], faults)

    def test_tests_may_include_their_extras_and_do_not_make_cycles(self):
        files = self.base()
        files["Runtime/Core/Tests/LogTests.cpp"] = '#include "Tools/Maker/Maker.h"\n'
        files["Tools/Maker/Maker.h"] = '#include "Runtime/Core/Log.h"\n'
        self.assertEqual([], self.run_check(files))
        files["Runtime/Core/Tests/LogTests.cpp"] += '#include "Runtime/Player/Loop.h"\n'
        faults = self.run_check(files)
        self.assertEqual(1, len(faults), faults)
        self.assertIn("Runtime/Core/Tests/LogTests.cpp:2", faults[0])

    def test_a_source_outside_every_module_fails(self):
        files = self.base()
        files["Runtime/Newcomer/New.cpp"] = "int x;\n"
        files["Docs/notes.cpp"] = "int y;\n"  # not under a root
        faults = self.run_check(files)
        self.assertEqual(["Runtime/Newcomer/New.cpp: belongs to no module of Layers.txt"], faults)

    def test_a_list_that_allows_a_higher_layer_fails(self):
        layers = LAYERS.replace("Runtime/Core:\n", "Runtime/Core: Runtime/Player\n")
        faults = self.run_check(self.base(), layers)
        self.assertTrue(any("may not include Runtime/Player of the higher layer High" in f for f in faults), faults)

    def test_the_longest_listed_folder_owns_a_file(self):
        layers = LAYERS.replace("Runtime/Core:\n", "Runtime/Core:\nRuntime/Core/Sub: Runtime/Core\n")
        files = self.base()
        files["Runtime/Core/Sub/Sub.h"] = '#include "Runtime/Core/Log.h"\n'
        files["Runtime/Core/Log.cpp"] = '#include "Runtime/Core/Sub/Sub.h"\n'
        faults = self.run_check(files, layers)
        self.assertEqual(2, len(faults), faults)
        self.assertIn("Runtime/Core may not include Runtime/Core/Sub/Sub.h", faults[0])
        self.assertIn("cycle between modules: Runtime/Core Runtime/Core/Sub", faults[1])

    def test_the_command_exits_1_on_a_fault_and_0_without(self):
        root = self.make_tree(self.base())
        ok = subprocess.run([sys.executable, SCRIPT, "--root", root], capture_output=True, text=True)
        self.assertEqual(0, ok.returncode, ok.stdout)
        with open(os.path.join(root, "Runtime/Core/Bad.h"), "w") as f:
            f.write('#include "Runtime/Objects/Object.h"\n')
        bad = subprocess.run([sys.executable, SCRIPT, "--root", root], capture_output=True, text=True)
        self.assertEqual(1, bad.returncode, bad.stdout)
        self.assertIn("layer check: 2 fault(s)", bad.stdout)


if __name__ == "__main__":
    unittest.main()
