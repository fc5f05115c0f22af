"""The X11/GTK side of the window driver (window_driver.py): the real updater in an X
server of its own (Xvfb), the release server on the build's loopback port, a recording
xdg-open, x11probe watching the window, and the inspection module reporting what GTK shows.

The desktop it runs on is the session's option:
    "bare"     Xvfb alone: no window manager, the client area is the whole window
    "openbox"  Xvfb with a window manager that frames the window (harness.Openbox)
    "wayland"  a headless Wayland compositor (harness.Weston), no X server at all,
               read through AT-SPI (WaylandUpdater)
With one_display (bare only) the session keeps one Xvfb and one watch for all its runs,
as a benchmark does, so that a run does not pay for an X server's start.

A run started with instrumented=False is the program as users start it: no inspection
module, so only the X11 verbs (time_to_map, close_and_wait, describe, ...) answer.
"""

import contextlib
import functools
import json
import os
import subprocess
import tempfile
import threading
import time

import accessibility
import harness
import picture
from window_definition import BUTTONS


OPAQUE = 0xFFFFFFFF


def alpha(value):
    """An opacity event's value as 0..255; an absent property means opaque."""
    return 255 if value is None else round(value * 255 / OPAQUE)


class Watch:
    """x11probe watch: every top-level window event, timestamped on time.monotonic()'s clock."""

    def __init__(self, probe, env):
        self.process = subprocess.Popen([probe, "watch"], stdin=subprocess.PIPE, stdout=subprocess.PIPE, env=env)
        self.lines = []
        self.lock = threading.Lock()
        self.ready = threading.Event()
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()
        if not self.ready.wait(10):
            raise RuntimeError("x11probe watch did not start")

    def _read(self):
        for raw in self.process.stdout:
            fields = raw.decode().split()
            if len(fields) >= 2 and fields[1] == "ready":
                self.ready.set()
                continue
            with self.lock:
                self.lines.append(fields)

    def events(self, kind=None, xid=None):
        """[(seconds, kind, xid, [rest...])]"""
        with self.lock:
            lines = list(self.lines)
        return [(float(f[0]), f[1], int(f[2], 16), f[3:]) for f in lines
                if (kind is None or f[1] == kind) and (xid is None or int(f[2], 16) == xid)]

    def opacities(self, xid):
        """[(seconds, raw value or None)] for the window, in order; None: the property is absent.

        The probe reads a value when it handles the event; a value it could not read
        because the window had gone by then is left out."""
        return [(t, None if rest[0] == "none" else int(rest[0]))
                for t, _, _, rest in self.events("opacity", xid) if rest[0] != "gone"]

    def stop(self):
        with contextlib.suppress(OSError):
            self.process.stdin.close()
        try:
            self.process.wait(5)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        self.reader.join(5)
        self.process.stdout.close()


DESKTOPS = ("bare", "openbox", "wayland")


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
        also the last one, which the window may take away with it before the probe reads it."""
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

    def _check_inspected(self):
        if self.report_path is None:
            raise RuntimeError("a run without instruments has no inspection module to report")


class Session(harness.Started):
    """Nothing to share between runs: each run has a display of its own, on the desktop asked for;
    with one_display, one bare Xvfb and its watch for all runs (shared_display)."""

    def __init__(self, facts, name, desktop="bare", accessible=False, one_display=False):
        if desktop not in DESKTOPS:
            raise ValueError(f"desktop {desktop!r}: one of {DESKTOPS}")
        if one_display and desktop != "bare":
            raise ValueError(f"one display for all runs: on the bare desktop only, not {desktop!r}")
        self.facts = facts
        self.name = name
        self.desktop = desktop
        self.accessible = accessible  # an accessibility bus on X11 too (Wayland always has one)
        self.one_display = one_display
        self.shared_display = None
        super().__init__()

    def _start(self):
        if self.one_display:
            x = self.stack.enter_context(harness.Xvfb())
            watch = Watch(self.facts.x11probe, x.env())
            self.stack.callback(watch.stop)
            self.shared_display = (x, watch)

    def start(self, **options):
        if self.desktop == "wayland":
            return WaylandUpdater(self.facts, **options)
        return Updater(self.facts, window_manager=self.desktop == "openbox", accessible=self.accessible,
                       shared_display=self.shared_display, **options)


class OnAccessibilityBus:
    """What a run on an accessibility bus of its own (self.bus, self.Atspi) reads there."""

    def accessible_frame(self, label, timeout=30):
        """The updater's frame once it shows, with a label of this text; its accessible."""
        self.frame = harness.wait_until(
            lambda: accessibility.shown_frame(self.Atspi, os.path.basename(self.program), label), timeout)
        if self.frame is None:
            raise AssertionError(f"no frame showing {label!r} on the accessibility bus (is the bus reachable?); "
                                 f"applications: {accessibility.applications(self.Atspi)}; "
                                 f"exit code {self.process.poll()}\n{self.stderr_text()}")
        return self.frame


