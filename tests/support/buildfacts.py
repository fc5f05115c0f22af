#!/usr/bin/env python3
"""What the tests and the scripts know about the build they run against.

CMake writes one list of facts (cmake/build_facts.cmake): CTest gives it to every
Python test as its environment, and build-facts.env in the build tree holds the
same for programs that run outside CTest (scripts/demo, scripts/bench, bench/).
That list is the only one: each TESSMOOR_NAME in it is facts.name here.

    facts = buildfacts.load()             # in a test that CTest runs
    facts = buildfacts.load("build/linux")  # from a script, for that build tree
    facts.updater, facts.port, facts.sample_page ...

    buildfacts.py BUILD_DIR NAME          # one fact, for a shell script
"""

import os
import sys

FILE_NAME = "build-facts.env"
PREFIX = "TESSMOOR_"


class Facts:
    """The build's facts as attributes; a program the build does not make is ""."""

    def __init__(self, values, work_dir=None):
        for name, value in values.items():
            if name.startswith(PREFIX):
                setattr(self, name[len(PREFIX):].lower(), value)
        self.port = int(self.port or 0)  # 0: the addresses are not on loopback
        # The test's own files (its folder's binary directory); a script's go under the build tree.
        self.work_dir = work_dir or values.get("TESSMOOR_WORK_DIR") or os.path.join(self.build_dir, "work")
        self.artifacts = os.path.join(self.work_dir, "artifacts")


def read_file(path):
    """The NAME=VALUE lines of a facts file, as a dict."""
    values = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            name, sep, value = line.rstrip("\n").partition("=")
            if sep:
                values[name] = value
    return values


def load(build_dir=None):
    """The facts of build_dir (a script's choice), or those CTest put in the environment."""
    if build_dir is not None:
        path = os.path.join(build_dir, FILE_NAME)
        if not os.path.exists(path):
            raise SystemExit(f"{path} is missing: configure {build_dir} with this tree's CMake first")
        return Facts(read_file(path), work_dir=os.path.abspath(build_dir))
    if "TESSMOOR_BUILD_DIR" not in os.environ:
        raise SystemExit("no build facts in the environment: run the test through CTest "
                         "(ctest --test-dir build/PRESET -R NAME)")
    return Facts(os.environ)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit("usage: buildfacts.py BUILD_DIR NAME")
    print(getattr(load(sys.argv[1]), sys.argv[2]))
