#!/usr/bin/env python3
"""Runs widl and passes its output on, less two warnings that every type library importing
stdole2.tlb beside oaidl.idl draws: IDispatch and the stdole library are then seen twice
("duplicate uuid"), which is harmless. Exits with widl's exit code.

In a C++ header (-h), widl writes a BSTR parameter's [defaultvalue("")] as the default argument
L"", which is no BSTR (no length prefix) and which C++ refuses to convert to one: such a default
becomes nullptr, the empty BSTR. A BSTR default other than "" is refused (it cannot be kept)."""
import re
import subprocess
import sys

HARMLESS = (
    "warning: duplicate uuid {00020430-0000-0000-c000-000000000046}",  # stdole
    "warning: duplicate uuid {00020400-0000-0000-c000-000000000046}",  # IDispatch
)

r = subprocess.run(sys.argv[1:], stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
for line in r.stdout.decode(errors="replace").splitlines():
    if line.strip() not in HARMLESS:
        print(line, file=sys.stderr)
if r.returncode != 0:
    sys.exit(r.returncode)

args = sys.argv[1:]
if "-h" in args and "-o" in args:
    header = args[args.index("-o") + 1]
    with open(header, encoding="utf-8", errors="surrogateescape") as f:
        text = f.read()
    if re.search(r'\bBSTR \w+ = L"[^"]+"', text):
        print(f"{header}: a BSTR [defaultvalue] other than \"\" has no C++ form", file=sys.stderr)
        sys.exit(1)
    fixed = re.sub(r'(\bBSTR \w+) = L""', r"\1 = nullptr", text)
    if fixed != text:
        with open(header, "w", encoding="utf-8", errors="surrogateescape") as f:
            f.write(fixed)
sys.exit(0)
