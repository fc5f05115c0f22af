#!/usr/bin/env python3
"""Addresses that a build is configured with reach the program byte for byte.

Configures this source tree a second time (with the build's CMake, generator and
compilers, in configured-addresses/ of the test's folder, kept between runs so
that a run after the first only recompiles the addresses) with RELEASE_PAGE_URL
and DOWNLOAD_URL_PREFIX holding the characters that a list, a quoted
definition or a string literal would mangle, builds release-check alone, and
checks the exact request line that the release server receives from it and
the addresses its help shows.
"""

import os
import subprocess
import unittest

import buildfacts
from servers import ReleaseServer

FACTS = buildfacts.load()
BUILD_DIR = os.path.join(FACTS.work_dir, "configured-addresses")

# A ";" splits a CMake list, "'" and "%22" are what a shell or a quoting step
# trips over, '"' and '\' end or bend a C++ string literal.
PAGE_PATH = "/p;v=1/a'b%22c?q=x;y'z%22"
PREFIX_PATH = "/d;l'o%22\"q\\x/KALMERDINE_"


def run(command, **kwargs):
    result = subprocess.run(command, capture_output=True, **kwargs)
    if result.returncode != 0:
        raise AssertionError(f"{command} failed ({result.returncode}):\n"
                             f"{result.stdout.decode(errors='replace')}{result.stderr.decode(errors='replace')}")
    return result


class ConfiguredAddresses(unittest.TestCase):
    def test_addresses_with_list_and_quote_characters(self):
        # Only the request line is looked at: the page is never served (its path is the configured one).
        with ReleaseServer(os.devnull) as server:
            page_url = f"http://127.0.0.1:{server.port}{PAGE_PATH}"
            prefix = f"http://127.0.0.1:{server.port}{PREFIX_PATH}"
            configure = [FACTS.cmake, "-S", FACTS.source_dir, "-B", BUILD_DIR, "-G", FACTS.generator,
                         "-DCMAKE_BUILD_TYPE=Debug", "-DBUILD_TESTING=OFF",
                         f"-DRELEASE_PAGE_URL:STRING={page_url}", f"-DDOWNLOAD_URL_PREFIX:STRING={prefix}"]
            for name, value in (("CMAKE_MAKE_PROGRAM", FACTS.make_program), ("CMAKE_C_COMPILER", FACTS.c_compiler),
                                ("CMAKE_CXX_COMPILER", FACTS.cxx_compiler)):
                if value:
                    configure.append(f"-D{name}={value}")
            run(configure, timeout=300)
            run([FACTS.cmake, "--build", BUILD_DIR, "--target", "release-check"], timeout=600)
            release_check = os.path.join(BUILD_DIR, "bin", "release-check")

            run_built_in = subprocess.run([release_check], capture_output=True, timeout=60)
            self.assertIn(run_built_in.returncode, (0, 1), run_built_in.stderr)
            self.assertEqual([r["request_line"] for r in server.requests()], [f"GET {PAGE_PATH} HTTP/1.0"])

            shown = run([release_check, "--help"], timeout=60).stdout
            self.assertIn(page_url.encode(), shown)
            self.assertIn(f"var link1 = \"{prefix}VERSION".encode(), shown)


if __name__ == "__main__":
    unittest.main(verbosity=2)
