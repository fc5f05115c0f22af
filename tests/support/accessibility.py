"""What a screen reader meets, read through AT-SPI as Orca reads it: a D-Bus session and an
accessibility bus of the test's own (at-spi-bus-launcher, which starts the bus and
at-spi2-registryd), and gi.repository.Atspi in the test's process.

gi.repository.Atspi is Debian's python3-gi and gir1.2-atspi-2.0, which only Debian's own
Python imports. A test that cannot reach the bus fails: an accessibility test that skips
proves nothing.

    with accessibility.AccessibilityBus(display) as bus:   # display: harness.Xvfb or harness.Weston
        Atspi = accessibility.connect(bus)
        ... start the program with bus.env(...) ...
        frame = accessibility.shown_frame(Atspi, "tessmoor-updater", "7.14")
"""

import os
import signal
import subprocess

# Where Debian's at-spi2-core puts the launcher (the registry daemon lies beside it).
LAUNCHERS = ("/usr/libexec/at-spi-bus-launcher", "/usr/lib/at-spi2-core/at-spi-bus-launcher")


def stop_group(process):
    """Ends a process started in a session of its own, and whatever it started there."""
    # The leader first, so that it ends the bus it started itself.
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(5)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
    try:  # children left behind in the group (the bus the launcher started, the registry)
        os.killpg(process.pid, signal.SIGKILL)
    except ProcessLookupError:
        pass


class AccessibilityBus:
    """A D-Bus session bus and, on it, an accessibility bus for one display (anything with
    env(**extra) that gives the environment of that display: harness.Xvfb, harness.Weston)."""

    def __init__(self, display):
        self.display = display

    def __enter__(self):
        self.processes = []
        try:
            self._start()
        except BaseException:
            self.__exit__()
            raise
        return self

    def _start(self):
        session = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1"],
                                   stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, start_new_session=True)
        self.processes.append(session)
        self.address = session.stdout.readline().decode().strip()
        if not self.address:
            raise AssertionError("the D-Bus session bus did not start")
        launcher = next((path for path in LAUNCHERS if os.access(path, os.X_OK)), None)
        if launcher is None:
            raise AssertionError(f"no at-spi-bus-launcher in {LAUNCHERS}: install at-spi2-core")
        self.processes.append(subprocess.Popen([launcher, "--launch-immediately"], env=self.env(),
                                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                               start_new_session=True))

    def env(self, **extra):
        # GSettings in memory: nothing of the user's desktop settings is read or written.
        env = self.display.env(DBUS_SESSION_BUS_ADDRESS=self.address, GSETTINGS_BACKEND="memory", **extra)
        # Nothing from the caller's desktop may point elsewhere or turn the bridge off.
        for name in ("AT_SPI_BUS_ADDRESS", "NO_AT_BRIDGE"):
            env.pop(name, None)
        return env

    def __exit__(self, *exc):
        for process in reversed(self.processes):
            stop_group(process)
        if self.processes:
            self.processes[0].stdout.close()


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


def shown_frame(Atspi, application, label):
    """The application's frame once it is showing and holds a label with this text, else None."""
    for app in children(Atspi.get_desktop(0)):
        if app.get_name() != application:
            continue
        for frame in children(app):
            frame.clear_cache()
            if frame.get_state_set().contains(Atspi.StateType.SHOWING):
                labels = [(a.get_role_name(), a.get_name()) for a in descendants(frame)]
                if ("label", label) in labels:
                    return frame
    return None