class Run(Inspected, OnAccessibilityBus, harness.Started):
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
            self.server = self.stack.enter_context(
                harness.ReleaseServer(self.page or self.facts.sample_page, port=self.facts.port, mode=self.mode,
                                      path=self.facts.sample_page_path))
        self.fake = harness.FakeXdgOpen(tmp)

    def _launch(self, env):
        self.stderr_path = os.path.join(self.tmp, "stderr")
        self.stderr = open(self.stderr_path, "wb")
        self.stack.callback(self.stderr.close)
        self.started_at = time.monotonic()
        self.process = subprocess.Popen([self.program], env=env, stdout=subprocess.DEVNULL, stderr=self.stderr)
        self.stack.callback(self._stop)

    def _stop(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()

    def stderr_text(self):
        self.stderr.flush()
        with open(self.stderr_path, "rb") as f:
            return f.read().decode("utf-8", "replace")

    def wait_exit(self, timeout=30):
        try:
            self.exit_code = self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError(f"the updater did not end within {timeout} s")
        self.exited_at = time.monotonic()
        return self.exit_code

    def wait_exit_usage(self, timeout=30):
        """wait_exit, with the program's resource usage: (exit code, os.wait4's usage)."""
        self.exit_code, usage = harness.wait_with_usage(self.process, timeout)
        self.exited_at = time.monotonic()
        return self.exit_code, usage

    def browser_calls(self):
        """The first argument of each call that reached xdg-open, as exact bytes."""
        return self.fake.calls()

    def wait_browser_calls(self, count, timeout=10):
        return self.fake.wait_calls(count, timeout)


class Updater(Run):
    """The updater running in an X server of its own, with everything it talks to; with
    accessible, on an accessibility bus of its own too, read through AT-SPI as a screen reader
    reads it (this process connects to that bus: once per process)."""

    # After the last address expected at the browser launcher, how long to wait for one that should not come.
    QUIET_TIME = 1.0
    # How many of a fade-out's values GTK is surely given: the fades store the newest value and
    # wake the interface thread once, so a busy thread (a label of a mebibyte) takes only a few.
    FADE_OUT_STEPS_SEEN = 1

    def __init__(self, facts, window_manager=False, accessible=False, shared_display=None, **run):
        self.window_manager = window_manager
        self.accessible = accessible
        self.shared_display = shared_display  # (Xvfb, Watch) the session keeps for all its runs, or None
        super().__init__(facts, **run)

    def _start(self):
        tmp = self.stack.enter_context(tempfile.TemporaryDirectory(prefix="updater-window-"))
        if self.shared_display:
            self.x, self.watch = self.shared_display
            self._serve(tmp)
        else:
            self.x = self.stack.enter_context(harness.Xvfb())
            if self.window_manager:
                self.stack.enter_context(harness.Openbox(self.x))
            self._serve(tmp)
            self.watch = Watch(self.facts.x11probe, self.x.env())
            self.stack.callback(self.watch.stop)
        if self.accessible:
            self.bus = self.stack.enter_context(accessibility.AccessibilityBus(self.x))
            self.Atspi = accessibility.connect(self.bus)
            desktop_env = self.bus.env
        else:
            # No accessibility bus here; GTK would wait for one.
            desktop_env = functools.partial(self.x.env, NO_AT_BRIDGE="1")
        env = desktop_env(
            PATH=self.fake.bin_dir + os.pathsep + os.environ["PATH"],
            **self.inspect_env(tmp),
            GDK_BACKEND="x11",
            # GTK API misuse ends the run, instrumented or not: GLib reads G_DEBUG as it loads,
            # set or not, so the start costs the same.
            G_DEBUG="fatal-criticals")
        self._launch(env)

    # --- the window ---

    def maps(self):
        """The map events of the updater's windows: a window manager's frames left out (a frame
        is reparented into before it is mapped, so it is known by then), and on a display the
        session shares, earlier runs' windows (X gives their ids to later clients: by time alone)."""
        frames = {int(rest[0], 16) for _, _, _, rest in self.watch.events("reparent")}
        return [event for event in self.watch.events("map")
                if event[2] not in frames and (not self.shared_display or event[0] >= self.started_at)]

    def wait_mapped(self, timeout=30, interval=0.05):
        """The X window id of the updater's window once it is mapped."""
        ok = harness.wait_until(lambda: self.maps() or self.process.poll() is not None, timeout, interval)
        if not ok or not self.maps():
            raise AssertionError(f"the window was not mapped; exit code {self.process.poll()}\n{self.stderr_text()}")
        return self.maps()[0][2]

    def time_to_map(self, timeout=30):
        """Seconds from the exec to the program's first window mapped (the watch's time of the
        event), once it is. That window is the one request_close then asks to close."""
        # Polled often: a close request follows the map closely, as the program's memory is measured.
        self.xid = self.wait_mapped(timeout, interval=0.005)
        return self.maps()[0][0] - self.started_at

    def close_and_wait(self, timeout=30):
        """A close request to the window time_to_map found, then the program's end, reaped here:
        (exit code, os.wait4's resource usage)."""
        self.request_close()
        return self.wait_exit_usage(timeout)

    def map_place(self):
        _, _, _, rest = self.maps()[0]
        return tuple(int(v) for v in rest)

    def frame(self, xid):
        """{"frame": [x, y, w, h] of what holds the window on the screen (the window manager's
        frame, or the window itself), "client": the window's own, "extents": _NET_FRAME_EXTENTS or None}."""
        out = subprocess.run([self.facts.x11probe, "frame", hex(xid)], env=self.x.env(), check=True,
                             capture_output=True).stdout
        return json.loads(out)

    def opacities(self, xid):
        return self.watch.opacities(xid)

    def wait_opaque(self, xid, timeout=20):
        """Waits until the fade-in has set some opacity and ended fully opaque."""
        def done():
            values = self.opacities(xid)
            return any(v is not None for _, v in values) and values[-1][1] is None
        if not harness.wait_until(done, timeout):
            raise AssertionError(f"the window did not become opaque: {self.opacities(xid)}")

    def describe(self, xid):
        out = subprocess.run([self.facts.x11probe, "describe", hex(xid)], env=self.x.env(), check=True,
                             capture_output=True).stdout
        return json.loads(out)

    def icons(self, xid):
        """The window's _NET_WM_ICON: {(width, height): [one ARGB value per pixel, rows top down]}."""
        values = [int(value) for value in subprocess.run(
            [self.facts.x11probe, "icon", hex(xid)], env=self.x.env(), check=True, capture_output=True).stdout.split()]
        icons = {}
        while len(values) >= 2:
            width, height = values[0], values[1]
            icons[(width, height)] = values[2:2 + width * height]
            values = values[2 + width * height:]
        return icons

    def control(self, window, name):
        return next(c for c in window["controls"] if c["name"] == name)

    def click_control(self, name):
        """A real pointer click (XTEST) in the middle of the named control."""
        window = self.wait_report(lambda w: w["mapped"] and w["controls"])
        c = self.control(window, name)
        left, top, _, _ = self.map_place()
        x, y = left + c["x"] + c["width"] // 2, top + c["y"] + c["height"] // 2
        subprocess.run(["xdotool", "mousemove", "--sync", str(x), str(y)], env=self.x.env(), check=True)
        subprocess.run(["xdotool", "click", "1"], env=self.x.env(), check=True)

    def close(self, xid, count=1):
        """Close requests as a window manager sends them (WM_DELETE_WINDOW); with a window manager
        running, through it (_NET_CLOSE_WINDOW), which sends them as its close button does.

        Returns the time just before sending: the updater cannot have seen them earlier."""
        asked_at = time.monotonic()
        if self.window_manager:
            for _ in range(count):
                subprocess.run([self.facts.x11probe, "wm-close", hex(xid)], env=self.x.env(), check=True)
        else:
            subprocess.run([self.facts.x11probe, "close", hex(xid), str(count)], env=self.x.env(), check=True)
        return asked_at

    def screenshot(self, xid, png_path):
        ppm = os.path.join(self.tmp, "shot.ppm")
        subprocess.run([self.facts.x11probe, "shot", hex(xid), ppm], env=self.x.env(), check=True)
        image = picture.read_ppm(ppm)
        os.makedirs(os.path.dirname(png_path), exist_ok=True)
        image.save_png(png_path)
        return image

    # --- the process ---

    def running(self):
        return self.process.poll() is None

    # --- the driver's verbs (window_driver.py) ---

    def wait_shown(self):
        """Waits until the window is mapped, faded in and its controls are reported;
        returns [(kind, name, place, caption)] in creation order."""
        self.xid = self.wait_mapped()
        self.wait_opaque(self.xid)
        self.opacities_set_when_shown = self.opacities_set()
        return self.controls()

    def controls(self):
        """[(kind, name, (left, top, width, height), caption)] in creation order, as GTK shows them now."""
        window = self.wait_report(lambda w: w["mapped"] and w["controls"])
        return [(c["kind"], c["name"], (c["x"], c["y"], c["width"], c["height"]), c["caption"])
                for c in window["controls"]]

    def caption(self, name):
        return next(caption for _, n, _, caption in self.controls() if n == name)

    def click(self, name):
        """A real pointer click in the middle of the named control."""
        self.click_control(name)

    def keys(self, *keys):
        """Key presses (xdotool's names) to the window that has the focus."""
        subprocess.run(["xdotool", "key", "--delay", "50", *keys], env=self.x.env(), check=True)

    def clear_browser_calls(self):
        self.fake.clear()

    def addresses_opened(self):
        """Every address the updater handed to the system to open: here, what xdg-open received."""
        return [argv[0].decode("utf-8", "replace") for argv in self.fake.calls_argv() if argv]

    def fade_in_alphas(self):
        """Every opacity (0..255) GTK gave the window until it was shown opaque."""
        return self.opacities_set_when_shown

    def close_and_follow(self, requests=1, modal_loop=None):
        """Close requests, then the fade-out to the program's end: {"code", "alphas" and "given"
        (both what GTK was given after the requests), "gone" (the window went with the program),
        "exit_code"}."""
        if modal_loop:
            raise NotImplementedError("GTK runs no modal loops of its own in this window")
        before = len(self.opacities_set())
        self.request_close(requests)
        exit_code = self.wait_exit()  # raises if the program does not end: then its window would stay
        given = self.opacities_set()[before:]
        return {"code": 0, "alphas": given, "given": given, "gone": True, "exit_code": exit_code}

    def request_close(self, count=1):
        """Close requests as a window manager sends them; returns the time just before."""
        return self.close(self.xid, count)

    def shot(self, name):
        """A screenshot of the window, saved as artifacts/name.png; returns it as a picture.Image."""
        return self.screenshot(self.xid, os.path.join(self.facts.artifacts, name + ".png"))

    def screen_shot(self, name):
        """The whole screen, window manager's frame and all, saved as artifacts/name.png; returns the path."""
        path = os.path.join(self.facts.artifacts, name + ".png")
        os.makedirs(os.path.dirname(path), exist_ok=True)
        subprocess.run(["import", "-window", "root", path], env=self.x.env(), check=True)
        return path


class WaylandUpdater(Run):
    """The updater on a headless Wayland compositor of its own, read through AT-SPI on a bus of
    its own (accessibility.py): there is no X server to ask. Connects this process to that bus,
    so once per process.

    Only some verbs can be had here: a Wayland client cannot look at another's window, place
    it, or ask it to close (see request_close)."""

    # GTK's own start on a compositor without input devices (the headless backend has no seat):
    # its key map asks the missing seat for a keyboard. Every desktop has a seat.
    NO_SEAT_WARNING = "gdk_seat_get_keyboard: assertion 'GDK_IS_SEAT (seat)' failed"

    def _start(self):
        tmp = self.stack.enter_context(tempfile.TemporaryDirectory(prefix="updater-wayland-"))
        self.compositor = self.stack.enter_context(harness.Weston())
        self.bus = self.stack.enter_context(accessibility.AccessibilityBus(self.compositor))
        self._serve(tmp)
        self.Atspi = accessibility.connect(self.bus)
        self._launch(self.bus.env(PATH=self.fake.bin_dir + os.pathsep + os.environ["PATH"], **self.inspect_env(tmp)))

    def wait_shown(self, label, timeout=30):
        """The updater's frame once it shows, with a label of this text; its accessible."""
        return self.accessible_frame(label, timeout)

    def _button(self, caption):
        return next(a for a in accessibility.descendants(self.frame)
                    if a.get_role_name() == "push button" and a.get_name() == caption)

    def _press(self, button):
        action = button.get_action_iface()
        names = [action.get_action_name(i) for i in range(action.get_n_actions())]
        return action.do_action(names.index("click"))

    def wait_opaque(self, timeout=20):
        """Waits until the fade-in has ended; returns every opacity GTK was given until then. Only
        the toolkit knows it here: it draws the opacity into the window's own pixels."""
        if not harness.wait_until(lambda: self.opacities_set()[-1:] == [255], timeout):
            raise AssertionError(f"the fade-in did not end: {self.opacities_set()}")
        return self.opacities_set()

    def controls(self):
        """[(role, text)] of the window's labels and buttons, in the accessible tree's order: those
        of the client area, beside which GTK draws a title bar of its own here."""
        client = self._button(next(iter(BUTTONS))).get_parent()
        return [(a.get_role_name(), a.get_name()) for a in accessibility.descendants(client)
                if a.get_role_name() in ("label", "push button")]

    def click(self, name):
        """The named button's AT-SPI action "click", as a screen reader presses it; True when done."""
        return self._press(self._button(next(c for c, n in BUTTONS.items() if n == name)))

    def press_title_bar_close(self):
        """The close button of the title bar GTK draws on a compositor that leaves decorations to
        its clients (weston does): the user's close from the window itself. True when done."""
        return self._press(self._button("Close"))

    def request_close(self, count=1):
        raise NotImplementedError(
            "Wayland has no way for one client to ask another's window to close; press_title_bar_close "
            "is the user's close from the window's own title bar")

    def shot(self, name):
        """The compositor's whole output, saved as artifacts/name.png; returns the path."""
        return self.compositor.screenshot(os.path.join(self.facts.artifacts, name + ".png"))


