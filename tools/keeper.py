"""Keeps each shard's Wine services running for the length of a suite.

Wine starts a prefix's services with the first program and ends them a few seconds after the
last one; a test that starts alone pays that start again (1.5 s instead of 0.6 s a program under
wine64, more under emulation), and so does every set-up step of the prefix. So `wine.py prefix
--keep KEEPER` starts, in each shard, a watcher (this module, `wine.py _keeper`) that runs
KEEPER (tools/shardkeeper) in the prefix until one of these happens:

- the fixture test prefix.release (`wine.py release`) asks it to stop, after the last test;
- the process that ran the prefix's creation (ctest) is gone, so an interrupted suite leaves
  nothing running for long;
- the keeper ends by itself.

The watcher's pid is in the shard's keeper.pid while the keeper runs, its output in keeper.log.
"""
import os
import signal
import subprocess
import sys
import threading
import time

import shards

READY_SECONDS = 300  # a first program start in a shard under emulation on a loaded machine
STOP_SECONDS = 30


def pid_file(build, shard):
    return os.path.join(shards.folder(build, shard), "keeper.pid")


def log_file(build, shard):
    return os.path.join(shards.folder(build, shard), "keeper.log")


def start(build, shard, watcher_argv):
    """Starts the shard's watcher (watcher_argv runs `wine.py _keeper ...`) in a session of its own
    and waits until its keeper runs. Returns None, or why it does not run."""
    stop(build, shard)
    path = pid_file(build, shard)
    with open(log_file(build, shard), "w") as log:
        # Not ctest's pipes: a process holding them would keep ctest waiting for the test's end.
        watcher = subprocess.Popen(watcher_argv, stdin=subprocess.DEVNULL, stdout=log,
                                   stderr=subprocess.STDOUT, start_new_session=True)
    deadline = time.monotonic() + READY_SECONDS
    while time.monotonic() < deadline:
        if os.path.exists(path):
            return None
        if watcher.poll() is not None:
            return f"it ended with exit {watcher.returncode} (see {log_file(build, shard)})"
        time.sleep(0.1)
    watcher.kill()
    return f"it was not running after {READY_SECONDS} s (see {log_file(build, shard)})"


def alive(pid):
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    except PermissionError:
        return True
    return True


def watch(build, shard, suite_pid, keeper_argv, env):
    """The watcher: runs the keeper until it is asked to stop or the suite is gone."""
    stopping = threading.Event()
    signal.signal(signal.SIGTERM, lambda *_: stopping.set())
    keeper = subprocess.Popen(keeper_argv, env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT)
    first = keeper.stdout.readline()
    sys.stdout.buffer.write(first)
    sys.stdout.flush()
    if b"shardkeeper: ready" not in first:
        keeper.kill()
        print(f"keeper: did not start (exit {keeper.wait()})")
        return 1

    def drain():
        for line in keeper.stdout:
            sys.stdout.buffer.write(line)
            sys.stdout.flush()

    threading.Thread(target=drain, daemon=True).start()
    path = pid_file(build, shard)
    with open(path + ".new", "w") as f:
        f.write(f"{os.getpid()}\n")
    os.replace(path + ".new", path)
    why = "asked to stop"
    while not stopping.wait(1):
        if keeper.poll() is not None:
            why = f"the keeper ended by itself (exit {keeper.returncode})"
            break
        if not alive(suite_pid):
            why = f"the suite (pid {suite_pid}) is gone"
            break
    keeper.stdin.close()
    try:
        keeper.wait(timeout=STOP_SECONDS)
    except subprocess.TimeoutExpired:
        keeper.kill()
        keeper.wait()
        why += f"; the keeper did not end within {STOP_SECONDS} s and was killed"
    try:
        os.unlink(path)
    except FileNotFoundError:
        pass
    print(f"keeper: stopped: {why}")
    return 0


def watcher_pid(build, shard):
    """The pid of the shard's running watcher, or None."""
    try:
        with open(pid_file(build, shard)) as f:
            pid = int(f.read().strip())
        with open(f"/proc/{pid}/cmdline", "rb") as f:
            if b"_keeper" not in f.read():
                return None
    except (OSError, ValueError):
        return None
    return pid


def stop(build, shard):
    """Stops the shard's watcher, if one runs, and waits for its end. Returns whether it ended."""
    pid = watcher_pid(build, shard)
    if pid is None:
        return True
    try:
        os.kill(pid, signal.SIGTERM)
    except ProcessLookupError:
        return True
    deadline = time.monotonic() + STOP_SECONDS + 10
    while time.monotonic() < deadline:
        if not alive(pid) or watcher_pid(build, shard) != pid:
            return True
        time.sleep(0.1)
    return False


def existing_shards(build):
    found = [0]
    root = os.path.join(build, "shards")
    if os.path.isdir(root):
        found += sorted(int(d) for d in os.listdir(root) if d.isdigit())
    return found


def release(build):
    """Stops the watchers of every shard of the build; returns 0 when all ended."""
    failed = [k for k in existing_shards(build) if not stop(build, k)]
    for k in failed:
        print(f"wine.py release: the keeper of shard {k} did not end (see {log_file(build, k)})")
    return 1 if failed else 0
