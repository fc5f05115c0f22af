"""Shared pieces of the window tests: an X server (with a window manager if asked), a Wayland
compositor, the release server, a fake browser launcher.

    import harness
    with harness.Xvfb() as x, harness.ReleaseServer(page) as srv:
        fake = harness.FakeXdgOpen(tmpdir)
        env = x.env(PATH=fake.bin_dir + os.pathsep + os.environ["PATH"])
"""

import contextlib
import json
import os
import select
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

import buildfacts

HERE = os.path.dirname(os.path.abspath(__file__))
RELEASE_SERVER = os.path.join(HERE, "release_server.py")


def wait_until(predicate, timeout, interval=0.05):
    """Polls predicate until it is true or timeout seconds have passed; returns its last result."""
    deadline = time.monotonic() + timeout
    while True:
        result = predicate()
        if result or time.monotonic() >= deadline:
            return result
        time.sleep(interval)


def wait_with_usage(process, timeout):
    """Waits for a subprocess.Popen's end through os.wait4, which also gives its resource usage
    (ru_maxrss: its peak resident memory), so nothing else may have reaped it (no poll() after
    its end). Returns (exit code, usage)."""
    deadline = time.monotonic() + timeout
    while True:
        pid, status, usage = os.wait4(process.pid, os.WNOHANG)
        if pid:
            process.returncode = os.waitstatus_to_exitcode(status)  # reaped: Popen must not wait again
            return process.returncode, usage
        if time.monotonic() >= deadline:
            raise AssertionError(f"{process.args[0]} did not end within {timeout} s")
        time.sleep(0.005)


def _stop(process, timeout=5):
    if process.poll() is None:
        process.send_signal(signal.SIGTERM)
        try:
            process.wait(timeout)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


class Started:
    """A context manager whose _start() enters what it needs into self.stack: all of it
    ends on exit, and whatever had started ends too when _start() fails half-way."""

    def __init__(self):
        self.stack = contextlib.ExitStack()

    def __enter__(self):
        try:
            self._start()
        except BaseException:
            self.stack.close()
            raise
        return self

    def __exit__(self, *exc):
        self.stack.close()


class Xvfb:
    """An X server of the test's own, on the first free display number."""

    def __init__(self, size="1024x768x24"):
        self.size = size
        self.display = None
        self.process = None

    def __enter__(self):
        read_fd, write_fd = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", self.size, "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_fd)
        number = b""
        with os.fdopen(read_fd, "rb") as pipe:  # Xvfb writes the number once it accepts clients
            while not number.endswith(b"\n"):
                chunk = pipe.read(1)
                if not chunk:
                    break
                number += chunk
        if not number.strip():
            _stop(self.process)
            raise RuntimeError("Xvfb did not start")
        self.display = ":" + number.decode().strip()
        return self

    def __exit__(self, *exc):
        _stop(self.process)

    def env(self, **extra):
        """The test's environment with this display, plus extra variables."""
        env = dict(os.environ, DISPLAY=self.display)
        env.pop("WAYLAND_DISPLAY", None)
        env.update(extra)
        return env


def _private_dir(prefix):
    """A folder of the test's own, readable by nobody else (XDG_RUNTIME_DIR must be 0700)."""
    path = tempfile.mkdtemp(prefix=prefix)
    os.chmod(path, 0o700)
    return path


class Openbox(Started):
    """A window manager on an X server of the test's own (Xvfb), as a desktop has one.

    Openbox: a small packaged window manager that follows EWMH, answers
    _NET_REQUEST_FRAME_EXTENTS before a window is mapped, draws decorations of
    its own (a frame the size of the window must include) and closes a window
    from its close button or from _NET_CLOSE_WINDOW alike, with WM_DELETE_WINDOW.
    It reads its default settings and theme only: its folders are the test's own.
    """

    def __init__(self, x):
        super().__init__()
        self.x = x

    def _start(self):
        home = self.stack.enter_context(tempfile.TemporaryDirectory(prefix="openbox-"))
        env = self.x.env(HOME=home, XDG_CONFIG_HOME=os.path.join(home, "config"),
                         XDG_CACHE_HOME=os.path.join(home, "cache"), XDG_DATA_HOME=os.path.join(home, "data"))
        self.log_path = os.path.join(home, "log")
        with open(self.log_path, "wb") as log:
            self.process = subprocess.Popen(["openbox", "--sm-disable"], env=env, stdout=log, stderr=subprocess.STDOUT)
        self.stack.callback(_stop, self.process)
        # Ready once it manages the screen: it then names itself on the root window.
        if not wait_until(lambda: self.process.poll() is not None or self.running_manager(), 30):
            raise RuntimeError("openbox did not take the screen")
        if self.process.poll() is not None:
            with open(self.log_path, "rb") as log:
                raise RuntimeError(f"openbox ended: {log.read().decode('utf-8', 'replace')}")

    def running_manager(self):
        out = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=self.x.env(),
                             capture_output=True, text=True).stdout
        return "window id" in out


