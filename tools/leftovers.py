#!/usr/bin/env python3
"""The Wine processes that a command of the project left running in a build's prefixes.

  leftovers.py [--grace SECONDS] BUILD...     exit 1, naming them, when any process of the
                                               builds' prefixes still runs after SECONDS

Every Wine process of a prefix (its wineserver, the services Wine starts with the first program,
explorer, and every program a test or the demo started, local COM servers among them) ends by
itself a few seconds after the last program of the prefix: the services wind down, then the
wineserver. So whatever still runs once `make test`, `make test32` or `make demo` is done is a
leak: something still holds the prefix. `check` waits a little for the wind-down, then names
every process still there with its prefix and fails; it also ends them (wineserver -k, then
SIGKILL), so a failed run leaves nothing behind either, and the next run starts clean.
`end` does the same without a verdict, for a run that was interrupted (Ctrl+C).

A process belongs to a build when its WINEPREFIX lies in the build folder and it runs a Wine
binary (/usr/lib/wine/...) or qemu-i386 (which runs every program of the 32-bit prefixes where
the kernel cannot): a shell or editor that merely has WINEPREFIX exported is not one. The
watchers that keep a shard's services running (tools/keeper.py) and the shards' service stand-ins
(tools/servicestub, which ctest's fixture or the demo stops) are counted too.
"""
import argparse
import os
import signal
import subprocess
import sys
import time

TOOLS = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, TOOLS)
sys.path.insert(0, os.path.join(TOOLS, "servicestub"))
import keeper  # noqa: E402
import servicestub  # noqa: E402
import shards  # noqa: E402
import wine  # noqa: E402

WINE_DIR = os.path.dirname(wine.ARCHES["x86_64"]["loader"]) + "/"
WINESERVER = wine.ARCHES["x86_64"]["server"]  # serves the prefixes of both arches
# Wine's services end a few seconds after the last program, the wineserver (-p0) as soon as they
# are gone; under emulation on a loaded machine that takes longer.
GRACE_SECONDS = 60
KILL_SECONDS = 30
# What stands in Process.exe for the two kinds of process of ours that are no Wine process.
KEEPER = "keeper watcher"
STAND_IN = "service stand-in"


class Process:
    def __init__(self, pid, prefix, exe, argv, where=None):
        self.pid, self.prefix, self.exe, self.argv = pid, prefix, exe, argv
        self.where = where or f"prefix {prefix}"

    def name(self):
        """What the process runs, as a person would name it: the Windows program and its
        arguments, without the loader or qemu in front."""
        argv = list(self.argv)
        while len(argv) > 1 and (os.path.basename(argv[0]).startswith("qemu-i386") or
                                 argv[0].startswith(WINE_DIR) and "wineserver" not in argv[0]):
            argv = argv[1:]
        if argv and argv[0].startswith(WINE_DIR):
            argv[0] = os.path.basename(argv[0])
        text = " ".join(argv) or os.path.basename(self.exe)
        return text if len(text) <= 120 else text[:117] + "..."

    def __str__(self):
        return f"pid {self.pid} {self.name()} ({self.where})"


def _read(path):
    with open(path, "rb") as f:
        return f.read()


def _prefix_of(pid):
    for item in _read(f"/proc/{pid}/environ").split(b"\0"):
        if item.startswith(b"WINEPREFIX="):
            return os.path.realpath(item[len(b"WINEPREFIX="):].decode(errors="replace"))
    return None


def _is_wine_binary(exe):
    return exe.startswith(WINE_DIR) or os.path.basename(exe).startswith("qemu-i386")


def _ancestors():
    pids, pid = set(), os.getpid()
    while pid > 1 and pid not in pids:
        pids.add(pid)
        try:
            pid = int(_read(f"/proc/{pid}/stat").rsplit(b")", 1)[1].split()[1])
        except (OSError, ValueError, IndexError):
            break
    return pids


