#!/usr/bin/env python3
"""Runs the test suites of both builds and says how each ran.

  suites.py [--whole-i686] [-j N] [ctest arguments...]

The suite of build64/ (x86_64, wine64) and the suite of build/ (the shipped i686 deliverables,
wine32) are the same tests. The 32-bit suite runs whole where the run has WHOLE_I686_JOBS
jobs or more (-j), or where --whole-i686 asks for it (`make test32`); with fewer, only its tests
labelled "shipped" run (every deliverable and stand-in started once, the road): on a machine of
two cores the whole of both did not fit CI's time (README). The 32-bit
suite runs natively where the kernel executes 32-bit programs, else under qemu-i386 in one
emulation namespace for the whole suite (tools/wine.py); a machine that can do neither fails it,
with the reason. SUITES=x86_64 (or i686) runs one suite only and says the other was skipped.
Exits non-zero when a suite failed or did not run, or when a Wine process of a build's prefixes
still runs after the suites (tools/leftovers.py names and ends it). Interrupted (Ctrl+C), it ends
every Wine process of the builds' prefixes and the keepers of their services before it exits.

With -j N the tests run N at a time, each in a shard (a Wine prefix with its own service
stand-in, tools/shards.py) that no other running test has: N shards, fewer where memory is short.
"""
import os
import re
import subprocess
import sys

TOOLS = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, TOOLS)
import leftovers  # noqa: E402
import shards  # noqa: E402
import wine  # noqa: E402

# The order they run in: the suite every machine has first.
SUITES = ("x86_64", "i686")
# From this many jobs on, the whole 32-bit suite fits CI's time under emulation too (README).
WHOLE_I686_JOBS = 4


def jobs_of(args):
    """The -j/--parallel value of ctest's arguments (1 when none is given)."""
    for i, a in enumerate(args):
        m = re.fullmatch(r"(?:-j|--parallel)=?(\d*)", a)
        if m:
            value = m.group(1) or (args[i + 1] if i + 1 < len(args) else "")
            return int(value) if value.isdigit() else os.cpu_count() or 1
    return 1


def run_suite(build, ctest_args, wrapper=()):
    """Runs ctest in BUILD with its shards, passing its output through; returns (exit code,
    passed, failed)."""
    n = shards.default_count(jobs_of(ctest_args))
    os.environ["CORV_SHARDS"] = str(n)
    spec = shards.write_resource_spec(build, n)
    print(f"{n} shard(s): {n} tests at a time, each in a Wine prefix of its own", flush=True)
    # A test that fails is run once more, and said: on a loaded machine some window tests have
    # been seen to lose a click or a focus change once (README, "Shards").
    p = subprocess.Popen(list(wrapper) + ["ctest", "--output-on-failure", "--repeat", "until-pass:2",
                                          "--resource-spec-file", spec] + ctest_args, cwd=build,
                         stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                         errors="replace")
    passed = failed = None
    own = 0.0
    seen_failing = []
    try:
        for line in p.stdout:
            sys.stdout.write(line)
            m = re.search(r"Test +#\d+: (\S+) .*\*\*\*", line)
            if m:
                seen_failing.append(m.group(1))
            m = re.match(r"\d+% tests passed, (\d+) tests? failed out of (\d+)", line)
            if m:
                failed, total = int(m.group(1)), int(m.group(2))
                passed = total - failed
            m = re.search(r"Test +#\d+: .*? ([\d.]+) sec$", line.rstrip())
            if m:
                own += float(m.group(1))
    except KeyboardInterrupt:
        # ctest got the interrupt too: it ends its tests; then it is ended.
        try:
            p.wait(timeout=30)
        except subprocess.TimeoutExpired:
            p.kill()
            p.wait()
        raise
    print(f"The tests' own times add up to {own:.1f} sec")
    if seen_failing:
        print("Failed once and ran again: " + ", ".join(seen_failing))
    sys.stdout.flush()
    return p.wait(), passed, failed


def run_suites(args, whole_asked, results, started):
    """Runs each suite asked for (SUITES), adding its outcome to RESULTS and its build, once it
    starts, to STARTED."""
    asked = os.environ.get("SUITES", " ".join(SUITES)).split()
    for arch in SUITES:
        info = wine.ARCHES[arch]
        build = os.path.join(wine.ROOT, info["build"])
        what = f"{info['label']} suite ({info['build']}/, {os.path.basename(info['loader'])})"
        if arch not in asked:
            results.append((what, "skipped: not asked for (SUITES)", 0, 0))
            continue
        if not os.path.exists(os.path.join(build, "CTestTestfile.cmake")):
            results.append((what, "FAILED: the build is missing (run `make build`)", 0, 1))
            continue
        if not wine.can_run(arch):
            results.append((what, f"FAILED: cannot run here: {wine.describe_runner(arch)}", 0, 1))
            continue
        how = "ran " + wine.describe_runner(arch)
        suite_args = args
        if arch == "i686":
            how += ", " + i686_scope(whole_asked, jobs_of(args))
            if not whole(whole_asked, jobs_of(args)):
                suite_args = ["-L", "shipped"] + args
        wrapper = [sys.executable, os.path.join(TOOLS, "wine.py"), "emulated"] \
            if wine.needs_namespace(arch) else []
        print(f"\n== {what}: {how}\n", flush=True)
        started.append(build)
        rc, passed, failed = run_suite(build, suite_args, wrapper)
        if passed is None:
            results.append((what, f"FAILED ({how}): ctest ran no test (exit {rc})", 0, 1))
        elif rc != 0 or failed:
            results.append((what, f"FAILED ({how}): {passed} passed, {failed} failed",
                            passed, failed or 1))
        else:
            results.append((what, f"{how}: all {passed} tests passed", passed, 0))


def main():
    args = sys.argv[1:]
    whole_asked = "--whole-i686" in args
    args = [a for a in args if a != "--whole-i686"]
    results = []
    started = []  # the builds whose suite ran: their prefixes are checked at the end
    try:
        run_suites(args, whole_asked, results, started)
    except KeyboardInterrupt:
        print("\n== Interrupted: ending every Wine process of the builds' prefixes", flush=True)
        for p in leftovers.end(started):
            print(f"  ended {p}")
        return 130

    print("\n== Nothing left running", flush=True)
    if started and leftovers.check(started, "closing check") != 0:
        results.append(("closing check", "FAILED: processes were left running (above)", 0, 1))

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


def whole(asked, jobs):
    return asked or jobs >= WHOLE_I686_JOBS


def i686_scope(asked, jobs):
    """Which of the 32-bit suite runs, and why, for its closing line."""
    if asked:
        return "the whole suite (asked for)"
    if jobs >= WHOLE_I686_JOBS:
        return f"the whole suite ({jobs} jobs; from {WHOLE_I686_JOBS} on it runs whole)"
    return (f"the tests labelled shipped ({jobs} jobs; from {WHOLE_I686_JOBS} on the whole suite "
            "runs; make test32 runs it whole anywhere)")


if __name__ == "__main__":
    sys.exit(main())
