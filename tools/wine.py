#!/usr/bin/env python3
"""Runs the project's Windows programs and scripts under Wine, in the prefix of a build.

  wine.py prefix [--keep KEEPER]      create the build's test prefix if it is missing (idempotent);
                                      with --keep, keep its services running until `wine.py
                                      release` with the program KEEPER (tools/keeper.py)
  wine.py release                     stop what `prefix --keep` started, in every shard
  wine.py gtest PROGRAM [ARGS...]     run a GoogleTest program; passes only on its own success line
  wine.py jscript [--with FILE]... SCRIPT [ARGS...]
                                      run a JScript test under cscript with tools/jstest.js,
                                      tools/stubclient.js and each FILE in front of it
  wine.py run PROGRAM [ARGS...]       run any program; exit code passed through
  wine.py reg ARGS...                 wine reg ARGS (for tests that look at the registry)
  wine.py can-run ARCH                exit 0 when this machine runs ARCH (i686 or x86_64) programs;
                                      prints how ("natively", "under qemu-i386 10.0.2") or why not
  wine.py emulated COMMAND [ARGS...]  run COMMAND where every i386 program runs under qemu-i386
  wine.py each-shard COMMAND [ARGS...]
                                      run COMMAND once for each test shard, side by side

Tests run in shards, prefixes of their own (tools/shards.py); a program run by hand uses shard 0,
the build's usual prefix. The build folder decides loader, prefix and arch: CORV_BUILD_DIR when set (ctest sets it), else
the build that holds PROGRAM, else build/ where this machine runs 32-bit programs and build64/
where it does not. Each build has its own prefix, BUILD/wineprefix: a 32-bit one run by wine32
for the i686 build, a win64 one run by wine64 for the x86_64 build. Both are served by the 64-bit
wineserver.

Where the kernel cannot execute 32-bit programs, the i686 build runs under qemu-i386 (user-mode
emulation, fetched by tools/setup.sh): the command enters a user and mount namespace of its own
(`unshare -Urm`) with a private binfmt_misc instance that hands every i386 program to qemu, so
Wine's own re-executions and every child process are emulated too and the machine is left
untouched. A command already inside such a namespace (CORV_I386_QEMU is set) stays in it, so a
whole suite runs in one. CORV_I386=qemu emulates even where the kernel runs 32-bit programs.

Wine exits 0 when it cannot start a program at all (wine32 missing, broken prefix), so a pass
is never judged by the exit code alone: a test program must print its own success line.
"""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

TOOLS = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(TOOLS)
sys.path.insert(0, TOOLS)
import keeper  # noqa: E402
import shards  # noqa: E402

# The loaders are called directly: the `wine` wrapper script picks the 32-bit loader whenever its
# file exists, even on a machine that cannot execute it.
ARCHES = {
    "i686": {"loader": "/usr/lib/wine/wine", "server": "/usr/lib/wine/wineserver64",
             "winearch": "win32", "build": "build", "label": "32-bit"},
    "x86_64": {"loader": "/usr/lib/wine/wine64", "server": "/usr/lib/wine/wineserver64",
               "winearch": "win64", "build": "build64", "label": "64-bit"},
}

BUILD = PREFIX = ARCH = SHARD = None
SHARD_LOCK = None  # held while this process runs programs in shard 0 without ctest's assignment


def build_arch(build):
    """The arch a build folder was configured for (its corv-arch file, written by CMake)."""
    try:
        with open(os.path.join(build, "corv-arch")) as f:
            arch = f.read().strip()
    except OSError:
        return None
    return arch if arch in ARCHES else None


def loader_runs(arch, env=None, prefix_cmd=(), timeout=60):
    """Whether the arch's Wine loader starts and answers its version (a 64-bit-only kernel gives
    "Exec format error" for every 32-bit program, although wine32 installs cleanly)."""
    try:
        r = subprocess.run(list(prefix_cmd) + [ARCHES[arch]["loader"], "--version"],
                           stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                           stdin=subprocess.DEVNULL, env=env, timeout=timeout)
    except (OSError, subprocess.TimeoutExpired):
        return False
    return r.returncode == 0 and b"wine-" in r.stdout


