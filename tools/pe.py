#!/usr/bin/env python3
"""Reads the export and import tables of a PE image (DLL or EXE, 32- or 64-bit) without running it.

  pe.py FILE      prints the image's machine, its export table and its imports
"""
import struct
import sys

MACHINES = {0x14C: "i386", 0x8664: "x86_64"}


class PEError(Exception):
    pass


class PEImage:
    """The parts of a PE image that decide how Windows links it: machine, exports and imports.

    exports: {name: ordinal}; export_dll: the name the export table gives itself;
    imports: {dll name as written: [name or "#ordinal", ...]}."""

    def __init__(self, path):
        self.path = path
        with open(path, "rb") as f:
            self.data = f.read()
        self.exports = {}
        self.export_dll = None
        self.imports = {}
        self._parse_headers()
        self._parse_exports()
        self._parse_imports()

    def _u16(self, off):
        return struct.unpack_from("<H", self.data, off)[0]

    def _u32(self, off):
        return struct.unpack_from("<I", self.data, off)[0]

    def _u64(self, off):
        return struct.unpack_from("<Q", self.data, off)[0]

    def _cstr(self, off):
        end = self.data.index(b"\0", off)
        return self.data[off:end].decode("ascii", "replace")

    def _parse_headers(self):
        if self.data[:2] != b"MZ":
            raise PEError(f"{self.path}: not an MZ image")
        pe = self._u32(0x3C)
        if self.data[pe:pe + 4] != b"PE\0\0":
            raise PEError(f"{self.path}: no PE signature")
        coff = pe + 4
        self.machine = MACHINES.get(self._u16(coff), hex(self._u16(coff)))
        sections = self._u16(coff + 2)
        opt_size = self._u16(coff + 16)
        opt = coff + 20
        magic = self._u16(opt)
        if magic == 0x10B:
            self.pe32plus = False
            dirs = opt + 96
        elif magic == 0x20B:
            self.pe32plus = True
            dirs = opt + 112
        else:
            raise PEError(f"{self.path}: unknown optional header {magic:#x}")
        self.dirs = [(self._u32(dirs + 8 * i), self._u32(dirs + 8 * i + 4)) for i in range(16)]
        self.sections = []
        sec = opt + opt_size
        for i in range(sections):
            s = sec + 40 * i
            vsize, va, rsize, raw = struct.unpack_from("<IIII", self.data, s + 8)
            self.sections.append((va, max(vsize, rsize), raw))

    def _off(self, rva):
        for va, size, raw in self.sections:
            if va <= rva < va + size:
                return rva - va + raw
        raise PEError(f"{self.path}: address {rva:#x} lies in no section")

    def _parse_exports(self):
        rva, size = self.dirs[0]
        if not rva:
            return
        d = self._off(rva)
        name_rva, base, n_funcs, n_names, funcs, names, ords = struct.unpack_from("<7I", self.data, d + 12)
        self.export_dll = self._cstr(self._off(name_rva))
        for i in range(n_names):
            name = self._cstr(self._off(self._u32(self._off(names) + 4 * i)))
            index = self._u16(self._off(ords) + 2 * i)
            self.exports[name] = base + index
        # Exports by ordinal only have no name; they are not looked up by name.

    def _parse_imports(self):
        rva, _ = self.dirs[1]
        if not rva:
            return
        d = self._off(rva)
        while True:
            lookup, _, _, name_rva, thunks = struct.unpack_from("<5I", self.data, d)
            if not name_rva:
                break
            dll = self._cstr(self._off(name_rva))
            table = self._off(lookup or thunks)
            step = 8 if self.pe32plus else 4
            flag = 1 << (63 if self.pe32plus else 31)
            names = []
            while True:
                entry = self._u64(table) if self.pe32plus else self._u32(table)
                if not entry:
                    break
                if entry & flag:
                    names.append(f"#{entry & 0xFFFF}")
                else:
                    names.append(self._cstr(self._off(entry & 0x7FFFFFFF) + 2))
                table += step
            self.imports.setdefault(dll, []).extend(names)
            d += 20


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    image = PEImage(sys.argv[1])
    print(f"{image.path}: {image.machine}")
    if image.export_dll:
        print(f"exports ({image.export_dll}):")
        for name, ordinal in sorted(image.exports.items(), key=lambda e: e[1]):
            print(f"  {ordinal:4} {name}")
    for dll, names in image.imports.items():
        print(f"imports {dll}: {', '.join(names)}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
