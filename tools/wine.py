#!/usr/bin/env python3
"""Runs the project's Windows programs and scripts under Wine, in the project's own prefix.

  wine.py prefix                      create the test prefix if it is missing (idempotent)
  wine.py gtest PROGRAM [ARGS...]     run a GoogleTest program; passes only on its own success line
  wine.py jscript SCRIPT [ARGS...]    run a JScript test under cscript with tools/jstest.js around it
  wine.py run PROGRAM [ARGS...]       run any program; exit code passed through
  wine.py reg ARGS...                 wine reg ARGS (for tests that look at the registry)

Wine exits 0 when it cannot start a program at all (wine32 missing, broken prefix), so a pass
is never judged by the exit code alone: a test program must print its own success line.
"""
import json
import os
import re
import subprocess
import sys
import tempfile

TOOLS = os.path.dirname(os.path.abspath(__file__))
BUILD = os.environ.get("CORV_BUILD_DIR") or os.path.join(os.path.dirname(TOOLS), "build")
PREFIX = os.environ.get("CORV_WINEPREFIX") or os.path.join(BUILD, "wineprefix")


def wine_env():
    env = dict(os.environ)
    env["WINEPREFIX"] = PREFIX
    # No Mono or Gecko install prompt; our own esent.dll beside the programs replaces Wine's stub.
    env["WINEDLLOVERRIDES"] = "mscoree,mshtml=;esent=n,b"
    env.setdefault("WINEDEBUG", "-all")
    env.pop("DISPLAY", None)
    add_service_stub(env)
    return env


def add_service_stub(env):
    """Passes the addresses of the running service stand-in (tools/servicestub) to the program:
    its ports are chosen when it starts, so ctest can only name its state file."""
    state = env.get("CORV_STUB_STATE")
    if not state:
        return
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
    return subprocess.run(cmd, env=env or wine_env(), timeout=timeout,
                          stdout=subprocess.PIPE if capture else None,
                          stderr=subprocess.STDOUT if capture else None,
                          stdin=subprocess.DEVNULL)


def make_prefix():
    marker = os.path.join(PREFIX, ".corv-ready")
    if os.path.exists(marker):
        return 0
    os.makedirs(PREFIX, exist_ok=True)
    env = wine_env()
    r = run(["wineboot", "-i"], env, timeout=600)
    if r.returncode != 0:
        sys.stdout.write(r.stdout.decode(errors="replace"))
        print("wine.py: wineboot failed", file=sys.stderr)
        return 1
    # The null display driver lets windows, dialogs, timers and COM apartments work without X.
    r = run(["wine", "reg", "add", r"HKCU\Software\Wine\Drivers", "/v", "Graphics",
             "/t", "REG_SZ", "/d", "null", "/f"], env, timeout=120)
    run(["wineserver", "-w"], env, timeout=120)
    if r.returncode != 0 or not os.path.exists(os.path.join(PREFIX, "system.reg")):
        sys.stdout.write(r.stdout.decode(errors="replace"))
        print("wine.py: could not configure the prefix", file=sys.stderr)
        return 1
    # A check that 32-bit programs really start here (wine32 present, prefix sound).
    r = run(["wine", "cmd", "/c", "echo", "corv-prefix-ok"], env, timeout=120)
    if b"corv-prefix-ok" not in r.stdout:
        sys.stdout.write(r.stdout.decode(errors="replace"))
        print("wine.py: the prefix cannot run programs", file=sys.stderr)
        return 1
    open(marker, "w").close()
    print("wine.py: prefix ready at", PREFIX)
    return 0


def gtest(argv):
    r = run(["wine"] + argv, timeout=1200)
    out = r.stdout.decode(errors="replace")
    sys.stdout.write(out)
    m = re.search(r"^\[  PASSED  \] (\d+) tests?\.", out, re.M)
    failed = re.search(r"^\[  FAILED  \]", out, re.M)
    if r.returncode != 0 or not m or int(m.group(1)) == 0 or failed:
        print(f"wine.py: {argv[0]} did not pass (exit {r.returncode}, "
              f"success line {'found' if m else 'missing'})")
        return 1
    return 0


def jscript(argv):
    script, args = argv[0], argv[1:]
    with open(os.path.join(TOOLS, "jstest.js"), encoding="utf-8") as f:
        harness = f.read()
    with open(script, encoding="utf-8") as f:
        body = f.read()
    fd, combined = tempfile.mkstemp(suffix=".js", prefix="jst-", dir=BUILD)
    with os.fdopen(fd, "w", encoding="utf-8", newline="\r\n") as f:
        f.write(harness + "\n" + body + "\nJSTest.finish();\n")
    try:
        r = run(["wine", "cscript", "//nologo", windows_path(combined)] + args, timeout=1200)
    finally:
        os.unlink(combined)
    out = r.stdout.decode(errors="replace")
    sys.stdout.write(out)
    m = re.search(r"^(\d+) passed, (\d+) failed\s*$", out, re.M)
    if r.returncode != 0 or not m or int(m.group(2)) != 0 or int(m.group(1)) == 0 \
            or "JSTEST OK" not in out:
        print(f"wine.py: {script} did not pass (exit {r.returncode})")
        return 1
    return 0


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    verb, argv = sys.argv[1], sys.argv[2:]
    if verb == "prefix":
        return make_prefix()
    if make_prefix() != 0:
        return 1
    if verb == "gtest":
        return gtest(argv)
    if verb == "jscript":
        return jscript(argv)
    if verb == "run":
        return run(["wine"] + argv, capture=False).returncode
    if verb == "reg":
        r = run(["wine", "reg"] + argv)
        sys.stdout.write(r.stdout.decode(errors="replace"))
        return r.returncode
    print(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main())