# qemu-user before 10 was measured unusable for Wine (minutes a process, crashes); see setup.sh.
QEMU_MIN_MAJOR = 10
QEMU_FETCHED = os.path.join(ROOT, "build", "qemu-user", "usr", "bin", "qemu-i386")
# i386 ELF executables: the ELF identity and the header's e_type (2, executable; 3, shared) and
# e_machine (3, i386); the mask lets e_type be either.
BINFMT_I386 = (r":corv-i386:M::\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00"
               r"\x02\x00\x03\x00:\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff"
               r"\xff\xff\xff\xfe\xff\xff\xff:{qemu}:F")


def qemu_version(path):
    """"10.0.2" for a qemu-i386 binary, or None."""
    try:
        r = subprocess.run([path, "--version"], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                           stdin=subprocess.DEVNULL, timeout=30)
    except (OSError, subprocess.TimeoutExpired):
        return None
    m = re.match(rb"qemu-i386 version (\d+)\.(\d+)(?:\.(\d+))?", r.stdout)
    return m.group(0).split()[-1].decode() if m else None


def find_qemu():
    """(path, version) of the first usable qemu-i386, or (None, why none is usable)."""
    candidates = [os.environ.get("CORV_QEMU_I386"), QEMU_FETCHED,
                  shutil.which("qemu-i386-static"), shutil.which("qemu-i386")]
    too_old = []
    for path in filter(None, candidates):
        if not os.access(path, os.X_OK):
            continue
        version = qemu_version(path)
        if version and int(version.split(".")[0]) >= QEMU_MIN_MAJOR:
            return path, version
        too_old.append(f"{path} ({version or 'no version'})")
    if too_old:
        return None, (f"qemu-i386 is older than {QEMU_MIN_MAJOR}.0: {', '.join(too_old)}; "
                      "run tools/setup.sh")
    return None, "no qemu-i386 is installed (tools/setup.sh fetches one)"


def emulated_command(argv, qemu):
    """argv as run inside a namespace of its own where qemu runs every i386 program."""
    return ["unshare", "-Urm", "--", sys.executable, os.path.abspath(__file__),
            "_in-namespace", qemu, "--"] + list(argv)


def enter_namespace(qemu, argv):
    """Inside `unshare -Urm`: mounts a private binfmt_misc, sends i386 programs to qemu, runs argv."""
    mnt = "/proc/sys/fs/binfmt_misc"
    r = subprocess.run(["mount", "-t", "binfmt_misc", "binfmt_misc", mnt],
                       stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=30)
    if r.returncode != 0:
        print("wine.py: cannot mount a private binfmt_misc (needs Linux 6.7 or later): "
              + r.stdout.decode(errors="replace").strip(), file=sys.stderr)
        return 1
    try:
        with open(os.path.join(mnt, "register"), "w") as f:
            f.write(BINFMT_I386.format(qemu=qemu))
    except OSError as e:
        print(f"wine.py: cannot register qemu-i386 with binfmt_misc: {e}", file=sys.stderr)
        return 1
    os.environ["CORV_I386_QEMU"] = qemu
    os.environ["CORV_I386_QEMU_VERSION"] = qemu_version(qemu) or "?"
    try:
        os.execvp(argv[0], argv)
    except OSError as e:
        print(f"wine.py: cannot run {argv[0]}: {e}", file=sys.stderr)
        return 127


_RUNNERS = {}


def runner(arch):
    """How this machine runs the arch's programs: ("native", ""), ("qemu", "path version") or
    (None, why not). Inside an emulation namespace i686 is "qemu"."""
    if arch in _RUNNERS:
        return _RUNNERS[arch]
    loader_path = ARCHES[arch]["loader"]
    if not os.path.exists(loader_path):
        result = (None, f"{loader_path} is not installed (run tools/setup.sh)")
    elif arch == "i686" and os.environ.get("CORV_I386_QEMU"):
        result = ("qemu", os.environ.get("CORV_I386_QEMU_VERSION", "?"))
    elif loader_runs(arch) and not (arch == "i686" and os.environ.get("CORV_I386") == "qemu"):
        result = ("native", "")
    elif arch != "i686":
        result = (None, f"{loader_path} does not execute here")
    else:
        qemu, detail = find_qemu()
        native = ("emulation is asked for (CORV_I386=qemu)" if os.environ.get("CORV_I386") == "qemu"
                  else f"{loader_path} does not execute here")
        if not qemu:
            result = (None, f"{native} and {detail}")
        elif loader_runs(arch, prefix_cmd=emulated_command([], qemu), timeout=120):
            result = ("qemu", detail)
        else:
            result = (None, f"{loader_path} does not start under qemu-i386 {detail} "
                            f"({qemu}; is unshare -Urm allowed here?)")
    _RUNNERS[arch] = result
    return result


