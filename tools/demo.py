#!/usr/bin/env python3
"""The main job: runs the client's demo under Wine in the project's prefix and shows its output."""
import os
import subprocess
import sys

TOOLS = os.path.dirname(os.path.abspath(__file__))
BUILD = os.environ.get("CORV_BUILD_DIR") or os.path.join(os.path.dirname(TOOLS), "build")
WINE = [sys.executable, os.path.join(TOOLS, "wine.py")]


def main():
    if subprocess.call(WINE + ["prefix"]) != 0:
        return 1
    return subprocess.call(WINE + ["run", os.path.join(BUILD, "tools", "demo", "CorvDemo.exe")])


if __name__ == "__main__":
    sys.exit(main())
