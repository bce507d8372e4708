#!/usr/bin/env python3
"""The main job: shows, under Wine in the project's prefix, what the client can already do.

It prepares the prefix as the tests do (CorvCli registered, the test CA trusted), starts the
service stand-in on loopback, runs the demo program and the demo scripts, and stops the stand-in.
Last, it checks that no Wine process of the build's prefixes is left running (tools/leftovers.py):
one that is fails the demo with its name, and is ended.
It runs the shipped 32-bit build (build/) where this machine runs 32-bit programs, natively or
under qemu-i386 (the whole demo then runs in one emulation namespace, see tools/wine.py), else the
64-bit build of the same sources (build64/), and says which.
"""
import os
import subprocess
import sys
import tempfile

TOOLS = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, TOOLS)
import leftovers  # noqa: E402
import wine  # noqa: E402

BUILD = os.environ.get("CORV_BUILD_DIR") or wine.default_build()
os.environ["CORV_BUILD_DIR"] = BUILD
WINE = [sys.executable, os.path.join(TOOLS, "wine.py")]
STUB = [sys.executable, os.path.join(TOOLS, "servicestub", "servicestub.py")]
STATE = os.path.join(BUILD, "servicestub", "stub.json")
# The demo itself, run inside the emulation namespace: the caller outside does the closing check.
INNER = "--inside-namespace"


def step(title):
    print("\n== " + title, flush=True)



def run_demo_script(path):
    """Runs a demo script under cscript with tools/stubclient.js in front of it. Wine's cscript
    ends a script stopped by an error silently with 0: the script runs inside a try whose catch
    says the error and ends with 1."""
    with open(os.path.join(TOOLS, "stubclient.js"), encoding="utf-8") as f:
        text = f.read() + "\n"
    with open(path, encoding="utf-8") as f:
        text += "try {\n" + f.read() + "\n} catch (e) {\n" \
            "    WScript.Echo(\"demo script error 0x\" + (e.number >>> 0).toString(16) + \": \" + e.message);\n" \
            "    WScript.Quit(1);\n}\n"
    fd, combined = tempfile.mkstemp(suffix=".js", prefix="demo-", dir=BUILD)
    with os.fdopen(fd, "w", encoding="utf-8", newline="\r\n") as f:
        f.write(text)
    try:
        return subprocess.call(WINE + ["run", "cscript", "//nologo", wine.windows_path(combined)])
    finally:
        os.unlink(combined)

def main():
    arch = wine.build_arch(BUILD) or "i686"
    if arch == "i686" and wine.needs_namespace(arch):
        # The demo runs in an emulation namespace, the closing check out here: from inside one
        # namespace the processes of another (a run before) cannot be read.
        demo = subprocess.Popen([sys.executable, os.path.join(TOOLS, "wine.py"), "emulated",
                                 sys.executable, os.path.abspath(__file__), INNER])
        try:
            rc = demo.wait()
        except KeyboardInterrupt:
            demo.wait()  # it ends what it started and stops the stand-in
            rc = 130
    else:
        rc = run_demo(arch)
    if rc == 130:
        for p in leftovers.end([BUILD]):
            print(f"  ended {p}")
        return rc
    if INNER in sys.argv[1:]:
        return rc
    step("nothing left running")
    return rc | leftovers.check([BUILD], "demo")


def run_demo(arch):
    label = wine.ARCHES[arch]["label"]
    if arch == "i686":
        how = wine.describe_runner(arch)
    else:
        how = ("this machine cannot run 32-bit programs: " + wine.describe_runner("i686") +
               "; the shipped build is build/")
    print(f"demo: running the {label} build in {os.path.relpath(BUILD, wine.ROOT)}/ ({how})",
          flush=True)
    step("preparing the Wine prefix (register CorvCli, trust the test CA)")
    r = subprocess.run(["ctest", "-R", r"^prefix\.", "--output-on-failure"], cwd=BUILD,
                       stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    print(r.stdout.strip().splitlines()[-1] if r.stdout.strip() else "")
    if r.returncode != 0:
        print(r.stdout)
        return 1

    step("starting the service stand-in")
    if subprocess.call(STUB + ["start", "--state", STATE, "--ca-dir", os.path.join(BUILD, "testca")]) != 0:
        return 1
    os.environ["CORV_STUB_STATE"] = STATE
    try:
        step("CorvDemo.exe: configuration, the service's client configuration, Base64, the log")
        rc = subprocess.call(WINE + ["run", os.path.join(BUILD, "tools", "demo", "CorvDemo.exe")])
        step("AgentDemo.exe: a protected caller stores a site through CorvUser.exe, cscript reads it back")
        rc |= subprocess.call(WINE + ["run", os.path.join(BUILD, "tools", "demo", "AgentDemo.exe")])
        shell_demo = os.path.join(BUILD, "tools", "demo", "CVLPortDemo.exe")
        if os.path.exists(shell_demo):
            step("CVLPortDemo.exe: another program drives the browser shell CVLPort.exe")
            rc |= subprocess.call(WINE + ["run", shell_demo])
        info_demo = os.path.join(BUILD, "tools", "demo", "CorvInfoDemo.exe")
        if os.path.exists(info_demo):
            step("CorvInfoDemo.exe: CorvInfo's report copied to the clipboard and read by another program")
            rc |= subprocess.call(WINE + ["run", info_demo])
        options_demo = os.path.join(BUILD, "tools", "demo", "CorvOptsDemo.exe")
        if os.path.exists(options_demo):
            step("CorvOptsDemo.exe: CorvOpts.exe, idle time-out 121 minutes, Save (the export monitor restarts)")
            rc |= subprocess.call(WINE + ["run", options_demo])
        step("RoadDemo.exe: the road of one request, steps 1-8 with their figures (normal, then protected)")
        rc |= subprocess.call(WINE + ["run", os.path.join(BUILD, "tools", "demo", "RoadDemo.exe")])
        demo_dir = os.path.join(TOOLS, "demo")
        for script in sorted(f for f in os.listdir(demo_dir) if f.endswith(".js")):
            step("cscript " + script)
            rc |= run_demo_script(os.path.join(demo_dir, script))
    except KeyboardInterrupt:
        step("interrupted: ending every Wine process of the build's prefixes")
        rc = 130
    finally:
        step("stopping the service stand-in")
        subprocess.call(STUB + ["stop", "--state", STATE])
    return rc


if __name__ == "__main__":
    sys.exit(main())