def describe_runner(arch):
    """"natively", "under qemu-i386 10.0.2", or the reason the arch cannot run."""
    kind, detail = runner(arch)
    if kind == "native":
        return "natively"
    if kind == "qemu":
        return f"under qemu-i386 {detail}"
    return detail


def can_run(arch):
    return runner(arch)[0] is not None


def needs_namespace(arch):
    """Whether a command for the arch must first enter an emulation namespace."""
    return runner(arch)[0] == "qemu" and not os.environ.get("CORV_I386_QEMU")


def run_emulated_if_needed(arch, argv):
    """Replaces this process by argv (its own command line) run inside an emulation namespace when
    the arch needs one; returns when it does not."""
    if not needs_namespace(arch):
        return None
    qemu, _ = find_qemu()
    cmd = emulated_command(argv, qemu)
    sys.stdout.flush()
    os.execvp(cmd[0], cmd)


def default_build():
    arch = "i686" if can_run("i686") else "x86_64"
    return os.path.join(ROOT, ARCHES[arch]["build"])


def build_of(path):
    """The build folder that holds a host file, if any."""
    d = os.path.dirname(os.path.abspath(path))
    while d != os.path.dirname(d):
        if build_arch(d):
            return d
        d = os.path.dirname(d)
    return None


def use_build(build, shard=0):
    global BUILD, PREFIX, ARCH, SHARD
    BUILD = os.path.abspath(build)
    ARCH = build_arch(BUILD) or "i686"
    SHARD = shard
    PREFIX = os.environ.get("CORV_WINEPREFIX") or shards.prefix(BUILD, shard)


if os.environ.get("CORV_BUILD_DIR"):
    # A tool that imports this module (testca.py, say) works in the shard it was given.
    use_build(os.environ["CORV_BUILD_DIR"], shards.assigned() or 0)


def loader():
    return ARCHES[ARCH]["loader"]


def wine_env():
    env = dict(os.environ)
    env["WINEPREFIX"] = PREFIX
    env["CORV_SHARD"] = str(SHARD)
    env["WINEARCH"] = ARCHES[ARCH]["winearch"]
    env["WINELOADER"] = loader()
    env["WINESERVER"] = ARCHES[ARCH]["server"]
    # No Mono or Gecko install prompt; our own esent.dll and ieframe.dll beside the programs replace
    # Wine's (which Wine otherwise prefers even when the file beside the program is imported).
    env["WINEDLLOVERRIDES"] = "mscoree,mshtml=;esent=n,b;ieframe=n,b"
    env.setdefault("WINEDEBUG", "-all")
    env.pop("DISPLAY", None)
    add_service_stub(env)
    return env


def add_service_stub(env):
    """Passes the addresses of the shard's running service stand-in (tools/servicestub) to the
    program: its ports are chosen when it starts, so ctest can only say that a test uses it (by
    setting CORV_STUB_STATE)."""
    if not env.get("CORV_STUB_STATE"):
        return
    state = env["CORV_STUB_STATE"] = shards.stub_state(BUILD, SHARD)
    try:
        with open(state) as f:
            info = json.load(f)
        env["CORV_STUB_HTTP_URL"] = info["http_url"]
        env["CORV_STUB_HTTPS_URL"] = info["https_url"]
        env["CORV_STUB_HTTP_PORT"] = str(info["http_port"])
        env["CORV_STUB_HTTPS_PORT"] = str(info["https_port"])
        env["CORV_STUB_CA_FILE"] = info.get("ca_file", "")
    except (OSError, ValueError, KeyError) as e:
        print("wine.py: no service stand-in at %s (%s)" % (state, e), file=sys.stderr)


