"""What a run of the GTK updater is on any desktop (window_gtk.py: X11, window_wayland.py:
Wayland): the program against the build's release server with a recording xdg-open, the
inspection module (tests/gui/inspect_module.cpp) reporting from inside what GTK shows and
every opacity it is given, and, where the run has one, its accessibility bus.

A run started with instrumented=False is the program as users start it: no inspection
module, so the verbs that read it raise RuntimeError.
"""

import json
import os
import subprocess
import tempfile
import time

import accessibility
import fake_browser
import harness
import servers
import window_contract
import window_definition


class Inspected:
    """What the inspection module (GTK_MODULES) reports from inside the updater, on any desktop."""

    report_path = opacity_path = None  # an uninstrumented run has no module

    def inspect_env(self, directory):
        """The variables that load the module, reporting into files in directory; none for a run
        without instruments."""
        if not self.instrumented:
            return {}
        self.report_path = os.path.join(directory, "report.json")
        self.opacity_path = os.path.join(directory, "opacities")
        return {"GTK_MODULES": os.path.abspath(self.facts.inspect_module),
                "TESSMOOR_INSPECT_REPORT": self.report_path, "TESSMOOR_INSPECT_OPACITY": self.opacity_path}

    def opacities_set(self):
        """Every opacity GTK gave the window (0..255), in order, from the inspection module:
        also the last one, which the window may take away with it before anyone outside reads it."""
        self._check_inspected()
        if not os.path.exists(self.opacity_path):
            return []
        with open(self.opacity_path) as f:
            return [int(line) for line in f if line.endswith("\n")]

    def report(self):
        """What GTK shows, from the inspection module (the newest complete report)."""
        self._check_inspected()
        with open(self.report_path, encoding="utf-8") as f:
            return json.load(f)

    def wait_report(self, predicate, timeout=20):
        """The first report whose window satisfies predicate(window)."""
        self._check_inspected()

        def check():
            if not os.path.exists(self.report_path):
                return None
            windows = self.report()["windows"]
            return windows[0] if windows and predicate(windows[0]) else None
        window = harness.wait_until(check, timeout)
        if not window:
            last = self.report() if os.path.exists(self.report_path) else None
            raise AssertionError(f"no report matched; last report: {last}")
        return window

    def shown_controls(self):
        """The report's window once it is mapped and has its controls."""
        return self.wait_report(lambda w: w["mapped"] and w["controls"])

    def control(self, window, name):
        return next(c for c in window["controls"] if c["name"] == name)

    def controls(self):
        """[(kind, name, (left, top, width, height), caption)] in creation order, as GTK shows them now."""
        return [(c["kind"], c["name"], (c["x"], c["y"], c["width"], c["height"]), c["caption"])
                for c in self.shown_controls()["controls"]]

    def caption(self, name):
        return next(caption for _, n, _, caption in self.controls() if n == name)

    def focused(self):
        """The name of the control that has the keyboard focus in its window, None for none."""
        return next((c["name"] for c in self.shown_controls()["controls"] if c["focus"]), None)

    def fade_in_alphas(self):
        """Every opacity (0..255) GTK gave the window until it was shown opaque."""
        return self.opacities_set_when_shown

    def _check_inspected(self):
        if self.report_path is None:
            raise RuntimeError("a run without instruments has no inspection module to report")


