#!/usr/bin/env python3
"""Runs widl and passes its output on, less two warnings that every type library importing
stdole2.tlb beside oaidl.idl draws: IDispatch and the stdole library are then seen twice
("duplicate uuid"), which is harmless. Exits with widl's exit code."""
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
sys.exit(r.returncode)
