#!/usr/bin/env python3
"""The demo's window (scripts/demo builds first): the release server on the build's
loopback port with the build's sample page, what release-check reads there, then the
updater window, on $DISPLAY (close it to end the demo) or through the window driver
under Xvfb, where a screenshot is saved and a close request fades the window out.

    scripts/demo_window.py BUILD_DIR
"""

import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "support"))
import buildfacts  # noqa: E402
import servers  # noqa: E402
import window_driver  # noqa: E402


def under_xvfb(facts):
    with window_driver.start("demo", facts=facts) as window:
        window.wait_shown()
        print(f"screenshot: {window.shot('updater-window').path}")
        print("asking the window to close (WM_DELETE_WINDOW): it fades out, then the program ends")
        window.request_close()
        return window.wait_exit()


def main(build_dir):
    facts = buildfacts.load(build_dir)
    print()
    if os.access(facts.release_check, os.X_OK):
        with servers.ReleaseServer.for_build(facts) as server:
            print(f"==> what the updater reads from {server.url()}", flush=True)
            subprocess.run([facts.release_check])
            print()
    if os.environ.get("DISPLAY"):
        print(f"==> the updater window on {os.environ['DISPLAY']}: close it to end the demo", flush=True)
        with servers.ReleaseServer.for_build(facts):
            code = subprocess.run([facts.updater]).returncode
    else:
        print("==> no $DISPLAY: the updater window under Xvfb", flush=True)
        code = under_xvfb(facts)
    print(f"updater exited with {code}")
    return code


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1]))