def processes(builds):
    """The Wine processes running in a prefix inside one of the build folders, the shards' keeper
    watchers and service stand-ins; this process and its parents left out."""
    roots = [os.path.realpath(b) + os.sep for b in builds]
    mine = _ancestors()
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit() or int(entry) in mine:
            continue
        pid = int(entry)
        try:
            exe = os.readlink(f"/proc/{pid}/exe")
            prefix = _prefix_of(pid)
            argv = [a.decode(errors="replace") for a in _read(f"/proc/{pid}/cmdline").split(b"\0") if a]
        except (OSError, ValueError):
            continue  # gone, a kernel thread, or not ours to read
        if not prefix or not _is_wine_binary(exe):
            continue
        if any((prefix + os.sep).startswith(root) for root in roots):
            found.append(Process(pid, prefix, exe, argv))
    for build in builds:
        for shard in keeper.existing_shards(build):
            pid = keeper.watcher_pid(build, shard)
            if pid and pid not in mine:
                found.append(Process(pid, None, KEEPER, ["tools/keeper.py watcher"], _shard(build, shard)))
            state = shards.stub_state(build, shard)
            pid = servicestub.read_state(state).get("pid")
            if isinstance(pid, int) and pid not in mine and servicestub.is_our_process(pid, state):
                found.append(Process(pid, None, STAND_IN, ["tools/servicestub serve"], _shard(build, shard)))
    return found


def wait_gone(builds, seconds):
    """Waits up to SECONDS for every process of the builds' prefixes to end; returns those left."""
    deadline = time.monotonic() + seconds
    left = processes(builds)
    while left and time.monotonic() < deadline:
        time.sleep(0.5)
        left = processes(builds)
    return left


def end(builds):
    """Ends every process of the builds' prefixes: the keepers and service stand-ins first, then
    each prefix's wineserver with all its programs (wineserver -k), then whatever is left, with
    SIGKILL. Returns the processes there were."""
    there = processes(builds)
    for build in builds:
        keeper.release(build)
        for shard in keeper.existing_shards(build):
            servicestub.stop(shards.stub_state(build, shard), quiet=True)
    for prefix in sorted({p.prefix for p in there if p.prefix}):
        env = dict(os.environ, WINEPREFIX=prefix)
        try:
            subprocess.run([WINESERVER, "-k"], env=env, stdin=subprocess.DEVNULL,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=KILL_SECONDS)
        except (OSError, subprocess.TimeoutExpired):
            pass
    for p in wait_gone(builds, 5):
        try:
            os.kill(p.pid, signal.SIGKILL)
        except OSError:
            pass
    wait_gone(builds, KILL_SECONDS)
    return there


def check(builds, label, grace=GRACE_SECONDS):
    """The closing check of a command: 0 when nothing of the builds' prefixes runs once the
    prefixes have had GRACE seconds to wind down; else names each process left, ends them all
    and returns 1."""
    left = wait_gone(builds, grace)
    if not left:
        print(f"{label}: no Wine process of {', '.join(_shown(b) for b in builds)} is left running",
              flush=True)
        return 0
    print(f"{label}: FAILED: {len(left)} process(es) that the run started still ran {grace:g} s "
          "after its last step (a leak: something holds them):", flush=True)
    for p in sorted(left, key=lambda p: (p.where, p.pid)):
        print(f"  {p}")
    end(builds)
    still = processes(builds)
    if still:
        print(f"{label}: could not end: " + "; ".join(str(p) for p in still))
    else:
        print(f"{label}: ended them")
    sys.stdout.flush()
    return 1


def _shard(build, shard):
    return f"shard {shard} of {_shown(build)}"


def _shown(build):
    return os.path.relpath(build, os.path.dirname(TOOLS)) + "/"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--grace", type=float, default=GRACE_SECONDS)
    parser.add_argument("--label", default="leftovers")
    parser.add_argument("builds", nargs="+")
    args = parser.parse_args()
    return check([os.path.abspath(b) for b in args.builds], args.label, args.grace)


if __name__ == "__main__":
    sys.exit(main())
