#!/usr/bin/python3
"""What a screen reader meets in the GTK window, read through AT-SPI as Orca reads it: a D-Bus
session and an accessibility bus of the test's own (at-spi-bus-launcher, which starts the bus
and at-spi2-registryd), and gi.repository.Atspi in this process.

A test that cannot reach the bus fails: an accessibility test that skips proves nothing.
"""

import contextlib
import os
import signal
import subprocess
import tempfile
import unittest

import buildfacts
import harness

FACTS = buildfacts.load()

# Where Debian's at-spi2-core puts the launcher (the registry daemon lies beside it).
LAUNCHERS = ("/usr/libexec/at-spi-bus-launcher", "/usr/lib/at-spi2-core/at-spi-bus-launcher")
TITLE = "Tessmoor更新程序_Halvani专版"
# Top to bottom as the window reads; the definition creates them in another order.
READING_ORDER = [
    ("label", "当前最新版本："),
    ("label", "7.14"),
    ("push button", "下载1"),
    ("push button", "下载2"),
    ("label", "如果下载1无效就换下载2"),
]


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
    """A D-Bus session bus and, on it, an accessibility bus for one X display."""

    def __init__(self, x):
        self.x = x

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
        env = self.x.env(DBUS_SESSION_BUS_ADDRESS=self.address, GSETTINGS_BACKEND="memory", **extra)
        # Nothing from the caller's desktop may point elsewhere or turn the bridge off.
        for name in ("AT_SPI_BUS_ADDRESS", "NO_AT_BRIDGE"):
            env.pop(name, None)
        return env

    def __exit__(self, *exc):
        for process in reversed(self.processes):
            stop_group(process)
        if self.processes:
            self.processes[0].stdout.close()


def children(accessible):
    return [accessible.get_child_at_index(i) for i in range(accessible.get_child_count())]


def descendants(accessible):
    for child in children(accessible):
        yield child
        yield from descendants(child)


class ScreenReaderView(unittest.TestCase):
    """One run of the updater on the sample page, read as a screen reader reads it."""

    @classmethod
    def setUpClass(cls):
        cls.stack = contextlib.ExitStack()
        try:
            cls._start(cls.stack)
        except BaseException:
            cls.stack.close()
            raise

    @classmethod
    def _start(cls, stack):
        tmp = stack.enter_context(tempfile.TemporaryDirectory(prefix="accessibility-"))
        x = stack.enter_context(harness.Xvfb())
        bus = stack.enter_context(AccessibilityBus(x))
        stack.enter_context(harness.ReleaseServer(FACTS.sample_page, port=FACTS.port))
        cls.fake = harness.FakeXdgOpen(tmp)
        # Atspi reads the bus from the environment when it is first used.
        environment = bus.env()
        os.environ.clear()
        os.environ.update(environment)
        import gi
        gi.require_version("Atspi", "2.0")
        from gi.repository import Atspi
        cls.Atspi = Atspi
        if Atspi.init() not in (0, 1):  # 1: already initialised
            raise AssertionError("Atspi could not be initialised")
        cls.stderr = stack.enter_context(open(os.path.join(tmp, "stderr"), "w+b"))
        cls.process = subprocess.Popen(
            [FACTS.updater], stdout=subprocess.DEVNULL, stderr=cls.stderr,
            env=bus.env(PATH=cls.fake.bin_dir + os.pathsep + os.environ["PATH"], GDK_BACKEND="x11",
                        G_DEBUG="fatal-criticals"))
        stack.callback(cls._stop_updater)
        cls.frame = harness.wait_until(cls._shown_frame, 30)
        if cls.frame is None:
            cls.stderr.seek(0)
            raise AssertionError("no frame of the updater on the accessibility bus (is the bus reachable?); "
                                 f"applications: {cls._applications()}; exit code {cls.process.poll()}\n"
                                 f"{cls.stderr.read().decode('utf-8', 'replace')}")

    @classmethod
    def _stop_updater(cls):
        if cls.process.poll() is None:
            cls.process.kill()
            cls.process.wait()

    @classmethod
    def tearDownClass(cls):
        cls.stack.close()

    @classmethod
    def _applications(cls):
        desktop = cls.Atspi.get_desktop(0)
        return [app.get_name() for app in children(desktop)]

    @classmethod
    def _shown_frame(cls):
        """The updater's frame once it is shown with the version set, else None."""
        for app in children(cls.Atspi.get_desktop(0)):
            if app.get_name() != "tessmoor-updater":
                continue
            for frame in children(app):
                frame.clear_cache()
                if frame.get_state_set().contains(cls.Atspi.StateType.SHOWING):
                    labels = [(a.get_role_name(), a.get_name()) for a in descendants(frame)]
                    if ("label", "7.14") in labels:
                        return frame
        return None

    def controls(self):
        """The frame's labels and buttons in the order the accessible tree gives them."""
        return [a for a in descendants(self.frame) if a.get_role_name() in ("label", "push button")]

    def named(self, name):
        return next(a for a in self.controls() if a.get_name() == name)

    def test_the_frame_is_named_with_the_title(self):
        self.assertEqual((self.frame.get_role_name(), self.frame.get_name()), ("frame", TITLE))

    def test_labels_and_buttons_are_read_top_to_bottom(self):
        self.assertEqual([(a.get_role_name(), a.get_name()) for a in self.controls()], READING_ORDER)
        # Each knows its place in that order too: readers move to the next and previous by it.
        for container in [self.frame, *descendants(self.frame)]:
            for index, child in enumerate(children(container)):
                self.assertEqual(child.get_index_in_parent(), index, child.get_name())

    def test_the_caption_labels_the_version(self):
        caption, version = self.named("当前最新版本："), self.named("7.14")
        Relation = self.Atspi.RelationType
        cases = [
            # from, relation, to
            (caption, Relation.LABEL_FOR, version),
            (version, Relation.LABELLED_BY, caption),
        ]
        for source, kind, target in cases:
            with self.subTest(kind.value_nick):
                targets = [relation.get_target(i) for relation in source.get_relation_set()
                           if relation.get_relation_type() == kind for i in range(relation.get_n_targets())]
                self.assertEqual([t.get_name() for t in targets], [target.get_name()])
        # No other control claims a label.
        for accessible in self.controls():
            if accessible.get_name() not in ("当前最新版本：", "7.14"):
                self.assertEqual(accessible.get_relation_set(), [], accessible.get_name())

    def test_each_buttons_click_action_opens_its_address(self):
        expected = []
        for name, address in (("下载1", f"{FACTS.prefix}7.14.zip?update=21"),
                              ("下载2", FACTS.sample_mirror)):
            with self.subTest(name):
                action = self.named(name).get_action_iface()
                names = [action.get_action_name(i) for i in range(action.get_n_actions())]
                self.assertIn("click", names)
                self.assertTrue(action.do_action(names.index("click")))
                expected.append(address.encode())
                self.assertEqual(self.fake.wait_calls(len(expected)), expected)


if __name__ == "__main__":
    unittest.main()
