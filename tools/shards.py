"""Test shards: several Wine prefixes of one build, so that tests run side by side.

A shard is a prefix of its own (its own wineserver, registry, windows and named objects) with its
own service stand-in. Shard 0 is the build's usual prefix, BUILD/wineprefix, with the stand-in of
BUILD/servicestub/stub.json, so a program run by hand and `make demo` use it; shard K > 0 lives in
BUILD/shards/K/.

CORV_SHARDS (default 1) is how many a suite uses: tools/suites.py sets it and hands ctest a
resource spec with that many "shards", and every test asks for one (RESOURCE_GROUPS shards:1), so
ctest gives each running test a shard no other running test has, in CTEST_RESOURCE_GROUP_0_SHARDS.
A test run without that (ctest by hand, a program run by wine.py) takes shard 0 and holds its lock
file while it runs, so such runs never overlap either. CORV_SHARD names the shard a process
already holds, for the programs it starts. The set-up steps of the prefix and the fixtures run
once per shard, side by side (`wine.py each-shard`).
"""
import fcntl
import os
import subprocess
import sys
import threading
import time

# Each shard costs a wineserver, a service stand-in and the test's own processes.
MEMORY_PER_SHARD = 1536 * 1024 * 1024


def count():
    try:
        return max(1, int(os.environ.get("CORV_SHARDS", "1")))
    except ValueError:
        return 1


def default_count(jobs):
    """Shards for a suite run with JOBS jobs: one for every two (a Wine test keeps about two cores
    busy: the test, its wineserver and the programs it starts; with one shard a core, window tests
    were seen to lose a key or a focus change under the load), bounded by the memory available."""
    jobs = max(1, jobs // 2)
    try:
        with open("/proc/meminfo") as f:
            info = dict(line.split(":", 1) for line in f)
        available = int(info["MemAvailable"].split()[0]) * 1024
    except (OSError, KeyError, ValueError):
        return max(1, jobs)
    return max(1, min(jobs, available // MEMORY_PER_SHARD))


def folder(build, shard):
    return build if shard == 0 else os.path.join(build, "shards", str(shard))


def prefix(build, shard):
    return os.path.join(folder(build, shard), "wineprefix")


def stub_state(build, shard):
    if shard == 0:
        return os.path.join(build, "servicestub", "stub.json")
    return os.path.join(folder(build, shard), "servicestub", "stub.json")


def assigned():
    """The shard this process was given (by ctest, else by its parent), or None."""
    if os.environ.get("CTEST_RESOURCE_GROUP_COUNT"):
        for item in os.environ.get("CTEST_RESOURCE_GROUP_0_SHARDS", "").split(","):
            key, _, value = item.partition(":")
            if key == "id" and value.isdigit():
                return int(value)
    if os.environ.get("CORV_SHARD", "").isdigit():
        return int(os.environ["CORV_SHARD"])
    return None


def hold(build):
    """The shard for this process: the assigned one, else shard 0 once its lock file is ours.
    Returns (shard, lock file or None); the lock is released when the process ends (the file is
    not inherited by the programs it starts)."""
    shard = assigned()
    if shard is not None:
        return shard, None
    path = os.path.join(build, "shards", "0.lock")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    lock = open(path, "w")
    while True:
        try:
            fcntl.flock(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
            return 0, lock
        except BlockingIOError:
            time.sleep(0.2)


def write_resource_spec(build, n):
    """The ctest resource spec that offers N shards; returns its path."""
    path = os.path.join(build, "shards", "resources.json")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    shards = ", ".join('{"id": "%d", "slots": 1}' % k for k in range(n))
    with open(path, "w") as f:
        f.write('{"version": {"major": 1, "minor": 0}, "local": [{"shards": [%s]}]}\n' % shards)
    return path


def each(build, argv, label):
    """Runs argv once per shard, side by side, each with CORV_SHARD and CORV_STUB_STATE (the
    shard's stand-in) set; prints the output of each run that failed and returns 0 only when every
    run succeeded."""
    n = count()
    results = [None] * n

    def run(k):
        env = dict(os.environ, CORV_SHARD=str(k), CORV_STUB_STATE=stub_state(build, k))
        try:
            r = subprocess.run(argv, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                               stdin=subprocess.DEVNULL)
            results[k] = (r.returncode, r.stdout.decode(errors="replace"))
        except OSError as e:
            results[k] = (127, f"{label}: cannot run {argv[0]}: {e}\n")

    threads = [threading.Thread(target=run, args=(k,)) for k in range(n)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    failed = 0
    for k, (rc, out) in enumerate(results):
        if rc != 0 or n == 1:
            sys.stdout.write(out)
        if rc != 0:
            print(f"{label}: shard {k} failed (exit {rc})")
            failed += 1
    if n > 1:
        print(f"{label}: {n - failed} of {n} shards done")
    return 1 if failed else 0
