#!/usr/bin/env python3
"""The watcher that keeps a shard's Wine services running (tools/keeper.py), with a host program
in the keeper's place: it must end when asked, when the suite that started it is gone, and say so
when its keeper does not start, leaving no pid file behind."""
import os
import shutil
import subprocess
import sys
import tempfile
import textwrap
import time
import unittest

TOOLS = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, TOOLS)
import keeper  # noqa: E402

# Says it is ready (or fails at its start, as a program Wine cannot start), then reads its input
# to the end and writes that it saw the end.
FAKE_KEEPER = textwrap.dedent("""
    import sys
    if sys.argv[1] != "ready":
        sys.exit(3)
    print("shardkeeper: ready", flush=True)
    sys.stdin.read()
    open(sys.argv[2], "w").write("ended")
""")


class KeeperTests(unittest.TestCase):
    def setUp(self):
        self.build = tempfile.mkdtemp(prefix="keeper-test-")
        self.addCleanup(shutil.rmtree, self.build, ignore_errors=True)
        self.fake = os.path.join(self.build, "fake_keeper.py")
        with open(self.fake, "w") as f:
            f.write(FAKE_KEEPER)
        self.ended = os.path.join(self.build, "ended")
        self.suite = subprocess.Popen([sys.executable, "-c", "import time; time.sleep(120)"])
        self.addCleanup(self.suite.kill)

    def start(self, how="ready"):
        watcher = [sys.executable, "-c",
                   "import sys; sys.path.insert(0, sys.argv[1]); import keeper; "
                   "sys.exit(keeper.watch(sys.argv[2], 0, int(sys.argv[3]), sys.argv[4:], None))",
                   TOOLS, self.build, str(self.suite.pid), sys.executable, self.fake, how, self.ended]
        return keeper.start(self.build, 0, watcher)

    def log(self):
        with open(keeper.log_file(self.build, 0)) as f:
            return f.read()

    def wait_until(self, done, seconds=20):
        deadline = time.monotonic() + seconds
        while not done() and time.monotonic() < deadline:
            time.sleep(0.05)
        return done()

    def assertStoppedSaying(self, why):
        self.assertTrue(self.wait_until(lambda: not os.path.exists(keeper.pid_file(self.build, 0))))
        self.assertTrue(self.wait_until(lambda: os.path.exists(self.ended)), "the keeper's input was closed")
        self.assertTrue(self.wait_until(lambda: why in self.log()))

    def test_release_stops_the_keeper_and_its_watcher(self):
        self.assertIsNone(self.start())
        self.assertIsNotNone(keeper.watcher_pid(self.build, 0))
        self.assertEqual(0, keeper.release(self.build))
        self.assertStoppedSaying("keeper: stopped: asked to stop")

    def test_the_keeper_ends_when_the_suite_is_gone(self):
        self.assertIsNone(self.start())
        self.suite.kill()
        self.suite.wait()
        self.assertStoppedSaying(f"the suite (pid {self.suite.pid}) is gone")

    def test_a_keeper_that_does_not_start_is_reported(self):
        why = self.start("fail")
        self.assertIsNotNone(why)
        self.assertIn("ended with exit 1", why)
        self.assertIn("keeper: did not start (exit 3)", self.log())
        self.assertFalse(os.path.exists(keeper.pid_file(self.build, 0)))


if __name__ == "__main__":
    unittest.main(verbosity=2)