class Weston(Started):
    """A headless Wayland compositor of the test's own: its own socket name in an
    XDG_RUNTIME_DIR of its own (0700), no X server anywhere in its environment.

    Pixman renders, so that its screenshooter (allowed by --debug) has pixels to
    give; the headless backend has no input devices, so its clients get no seat.
    """

    SOCKET = "tessmoor-wayland-0"

    def _start(self):
        self.runtime_dir = _private_dir("wayland-runtime-")
        self.stack.callback(shutil.rmtree, self.runtime_dir, True)
        self.log_path = os.path.join(self.runtime_dir, "weston.log")
        env = self.env()
        env.pop("WAYLAND_DISPLAY")
        self.process = subprocess.Popen(
            ["weston", "--backend=headless-backend.so", "--use-pixman", "--debug", f"--socket={self.SOCKET}",
             "--width=1024", "--height=768", "--idle-time=0", "--no-config", f"--log={self.log_path}"],
            env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.stack.callback(_stop, self.process)
        socket_path = os.path.join(self.runtime_dir, self.SOCKET)
        wait_until(lambda: os.path.exists(socket_path) or self.process.poll() is not None, 30)
        if not os.path.exists(socket_path):
            raise RuntimeError(f"weston did not start: {self.log()}")

    def log(self):
        if not os.path.exists(self.log_path):
            return ""
        with open(self.log_path, "rb") as f:
            return f.read().decode("utf-8", "replace")

    def env(self, **extra):
        """The test's environment on this compositor alone: no X display."""
        env = dict(os.environ, XDG_RUNTIME_DIR=self.runtime_dir, WAYLAND_DISPLAY=self.SOCKET, GDK_BACKEND="wayland")
        env.pop("DISPLAY", None)
        env.update(extra)
        return env

    def screenshot(self, png_path):
        """The whole output as PNG, through weston's own screenshooter."""
        shots = tempfile.mkdtemp(prefix="weston-shot-")
        try:
            subprocess.run(["weston-screenshooter"], cwd=shots, env=self.env(), check=True, timeout=30,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            taken = [name for name in os.listdir(shots) if name.endswith(".png")]
            if len(taken) != 1:
                raise AssertionError(f"weston-screenshooter left {taken}")
            os.makedirs(os.path.dirname(png_path), exist_ok=True)
            shutil.move(os.path.join(shots, taken[0]), png_path)
        finally:
            shutil.rmtree(shots, True)
        return png_path


class ReleaseServer:
    """tests/support/release_server.py on loopback, serving page (a file) byte for byte.

    The one way the tests, the benchmarks and the demo start it (run_with_server.py
    wraps this for programs that are not Python). port=0, the default, picks a
    free port; a test of a build's built-in address passes that build's port.
    The page is served at the build's page path (path, or the build facts').
    """

    def __init__(self, page, port=0, mode="normal", log=None, path=None):
        self.page = page
        self.path = path or buildfacts.load().sample_page_path
        self.requested_port = port
        self.mode = mode
        self.tmp = tempfile.TemporaryDirectory(prefix="release-server-")
        self.log = log or os.path.join(self.tmp.name, "requests.jsonl")
        self.port = None
        self.process = None

    def __enter__(self):
        port_file = os.path.join(self.tmp.name, "port")
        command = [sys.executable, RELEASE_SERVER, "--page", self.page, "--path", self.path, "--port", str(self.requested_port),
                   "--port-file", port_file, "--mode", self.mode, "--log", self.log]
        output = os.path.join(self.tmp.name, "output")
        with open(output, "w") as out:
            self.process = subprocess.Popen(command, stdout=out, stderr=subprocess.STDOUT)
        wait_until(lambda: os.path.exists(port_file) or self.process.poll() is not None, 30, interval=0.01)
        if not os.path.exists(port_file):
            _stop(self.process)
            with open(output) as out:
                said = out.read()
            self.tmp.cleanup()
            raise RuntimeError(f"release server did not start on port {self.requested_port}: {said}")
        with open(port_file) as f:
            self.port = int(f.read())
        return self

    def __exit__(self, *exc):
        _stop(self.process)
        self.tmp.cleanup()

    def url(self, path=None):
        return f"http://127.0.0.1:{self.port}{self.path if path is None else path}"

    def requests(self):
        """Each request received so far: {"request_line": str, "headers": [[name, value], ...]}."""
        if not os.path.exists(self.log):
            return []
        with open(self.log, encoding="utf-8") as f:
            # A line still being written has no newline yet.
            return [json.loads(line) for line in f if line.endswith("\n") and line.strip()]


# The fields of what the updater takes from a page, in the order it derives
# them: the names release-check's --field and --json use.
FIELDS = ("pageText", "link1Raw", "link2Raw", "download1Url", "latestVersion", "download2Url")


def write_page(directory, link1, link2, name="page.html"):
    """A release page of the test's own holding the two assignments, UTF-8 with the CR LF line
    ends the reader expects; the values are written as given, control characters and all."""
    text = ("<html><head><meta charset=\"utf-8\"></head><body>\r\n<script>\r\n"
            f"var link1 = \"{link1}\";\r\nvar link2 = \"{link2}\";\r\n</script>\r\n</body></html>\r\n")
    path = os.path.join(directory, name)
    with open(path, "wb") as f:
        f.write(text.encode("utf-8"))
    return path


def closed_port():
    """A bound socket that never listens, and its port: connecting to it is refused.

    Keep the socket open while the port is in use, so nobody else takes it.
    """
    sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    sock.bind(("127.0.0.1", 0))
    return sock, sock.getsockname()[1]


class StalledListener:
    """A loopback listener whose accept queue is full: a connect to its port never completes.

    It listens with a backlog of 0 and is filled by connections nobody accepts;
    the kernel then drops every further SYN. Use as a context manager.
    """

    def __enter__(self):
        self.sockets = []
        listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.sockets.append(listener)
        listener.bind(("127.0.0.1", 0))
        listener.listen(0)
        self.port = listener.getsockname()[1]
        for _ in range(16):  # until a connect no longer completes: the queue is full
            filler = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            self.sockets.append(filler)
            filler.setblocking(False)
            if filler.connect_ex(("127.0.0.1", self.port)) != 0:
                _, completed, _ = select.select([], [filler], [], 0.2)
                if not completed:
                    return self
        self.__exit__()
        raise RuntimeError("the listener's accept queue did not fill")

    def __exit__(self, *exc):
        for sock in self.sockets:
            sock.close()


class FakeXdgOpen:
    """An xdg-open that records its arguments instead of starting a browser.

    Put bin_dir first on PATH. Each call leaves one record; calls() gives the
    first argument of each call as exact bytes, calls_argv() every argument.
    """

    SCRIPT = """#!/bin/sh
record="{calls}/$(date +%s%N).$$"
for argument in "$@"; do printf '%s\\0' "$argument"; done > "$record.tmp"
mv "$record.tmp" "$record"
"""

    def __init__(self, directory):
        self.bin_dir = os.path.join(directory, "fake-bin")
        self.calls_dir = os.path.join(directory, "xdg-open-calls")
        os.makedirs(self.bin_dir, exist_ok=True)
        os.makedirs(self.calls_dir, exist_ok=True)
        path = os.path.join(self.bin_dir, "xdg-open")
        with open(path, "w") as f:
            f.write(self.SCRIPT.format(calls=self.calls_dir))
        os.chmod(path, 0o755)

    def calls_argv(self):
        records = sorted(n for n in os.listdir(self.calls_dir) if not n.endswith(".tmp"))
        result = []
        for name in records:
            with open(os.path.join(self.calls_dir, name), "rb") as f:
                data = f.read()
            result.append(data.split(b"\0")[:-1])
        return result

    def calls(self):
        return [argv[0] if argv else b"" for argv in self.calls_argv()]

    def clear(self):
        """Forgets the calls so far, for a test that runs the program again."""
        for name in os.listdir(self.calls_dir):
            os.unlink(os.path.join(self.calls_dir, name))

    def wait_calls(self, count, timeout=10):
        """Waits until at least count calls arrived; returns calls()."""
        wait_until(lambda: len(self.calls()) >= count, timeout)
        return self.calls()
