#!/usr/bin/env python3
"""Runs the test suite of each build this machine can run, and says which ran.

  suites.py [-j N] [ctest arguments...]

The suite of build64/ (x86_64, wine64) runs on every machine; the suite of build/ (the shipped
i686 deliverables, wine32) runs where the machine executes 32-bit programs and is skipped, with a
note, where it cannot. Both suites are the same tests. Exits non-zero when a suite that ran
failed, or when no suite could run at all.
"""
import os
import re
import subprocess
import sys

TOOLS = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, TOOLS)
import wine  # noqa: E402

# The order they run in: the suite every machine has first.
SUITES = ("x86_64", "i686")


def run_suite(build, ctest_args):
    """Runs ctest in BUILD, passing its output through; returns (exit code, passed, failed)."""
    p = subprocess.Popen(["ctest", "--output-on-failure"] + ctest_args, cwd=build,
                         stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                         errors="replace")
    passed = failed = None
    for line in p.stdout:
        sys.stdout.write(line)
        m = re.match(r"\d+% tests passed, (\d+) tests? failed out of (\d+)", line)
        if m:
            failed, total = int(m.group(1)), int(m.group(2))
            passed = total - failed
    sys.stdout.flush()
    return p.wait(), passed, failed


def main():
    args = sys.argv[1:]
    results = []
    for arch in SUITES:
        info = wine.ARCHES[arch]
        build = os.path.join(wine.ROOT, info["build"])
        what = f"{info['label']} suite ({info['build']}/, {os.path.basename(info['loader'])})"
        if not os.path.exists(os.path.join(build, "CTestTestfile.cmake")):
            results.append((what, "FAILED: the build is missing (run `make build`)", 0, 1))
            continue
        if not wine.can_run(arch):
            if arch == "x86_64":
                results.append((what, f"FAILED: {info['loader']} does not run here "
                                      "(is wine64 installed?)", 0, 1))
                continue
            results.append((what, f"skipped: this machine cannot run {info['label']} programs "
                                  f"({info['loader']} does not execute here)", 0, 0))
            continue
        print(f"\n== {what}\n", flush=True)
        rc, passed, failed = run_suite(build, args)
        if passed is None:
            results.append((what, f"FAILED: ctest ran no test (exit {rc})", 0, 1))
        elif rc != 0 or failed:
            results.append((what, f"FAILED: {passed} passed, {failed} failed", passed, failed or 1))
        else:
            results.append((what, f"ran: all {passed} tests passed", passed, 0))

    print("\n== Test suites")
    for what, outcome, _, _ in results:
        print(f"  {what}: {outcome}")
    total_passed = sum(r[2] for r in results)
    total_failed = sum(r[3] for r in results)
    ran = [r for r in results if r[1].startswith("ran")]
    print(f"tests: {total_passed} passed, {total_failed} failed")
    if total_failed or not ran:
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