def windows_path(path):
    """The Z: drive path of a host file, for Windows programs that read "/" as an option."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def run(cmd, env=None, timeout=None, capture=True):
    """Runs cmd to its end. Output goes to a file, not a pipe: a process the program started
    (a COM local server, say) may inherit the handle and outlive it, and a pipe would then never
    reach its end."""
    if not capture:
        return subprocess.run(cmd, env=env or wine_env(), timeout=timeout, stdin=subprocess.DEVNULL)
    with tempfile.TemporaryFile() as out:
        with subprocess.Popen(cmd, env=env or wine_env(), stdout=out, stderr=subprocess.STDOUT,
                              stdin=subprocess.DEVNULL) as proc:
            try:
                proc.wait(timeout=timeout)
            except subprocess.TimeoutExpired:
                proc.kill()
                proc.wait()
                raise
        out.seek(0)
        return subprocess.CompletedProcess(cmd, proc.returncode, out.read())


def wine(argv, env=None, timeout=None, capture=True):
    """Runs a Windows program (a host path, or a name in the prefix's system folder)."""
    return run([loader()] + argv, env, timeout, capture)


def make_prefix():
    marker = os.path.join(PREFIX, ".corv-ready")
    if os.path.exists(marker):
        return 0
    label = ARCHES[ARCH]["label"]
    if not can_run(ARCH):
        print(f"wine.py: this machine cannot run {label} programs: {describe_runner(ARCH)}",
              file=sys.stderr)
        return 1
    os.makedirs(PREFIX, exist_ok=True)
    env = wine_env()
    # A new win64 prefix also tries its 32-bit half (syswow64), which fails harmlessly where
    # wine32 cannot run.
    r = wine(["wineboot", "-i"], env, timeout=600)
    if r.returncode != 0:
        sys.stdout.write(r.stdout.decode(errors="replace"))
        print("wine.py: wineboot failed", file=sys.stderr)
        return 1
    # The null display driver lets windows, dialogs, timers and COM apartments work without X.
    r = wine(["reg", "add", r"HKCU\Software\Wine\Drivers", "/v", "Graphics",
              "/t", "REG_SZ", "/d", "null", "/f"], env, timeout=120)
    run([ARCHES[ARCH]["server"], "-w"], env, timeout=120)
    if r.returncode != 0 or not os.path.exists(os.path.join(PREFIX, "system.reg")):
        sys.stdout.write(r.stdout.decode(errors="replace"))
        print("wine.py: could not configure the prefix", file=sys.stderr)
        return 1
    # A check that programs of this arch really start here (loader present, prefix sound).
    r = wine(["cmd", "/c", "echo", "corv-prefix-ok"], env, timeout=120)
    if b"corv-prefix-ok" not in r.stdout:
        sys.stdout.write(r.stdout.decode(errors="replace"))
        print("wine.py: the prefix cannot run programs", file=sys.stderr)
        return 1
    open(marker, "w").close()
    print(f"wine.py: {label} prefix ready at", PREFIX)
    return 0


def keep_services(program):
    """Starts the shard's keeper (tools/keeper.py); one that does not start only costs time, so
    it is said and the shard goes on without it."""
    why = keeper.start(BUILD, SHARD, [sys.executable, os.path.abspath(__file__), "_keeper",
                                      os.environ["CORV_SUITE_PID"], program])
    if why:
        print(f"wine.py: shard {SHARD}: the program that keeps the prefix's services running did "
              f"not start: {why}; the shard goes on without it")
    else:
        print(f"wine.py: shard {SHARD}: the prefix's services keep running until the suite ends")


# What Wine's start.exe prints when the loader could not start a program at all.
NOT_STARTED = b"Application could not be started"


def run_test_program(argv, name):
    """Runs a test program to its end. In a long loaded run a program has been seen to end at its
    very start, exit 1 before its first line, and pass when run again (the cause was not found in
    Wine); once, too, Wine's loader did not start cscript.exe ("Application could not be started,
    ... ShellExecuteEx failed: Internal error.") and the next start worked. Such a run says nothing
    about the test, so it is run once more. A program that does not start twice still fails."""
    r = wine(argv, timeout=1200)
    if r.returncode != 0 and (not r.stdout.strip() or r.stdout.lstrip().startswith(NOT_STARTED)):
        print(f"wine.py: {name} did not start (exit {r.returncode}, "
              f"{'no output' if not r.stdout.strip() else 'Wine: ' + NOT_STARTED.decode()}); "
              "running it once more")
        sys.stdout.write(r.stdout.decode(errors="replace"))
        r = wine(argv, timeout=1200)
    return r


def where():
    """Where a test ran, for its failure line: the shard, its prefix and its stand-in's log."""
    text = f"shard {SHARD}, prefix {PREFIX}"
    if os.environ.get("CORV_STUB_STATE"):
        text += ", stand-in log " + os.path.splitext(shards.stub_state(BUILD, SHARD))[0] + ".log"
    return text


def gtest(argv):
    r = run_test_program(argv, argv[0])
    out = r.stdout.decode(errors="replace")
    sys.stdout.write(out)
    m = re.search(r"^\[  PASSED  \] (\d+) tests?\.", out, re.M)
    failed = re.search(r"^\[  FAILED  \]", out, re.M)
    if r.returncode != 0 or not m or int(m.group(1)) == 0 or failed:
        print(f"wine.py: {argv[0]} did not pass (exit {r.returncode}, "
              f"success line {'found' if m else 'missing'}; {where()})")
        return 1
    return 0


def jscript(argv):
    parts = [os.path.join(TOOLS, "jstest.js"), os.path.join(TOOLS, "stubclient.js")]
    while len(argv) >= 2 and argv[0] == "--with":
        parts.append(argv[1])
        argv = argv[2:]
    script, args = argv[0], argv[1:]
    harness = ""
    for part in parts:
        with open(part, encoding="utf-8") as f:
            harness += f.read() + "\n"
    with open(script, encoding="utf-8") as f:
        body = f.read()
    fd, combined = tempfile.mkstemp(suffix=".js", prefix="jst-", dir=BUILD)
    with os.fdopen(fd, "w", encoding="utf-8", newline="\r\n") as f:
        f.write(harness + body + "\nJSTest.finish();\n")
    try:
        r = run_test_program(["cscript", "//nologo", windows_path(combined)] + args, script)
    finally:
        os.unlink(combined)
    out = r.stdout.decode(errors="replace")
    sys.stdout.write(out)
    m = re.search(r"^(\d+) passed, (\d+) failed\s*$", out, re.M)
    if r.returncode != 0 or not m or int(m.group(2)) != 0 or int(m.group(1)) == 0 \
            or "JSTEST OK" not in out:
        print(f"wine.py: {script} did not pass (exit {r.returncode}; {where()})")
        return 1
    return 0


def main():
    global SHARD_LOCK
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    verb, argv = sys.argv[1], sys.argv[2:]
    if verb == "_in-namespace":
        return enter_namespace(argv[0], argv[2:])
    if verb == "can-run":
        if not argv or argv[0] not in ARCHES:
            print(__doc__)
            return 2
        print(describe_runner(argv[0]))
        return 0 if can_run(argv[0]) else 1
    if verb == "emulated":
        if not argv:
            print(__doc__)
            return 2
        if not needs_namespace("i686"):
            os.execvp(argv[0], argv)
        qemu, _ = find_qemu()
        os.execvp("unshare", emulated_command(argv, qemu))
    if not BUILD:
        build = build_of(argv[0]) if argv and os.path.exists(argv[0]) else None
        use_build(build or default_build())
    if verb == "release":
        return keeper.release(BUILD)
    if ARCH == "i686":
        if not can_run(ARCH):
            print(f"wine.py: this machine cannot run 32-bit programs: {describe_runner(ARCH)}",
                  file=sys.stderr)
            return 1
        os.environ["CORV_BUILD_DIR"] = BUILD
        run_emulated_if_needed(ARCH, [sys.executable, os.path.abspath(__file__)] + sys.argv[1:])
    if verb == "each-shard":
        return shards.each(BUILD, argv, "wine.py each-shard") if argv else 2
    if verb == "prefix":
        # The process that keeps the services running watches the one that asked (ctest).
        os.environ.setdefault("CORV_SUITE_PID", str(os.getppid()))
        if shards.assigned() is None and shards.count() > 1:
            return shards.each(BUILD, [sys.executable, os.path.abspath(__file__), "prefix"] + argv,
                               "wine.py prefix")
        use_build(BUILD, shards.assigned() or 0)
        rc = make_prefix()
        if rc == 0 and argv[:1] == ["--keep"] and len(argv) == 2:
            keep_services(argv[1])
        return rc
    if verb == "_keeper":
        use_build(BUILD, shards.assigned() or 0)
        return keeper.watch(BUILD, SHARD, int(argv[0]), [loader(), argv[1]], wine_env())
    shard, SHARD_LOCK = shards.hold(BUILD)
    use_build(BUILD, shard)
    if make_prefix() != 0:
        return 1
    if verb == "gtest":
        return gtest(argv)
    if verb == "jscript":
        return jscript(argv)
    if verb == "run":
        return wine(argv, capture=False).returncode
    if verb == "reg":
        r = wine(["reg"] + argv)
        sys.stdout.write(r.stdout.decode(errors="replace"))
        return r.returncode
    print(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main())
