#!/usr/bin/env python3
"""The closing check of `make test`, `make test32` and `make demo` (tools/leftovers.py), with a
real Wine process left running in a build's prefix: a wineserver that stays, as one does while
any program of its prefix still runs. The check must fail naming it, end it, and count nothing
that is not a Wine process of the build."""
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

TOOLS = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, TOOLS)
import leftovers  # noqa: E402


class LeftoversTests(unittest.TestCase):
    def setUp(self):
        self.build = tempfile.mkdtemp(prefix="leftovers-test-")
        self.addCleanup(shutil.rmtree, self.build, ignore_errors=True)
        self.prefix = os.path.join(self.build, "shards", "1", "wineprefix")
        os.makedirs(self.prefix)

    def spawn(self, argv, prefix):
        p = subprocess.Popen(argv, env=dict(os.environ, WINEPREFIX=prefix), stdin=subprocess.DEVNULL,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: (p.poll() is None and p.kill(), p.wait()))
        return p

    def left_server(self, build=None):
        """A wineserver that stays (-p: persistent) in a prefix of the build, in the foreground."""
        build = build or self.build
        prefix = self.prefix if build == self.build else os.path.join(build, "wineprefix")
        os.makedirs(prefix, exist_ok=True)
        server = self.spawn([leftovers.WINESERVER, "-f", "-p"], prefix)
        deadline = time.monotonic() + 10
        while server.pid not in [p.pid for p in leftovers.processes([build])] and \
                time.monotonic() < deadline and server.poll() is None:
            time.sleep(0.1)
        return server

    def check(self, grace=1):
        r = subprocess.run([sys.executable, os.path.join(TOOLS, "leftovers.py"), "--grace", str(grace),
                            "--label", "closing check", self.build],
                           stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, timeout=120)
        return r.returncode, r.stdout

    def test_a_process_left_running_fails_the_run_with_its_name_and_is_ended(self):
        server = self.left_server()
        self.assertIsNone(server.poll(), "the wineserver did not start")
        rc, out = self.check()
        self.assertEqual(1, rc, out)
        self.assertIn(f"pid {server.pid} wineserver64 -f -p (prefix {self.prefix})", out)
        self.assertIn("closing check: FAILED: 1 process(es) that the run started", out)
        self.assertIn("closing check: ended them", out)
        server.wait(timeout=30)
        self.assertEqual([], leftovers.processes([self.build]))

    def test_a_service_stand_in_left_running_is_named_and_stopped(self):
        state = os.path.join(self.build, "servicestub", "stub.json")
        r = subprocess.run([sys.executable, os.path.join(TOOLS, "servicestub", "servicestub.py"), "start",
                            "--state", state, "--ca-dir", os.path.join(self.build, "testca")],
                           stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, timeout=60)
        self.assertEqual(0, r.returncode, r.stdout)
        rc, out = self.check()
        self.assertEqual(1, rc, out)
        self.assertIn("tools/servicestub serve", out)
        self.assertIn("closing check: ended them", out)
        self.assertFalse(os.path.exists(state))

    def test_a_clean_build_passes(self):
        rc, out = self.check()
        self.assertEqual(0, rc, out)
        self.assertIn("closing check: no Wine process of", out)

    def test_a_process_that_ends_within_the_grace_is_no_leak(self):
        server = self.left_server()
        ender = subprocess.Popen(["sh", "-c", f"sleep 1; kill {server.pid}"])
        self.addCleanup(ender.wait)
        rc, out = self.check(grace=20)
        self.assertEqual(0, rc, out)

    def test_only_wine_processes_of_the_build_count(self):
        elsewhere = tempfile.mkdtemp(prefix="leftovers-other-")
        self.addCleanup(shutil.rmtree, elsewhere, ignore_errors=True)
        other = self.left_server(elsewhere)
        # A program that is no Wine process, though WINEPREFIX names the build's prefix (a shell
        # with it exported, say).
        self.spawn(["sleep", "60"], self.prefix)
        self.assertEqual([], leftovers.processes([self.build]))
        self.assertIn(other.pid, [p.pid for p in leftovers.processes([elsewhere])])
        leftovers.end([elsewhere])
        other.wait(timeout=30)


if __name__ == "__main__":
    unittest.main(verbosity=2)
