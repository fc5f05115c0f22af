"""The X11 tools the window driver's sides use on an X server of the test's own: x11probe
(tests/gui/x11probe.cpp: its watch and its one-shot commands), xdotool for a real pointer
and keyboard, and ImageMagick's import for the whole screen.

    probe = x11tools.Probe(facts.x11probe, x)     # x: anything with env(), such as desktops.Xvfb
    with probe.watch() as watch:                  # every top-level window event from now on
        probe.describe(xid), probe.close(xid) ...
"""

import contextlib
import json
import os
import subprocess
import tempfile
import threading

import harness
import picture

OPAQUE = 0xFFFFFFFF


def alpha(value):
    """An opacity event's value as 0..255; an absent property means opaque."""
    return 255 if value is None else round(value * 255 / OPAQUE)


class Watch(harness.Started):
    """x11probe watch: every top-level window event, timestamped on time.monotonic()'s clock.

    The opacities it reads are what a window manager or compositor sees of a window: the
    _NET_WM_WINDOW_OPACITY property, as the X server holds it when the probe gets to it."""

    def __init__(self, probe, env):
        super().__init__()
        self.probe, self.env = probe, env
        self.lines = []
        self.lock = threading.Lock()
        self.ready = threading.Event()

    def _start(self):
        self.process = self.spawn([self.probe, "watch"], stdin=subprocess.PIPE, stdout=subprocess.PIPE, env=self.env)
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()
        self.stack.callback(self._finish)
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

    def _finish(self):
        """The probe ends when its standard input closes; what it printed is read to the end."""
        with contextlib.suppress(OSError):
            self.process.stdin.close()
        with contextlib.suppress(subprocess.TimeoutExpired):
            self.process.wait(5)  # else stop_process ends it
        self.reader.join(5)
        self.process.stdout.close()


# The keys the window driver's keys() takes, by xdotool's names.
KEYS = {"tab": "Tab", "shift+tab": "shift+Tab", "space": "space", "return": "Return"}


class Probe:
    """x11probe's commands, xdotool and import on one X server (x: anything with env())."""

    def __init__(self, probe, x):
        self.probe = probe
        self.x = x

    def run(self, *args):
        """Runs x11probe with args on the X server; returns its output (raises when it fails)."""
        return subprocess.run([self.probe, *map(str, args)], env=self.x.env(), check=True,
                              capture_output=True).stdout

    def watch(self):
        """A Watch of this X server, from when it is entered until it is left."""
        return Watch(self.probe, self.x.env())

    def close(self, xid, count=1):
        """count close requests as a window manager sends them (WM_DELETE_WINDOW)."""
        self.run("close", hex(xid), count)

    def wm_close(self, xid):
        """Asks the window manager to close the window (_NET_CLOSE_WINDOW), as pagers do."""
        self.run("wm-close", hex(xid))

    def frame(self, xid):
        """{"frame": [x, y, w, h] of what holds the window on the screen (the window manager's
        frame, or the window itself), "client": the window's own, "extents": _NET_FRAME_EXTENTS or None}."""
        return json.loads(self.run("frame", hex(xid)))

    def describe(self, xid):
        """Place, size, _NET_WM_NAME (as hex), size hints, icon sizes and opacity of the window."""
        return json.loads(self.run("describe", hex(xid)))

    def icons(self, xid):
        """The window's _NET_WM_ICON: {(width, height): [one ARGB value per pixel, rows top down]}."""
        values = [int(value) for value in self.run("icon", hex(xid)).split()]
        icons = {}
        while len(values) >= 2:
            width, height = values[0], values[1]
            icons[(width, height)] = values[2:2 + width * height]
            values = values[2 + width * height:]
        return icons

    def shot(self, xid, png_path):
        """The window's pixels, saved as png_path; returns them as a picture.Image."""
        with tempfile.TemporaryDirectory(prefix="x11probe-shot-") as tmp:
            ppm = os.path.join(tmp, "shot.ppm")
            self.run("shot", hex(xid), ppm)
            image = picture.read_ppm(ppm)
        return image.save_png(png_path)

    def click_at(self, x, y):
        """A real pointer click (XTEST) at x, y on the screen."""
        subprocess.run(["xdotool", "mousemove", "--sync", str(x), str(y)], env=self.x.env(), check=True)
        subprocess.run(["xdotool", "click", "1"], env=self.x.env(), check=True)

    def focus(self, xid):
        """Gives the window the keyboard focus, as a window manager does when it is activated."""
        subprocess.run(["xdotool", "windowfocus", "--sync", str(xid)], env=self.x.env(), check=True)

    def key(self, name):
        """A real key press and release (XTEST) of one of KEYS, to the window with the focus."""
        if name not in KEYS:
            raise ValueError(f"key {name!r}: one of {sorted(KEYS)}")
        subprocess.run(["xdotool", "key", KEYS[name]], env=self.x.env(), check=True)


def screen(env):
    """The whole screen of the X server env names, as a picture.Image."""
    ppm = subprocess.run(["import", "-window", "root", "-depth", "8", "ppm:-"], env=env, check=True,
                         capture_output=True).stdout
    return picture.parse_ppm(ppm)
