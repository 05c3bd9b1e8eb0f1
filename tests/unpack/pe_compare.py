#!/usr/bin/python3
"""Compares a restored Win32 PE file with its original through an outside PE parser.

    pe_compare.py ORIGINAL RESTORED

Exit status 0 when they agree, 1 with one line per difference on stdout, 2 on bad usage or a
file the parser cannot read, 3 when the parser is not installed. The unpacker rebuilds some
areas in its own layout (import names, export directory, base relocations, resource directory)
and rewrites a few header fields, so those are compared by meaning, not byte for byte.
"""
import sys

try:
    import pefile
except ImportError:  # the test that runs us skips on this status
    sys.exit(3)

DLL_BIT = 0x2000
RELOCS_STRIPPED = 0x0001
EXPORT, IMPORT, RESOURCE, BASERELOC, DEBUG, TLS, BOUND_IMPORT, IAT = 0, 1, 2, 5, 6, 9, 11, 12
# Header fields the unpacker is expected to rewrite.
REWRITTEN_OPTIONAL = {"SizeOfHeaders", "CheckSum"}


def short(value, limit=200):
    text = repr(sorted(value) if isinstance(value, set) else value)
    return text if len(text) <= limit else text[:limit] + "..."


class Comparison:
    def __init__(self, original, restored):
        self.a = original
        self.b = restored
        self.problems = []

    def differ(self, what, x, y):
        if x != y:
            self.problems.append(f"{what}: original {short(x)}, restored {short(y)}")

    def is_dll(self):
        return bool(self.a.FILE_HEADER.Characteristics & DLL_BIT)

    def headers(self):
        fa, fb = self.a.FILE_HEADER, self.b.FILE_HEADER
        for name in ("Machine", "NumberOfSections", "TimeDateStamp", "SizeOfOptionalHeader"):
            self.differ(name, getattr(fa, name), getattr(fb, name))
        expected = fa.Characteristics
        if not self.is_dll():
            expected |= RELOCS_STRIPPED
        self.differ("Characteristics", expected, fb.Characteristics)
        oa, ob = self.a.OPTIONAL_HEADER, self.b.OPTIONAL_HEADER
        for field in oa.__keys__:
            name = field[0]
            if name in REWRITTEN_OPTIONAL or name == "DATA_DIRECTORY":
                continue
            self.differ(name, getattr(oa, name), getattr(ob, name))
        self.differ("SizeOfHeaders", self.a.sections[0].VirtualAddress, ob.SizeOfHeaders)
        self.differ("CheckSum", 0, ob.CheckSum)
        cleared = {DEBUG, BOUND_IMPORT, IAT} | (set() if self.is_dll() else {BASERELOC})
        for i, (da, db) in enumerate(zip(oa.DATA_DIRECTORY, ob.DATA_DIRECTORY)):
            if i in cleared:
                self.differ(f"data directory {i}", (0, 0), (db.VirtualAddress, db.Size))
            elif i == BASERELOC:
                self.differ(f"data directory {i} RVA", da.VirtualAddress, db.VirtualAddress)
            else:
                self.differ(f"data directory {i}", (da.VirtualAddress, da.Size),
                            (db.VirtualAddress, db.Size))

    def rebuilt_ranges(self):
        ranges = []
        for i in (IMPORT, EXPORT, BASERELOC, RESOURCE):
            d = self.a.OPTIONAL_HEADER.DATA_DIRECTORY[i]
            if d.VirtualAddress and d.Size:
                ranges.append((d.VirtualAddress, d.VirtualAddress + d.Size))
        return ranges

    def sections(self):
        rebuilt = self.rebuilt_ranges()
        for sa, sb in zip(self.a.sections, self.b.sections):
            name = sa.Name.rstrip(b"\0").decode("latin-1")
            for field in ("Name", "Misc_VirtualSize", "VirtualAddress", "SizeOfRawData",
                          "PointerToRawData", "Characteristics"):
                self.differ(f"section {name} {field}", getattr(sa, field), getattr(sb, field))
            da, db = sa.get_data(), sb.get_data()
            self.differ(f"section {name} data length", len(da), len(db))
            base = sa.VirtualAddress
            for offset, (x, y) in enumerate(zip(da, db)):
                rva = base + offset
                if x != y and not any(lo <= rva < hi for lo, hi in rebuilt):
                    self.problems.append(f"section {name}: byte at RVA {rva:#x} differs")
                    break

    @staticmethod
    def import_list(pe):
        result = []
        for entry in getattr(pe, "DIRECTORY_ENTRY_IMPORT", []):
            items = [(i.name, None if i.name else i.ordinal, i.address) for i in entry.imports]
            result.append((entry.dll, items))
        return result

    def imports(self):
        self.differ("imports", self.import_list(self.a), self.import_list(self.b))

    @staticmethod
    def export_list(pe):
        exports = getattr(pe, "DIRECTORY_ENTRY_EXPORT", None)
        if exports is None:
            return None
        symbols = [(s.ordinal, s.name, s.forwarder, None if s.forwarder else s.address)
                   for s in exports.symbols]
        return (pe.get_string_at_rva(exports.struct.Name), exports.struct.Base, symbols)

    def exports(self):
        self.differ("exports", self.export_list(self.a), self.export_list(self.b))

    @staticmethod
    def relocation_set(pe):
        entries = set()
        for block in getattr(pe, "DIRECTORY_ENTRY_BASERELOC", []):
            entries.update((e.rva, e.type) for e in block.entries if e.type != 0)
        return entries

    def relocations(self):
        if self.is_dll():
            self.differ("base relocations", self.relocation_set(self.a),
                        self.relocation_set(self.b))
        else:
            self.differ("base relocations", set(), self.relocation_set(self.b))

    @staticmethod
    def resource_list(pe):
        result = []

        def key(entry):
            return entry.name.string if entry.name is not None else entry.id

        def walk(directory, path):
            for entry in directory.entries:
                here = path + (key(entry),)
                if hasattr(entry, "directory"):
                    walk(entry.directory, here)
                else:
                    d = entry.data.struct
                    blob = pe.get_data(d.OffsetToData, d.Size)
                    result.append((here, d.Size, d.CodePage, blob))

        root = getattr(pe, "DIRECTORY_ENTRY_RESOURCE", None)
        if root is not None:
            walk(root, ())
        return result

    def resources(self):
        ra, rb = self.resource_list(self.a), self.resource_list(self.b)
        self.differ("resource entries", [r[:3] for r in ra], [r[:3] for r in rb])
        for x, y in zip(ra, rb):
            if x[3] != y[3]:
                self.problems.append(f"resource {x[0]}: data differs")

    @staticmethod
    def tls(pe):
        entry = getattr(pe, "DIRECTORY_ENTRY_TLS", None)
        if entry is None:
            return None
        s = entry.struct
        callbacks = []
        address = s.AddressOfCallBacks
        while address:
            value = pe.get_dword_at_rva(address - pe.OPTIONAL_HEADER.ImageBase)
            if not value:
                break
            callbacks.append(value)
            address += 4
        return (s.StartAddressOfRawData, s.EndAddressOfRawData, s.AddressOfIndex,
                s.AddressOfCallBacks, callbacks)

    def tls_directory(self):
        self.differ("TLS", self.tls(self.a), self.tls(self.b))

    def run(self):
        self.headers()
        self.sections()
        self.imports()
        self.exports()
        self.relocations()
        self.resources()
        self.tls_directory()
        return self.problems


def main(argv):
    if len(argv) != 3:
        print(__doc__.strip().splitlines()[2].strip())
        return 2
    try:
        original, restored = pefile.PE(argv[1]), pefile.PE(argv[2])
    except (OSError, pefile.PEFormatError) as error:
        print(f"cannot parse: {error}")
        return 2
    problems = Comparison(original, restored).run()
    for line in problems:
        print(line)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
