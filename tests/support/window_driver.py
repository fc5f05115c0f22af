"""The one way tests, the demo and the benchmarks drive the updater window.

The build's facts pick the side: Wine (window_wine.py, the Windows build) or GTK
(window_gtk.py: on X11, or on Wayland with desktop="wayland", window_wayland.py). Each
starts the real updater against the build's release server with a recording xdg-open,
and answers to the same verbs, written once in window_contract.py:

    with window_driver.start("normal-run", page=path) as window:
        window.wait_shown()              # the window, faded in; its controls
        window.controls()                # [(kind, name, place, caption)] in creation order
        window.caption("版本")
        window.click("按钮2")             # the button captioned 下载1
        window.keys("tab", "space")      # the control with the focus after each
        window.wait_browser_calls(1)     # what reached xdg-open, byte for byte
        window.addresses_opened()        # what the updater asked the system to open
        window.request_close()
        window.shot("name")              # a screenshot, saved and returned (picture.Image)
        window.server.requests()         # what reached the release server
        window.wait_exit()

A side that cannot do something at all raises window_contract.NotPossibleHere.
Below the verbs each side keeps what only it can say (GTK's inspection report and
X11's window properties, the Wine driver's answers); a session (window_driver.session)
holds what several runs share, such as one Wine prefix.

A benchmark starts the program as users start it, with nothing loaded into it or
traced, in a session that keeps one X server and its x11probe watch for all runs
(GTK: one_display=True; Wine: x11_facts, a Linux build's facts for their x11probe):

    with window_driver.session("bench", facts, one_display=True) as session, \\
            session.start(program=floor, instrumented=False) as run:
        run.time_to_map()                # seconds from the exec to its window mapped
        run.close_and_wait()             # (exit code, os.wait4's resource usage)
        run.server.requests()
"""

import contextlib

import buildfacts
import window_gtk
import window_wine


def side(facts):
    return window_wine if facts.wine_arch else window_gtk


def session(name, facts=None, **options):
    """What runs of the updater share: a Wine prefix with its X server (options: display, dpi,
    x11_facts), or on the GTK side nothing, where each run has an X server of its own (options:
    desktop, accessible), or one bare X server and its watch (one_display)."""
    facts = facts or buildfacts.load()
    return side(facts).Session(facts, name, **options)


@contextlib.contextmanager
def start(name, facts=None, page=None, mode="normal", server=True, program=None, instrumented=True,
          **session_options):
    """One run of the updater in a session of its own: see the module's help."""
    with session(name, facts, **session_options) as shared, \
            shared.start(page=page, mode=mode, server=server, program=program, instrumented=instrumented) as window:
        yield window
