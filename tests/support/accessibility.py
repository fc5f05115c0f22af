"""What a screen reader meets, read through AT-SPI as Orca reads it: a D-Bus session and an
accessibility bus of the test's own (at-spi-bus-launcher, which starts the bus and
at-spi2-registryd), and gi.repository.Atspi in the test's process.

gi.repository.Atspi is Debian's python3-gi and gir1.2-atspi-2.0, which only Debian's own
Python imports. A test that cannot reach the bus fails: an accessibility test that skips
proves nothing.

    with accessibility.AccessibilityBus(display) as bus:   # display: desktops.Xvfb or desktops.Weston
        Atspi = accessibility.connect(bus)
        ... start the program with bus.env(...) ...
        frame = accessibility.shown_frame(Atspi, "tessmoor-updater", "7.14")
"""

import os
import subprocess

import harness

# Where Debian's at-spi2-core puts the launcher (the registry daemon lies beside it).
LAUNCHERS = ("/usr/libexec/at-spi-bus-launcher", "/usr/lib/at-spi2-core/at-spi-bus-launcher")


class AccessibilityBus(harness.Started):
    """A D-Bus session bus and, on it, an accessibility bus for one display (anything with
    env(**extra) that gives the environment of that display: desktops.Xvfb, desktops.Weston).

    Each runs in a session of its own and ends with whatever it started there (the bus the
    launcher starts, the registry)."""

    def __init__(self, display):
        super().__init__()
        self.display = display

    def _start(self):
        session = self.spawn(["dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1"],
                             stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, start_new_session=True)
        self.stack.callback(session.stdout.close)
        self.address = session.stdout.readline().decode().strip()
        if not self.address:
            raise AssertionError("the D-Bus session bus did not start")
        launcher = next((path for path in LAUNCHERS if os.access(path, os.X_OK)), None)
        if launcher is None:
            raise AssertionError(f"no at-spi-bus-launcher in {LAUNCHERS}: install at-spi2-core")
        self.spawn([launcher, "--launch-immediately"], env=self.env(), stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, start_new_session=True)

    def env(self, **extra):
        # GSettings in memory: nothing of the user's desktop settings is read or written.
        env = self.display.env(DBUS_SESSION_BUS_ADDRESS=self.address, GSETTINGS_BACKEND="memory", **extra)
        # Nothing from the caller's desktop may point elsewhere or turn the bridge off.
        for name in ("AT_SPI_BUS_ADDRESS", "NO_AT_BRIDGE"):
            env.pop(name, None)
        return env


def connect(bus):
    """gi.repository.Atspi, talking to bus. Atspi reads the bus from the environment when it is
    first used, so this process takes the bus's environment; once per process."""
    environment = bus.env()
    os.environ.clear()
    os.environ.update(environment)
    import gi
    gi.require_version("Atspi", "2.0")
    from gi.repository import Atspi
    if Atspi.init() not in (0, 1):  # 1: already initialised
        raise AssertionError("Atspi could not be initialised")
    return Atspi


def children(accessible):
    return [accessible.get_child_at_index(i) for i in range(accessible.get_child_count())]


def descendants(accessible):
    for child in children(accessible):
        yield child
        yield from descendants(child)


def applications(Atspi):
    return [app.get_name() for app in children(Atspi.get_desktop(0))]


def shown_frame(Atspi, application, label=None):
    """The application's frame once it is showing (and holds a label with this text, if given), else None."""
    for app in children(Atspi.get_desktop(0)):
        if app.get_name() != application:
            continue
        for frame in children(app):
            frame.clear_cache()
            if frame.get_state_set().contains(Atspi.StateType.SHOWING):
                labels = [(a.get_role_name(), a.get_name()) for a in descendants(frame)]
                if label is None or ("label", label) in labels:
                    return frame
    return None
