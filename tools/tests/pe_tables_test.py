#!/usr/bin/env python3
"""Checks the export and import tables of every DLL and EXE a build linked, without running any.

  pe_tables_test.py BUILD_DIR

A 32-bit image can be wrong in ways no 64-bit test sees: a stdcall export left decorated
("DllRegisterServer@0") is not found by regsvr32 or GetProcAddress. So, for every image the build
linked (read from its build.ninja):
- every name a .def file exports is exported by that name, undecorated, at the ordinal the .def
  gives, and nothing it names is exported decorated;
- every COM server exports DllGetClassObject, DllCanUnloadNow, DllRegisterServer and
  DllUnregisterServer undecorated;
- every import from one of the build's own DLLs names an export that DLL really has (the copy
  beside the importer when there is one, as Windows loads it);
- every image is of the build's machine.
"""
import os
import re
import shlex
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from pe import PEImage  # noqa: E402

COM_EXPORTS = ("DllGetClassObject", "DllCanUnloadNow", "DllRegisterServer", "DllUnregisterServer")
DECORATION = re.compile(r"@\d+$")
BUILD = None


def linked_images(build):
    """{image path: .def path or None} for every DLL and EXE that build.ninja links."""
    images = {}
    current = None
    with open(os.path.join(build, "build.ninja"), encoding="utf-8") as f:
        for line in f:
            if line.startswith("build "):
                current = None
                head, _, rest = line[6:].partition(": ")
                rule, *inputs = rest.split()
                if "LINKER" not in rule:
                    continue
                outputs = [o for o in head.split() if o.lower().endswith((".dll", ".exe"))]
                if not outputs:
                    continue
                current = os.path.join(build, outputs[0])
                images[current] = next((i for i in inputs if i.endswith(".def")), None)
            elif current and line.startswith("  LINK_FLAGS = "):
                for token in shlex.split(line.split("=", 1)[1]):
                    if token.endswith(".def"):
                        images[current] = token
    return {image: (os.path.join(build, d) if d else None) for image, d in images.items()}


def def_exports(path):
    """[(exported name, ordinal or None)] of a module-definition file."""
    entries = []
    in_exports = False
    with open(path, encoding="utf-8") as f:
        for raw in f:
            line = raw.split(";", 1)[0].strip()
            if not line:
                continue
            word = line.split()[0].upper()
            if word in ("LIBRARY", "NAME", "DESCRIPTION", "STACKSIZE", "HEAPSIZE", "SECTIONS"):
                in_exports = False
                continue
            if word == "EXPORTS":
                in_exports = True
                line = line[len("EXPORTS"):].strip()
                if not line:
                    continue
            if not in_exports:
                continue
            name = line.split("=", 1)[0].split()[0]
            m = re.search(r"\s@\s*(\d+)", line)
            entries.append((DECORATION.sub("", name), int(m.group(1)) if m else None))
    return entries


class PETables(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.linked = linked_images(BUILD)
        cls.images = {path: PEImage(path) for path in cls.linked if os.path.exists(path)}
        missing = [p for p in cls.linked if p not in cls.images]
        if missing:
            raise AssertionError(f"linked images missing (build first): {missing[:5]}")

    def test_the_build_links_images_with_def_files_and_com_servers(self):
        defs = [d for d in self.linked.values() if d]
        servers = [p for p, im in self.images.items() if self._is_com_server(p, im)]
        names = {os.path.basename(p).lower() for p in servers}
        self.assertGreaterEqual(len(defs), 8)
        for dll in ("corvcli.dll", "keliebase.dll", "webbrowser.dll"):
            self.assertIn(dll, names)

    def test_every_image_is_of_the_builds_machine(self):
        arch = self._arch()
        for path, image in self.images.items():
            self.assertEqual(image.machine, arch, path)

    def test_def_exports_have_their_names_and_ordinals(self):
        for path, def_path in self.linked.items():
            if not def_path:
                continue
            exports = self.images[path].exports
            for name, ordinal in def_exports(def_path):
                with self.subTest(image=os.path.relpath(path, BUILD), export=name):
                    self.assertIn(name, exports, f"{def_path} names {name}")
                    if ordinal is not None:
                        self.assertEqual(exports[name], ordinal)
                    decorated = [e for e in exports if DECORATION.sub("", e) == name and e != name]
                    self.assertEqual(decorated, [])

    def test_com_servers_export_the_four_entry_points_undecorated(self):
        for path, image in self.images.items():
            if not self._is_com_server(path, image):
                continue
            for name in COM_EXPORTS:
                with self.subTest(image=os.path.relpath(path, BUILD), export=name):
                    self.assertIn(name, image.exports)

    def test_imports_of_our_own_dlls_name_real_exports(self):
        ours = {}
        for path in self.images:
            if path.lower().endswith(".dll"):
                ours.setdefault(os.path.basename(path).lower(), []).append(path)
        checked = 0
        for path, image in self.images.items():
            for dll, names in image.imports.items():
                if dll.lower() not in ours:
                    continue
                target = self._loaded_copy(path, dll, ours[dll.lower()])
                exports = PEImage(target).exports
                for name in names:
                    with self.subTest(image=os.path.relpath(path, BUILD), dll=dll, name=name):
                        self.assertIn(name, exports, f"{target} lacks it")
                    checked += 1
        self.assertGreater(checked, 0, "no import of the build's own DLLs was found")

    @staticmethod
    def _loaded_copy(importer, dll, built):
        """The DLL Windows would load for importer: the copy beside it, else the one built."""
        folder = os.path.dirname(importer)
        for entry in os.listdir(folder):
            if entry.lower() == dll.lower():
                return os.path.join(folder, entry)
        return built[0]

    def _is_com_server(self, path, image):
        if any(DECORATION.sub("", e) == "DllGetClassObject" for e in image.exports):
            return True
        def_path = self.linked.get(path)
        return bool(def_path) and any(n == "DllGetClassObject" for n, _ in def_exports(def_path))

    def _arch(self):
        with open(os.path.join(BUILD, "corv-arch")) as f:
            arch = f.read().strip()
        return "i386" if arch in ("x86", "i686", "i386") else "x86_64"


if __name__ == "__main__":
    if len(sys.argv) < 2:
        print(__doc__)
        sys.exit(2)
    BUILD = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