class OnAccessibilityBus:
    """What a run on an accessibility bus of its own (self.bus, self.Atspi) reads there."""

    frame = None

    def accessible_frame(self, label=None, timeout=30):
        """The updater's frame once it shows (with a label of this text, if given); its accessible."""
        self.frame = harness.wait_until(
            lambda: accessibility.shown_frame(self.Atspi, os.path.basename(self.program), label), timeout)
        if self.frame is None:
            raise AssertionError(f"no frame showing {label!r} on the accessibility bus (is the bus reachable?); "
                                 f"applications: {accessibility.applications(self.Atspi)}; "
                                 f"exit code {self.process.poll()}\n{self.stderr_text()}")
        return self.frame

    def accessible_button(self, caption):
        return next(a for a in accessibility.descendants(self.frame or self.accessible_frame())
                    if a.get_role_name() == "push button" and a.get_name() == caption)

    def accessible_controls(self):
        """[(role, text)] of the window's labels and buttons, in the accessible tree's order: those
        of the client area, beside which GTK may draw a title bar of its own."""
        client = self.accessible_button(next(iter(window_definition.BUTTONS))).get_parent()
        return [(a.get_role_name(), a.get_name()) for a in accessibility.descendants(client)
                if a.get_role_name() in ("label", "push button")]

    def press(self, caption):
        """The button's AT-SPI action "click", as a screen reader presses it; True when done."""
        action = self.accessible_button(caption).get_action_iface()
        names = [action.get_action_name(i) for i in range(action.get_n_actions())]
        return action.do_action(names.index("click"))

    def start_bus(self, display):
        """An accessibility bus of the run's own for display, and this process connected to it
        (once per process); returns the bus."""
        self.bus = self.stack.enter_context(accessibility.AccessibilityBus(display))
        self.Atspi = accessibility.connect(self.bus)
        return self.bus


class Run(Inspected, OnAccessibilityBus, window_contract.Window, harness.Started):
    """One run of the program against the release server, with a recording xdg-open: what
    every desktop's run shares. A side's _start makes its desktop, then calls _serve and _launch.

    instrumented=False starts the program as users start it, without the inspection module."""

    def __init__(self, facts, page=None, mode="normal", server=True, program=None, instrumented=True):
        self.facts = facts
        self.program = program or facts.updater
        self.page = page
        self.mode = mode
        self.with_server = server
        self.instrumented = instrumented
        self.process = None
        self.exit_code = None
        self.exited_at = None
        super().__init__()

    def _serve(self, tmp):
        """The release server on the build's port (unless the run goes without), and the fake browser."""
        self.tmp = tmp
        self.server = None
        if self.with_server:
            self.server = self.stack.enter_context(servers.ReleaseServer.for_build(self.facts, self.page, self.mode))
        self.fake = fake_browser.FakeXdgOpen(tmp)

    def _launch(self, env):
        self.stderr_path = os.path.join(self.tmp, "stderr")
        self.stderr = open(self.stderr_path, "wb")
        self.stack.callback(self.stderr.close)
        self.started_at = time.monotonic()
        # A test that has not ended the updater itself does not wait for it to end.
        self.process = self.spawn([self.program], stop_timeout=0, env=env, stdout=subprocess.DEVNULL,
                                  stderr=self.stderr)

    def _work_dir(self, prefix):
        return self.stack.enter_context(tempfile.TemporaryDirectory(prefix=prefix))

    def stderr_text(self):
        self.stderr.flush()
        with open(self.stderr_path, "rb") as f:
            return f.read().decode("utf-8", "replace")

    # --- the driver's verbs that every GTK desktop answers alike ---

    def running(self):
        return self.process.poll() is None

    def wait_exit(self, timeout=30):
        try:
            self.exit_code = self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError(f"the updater did not end within {timeout} s")
        self.exited_at = time.monotonic()
        return self.exit_code

    def wait_exit_usage(self, timeout=30):
        self.exit_code, usage = harness.wait_with_usage(self.process, timeout)
        self.exited_at = time.monotonic()
        return self.exit_code, usage

    def browser_calls(self):
        return self.fake.calls()

    def wait_browser_calls(self, count, timeout=30):
        return self.fake.wait_calls(count, timeout)

    def clear_browser_calls(self):
        self.fake.clear()

    def addresses_opened(self):
        """Here, what xdg-open received: GTK hands an address to nothing else."""
        return [argv[0].decode("utf-8", "replace") for argv in self.fake.calls_argv() if argv]
