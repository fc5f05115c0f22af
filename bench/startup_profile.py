#!/usr/bin/python3
"""Where the start-up of a window goes: the breakdown behind the benchmark table.

    bench/startup_profile.py [--build-dir DIR] [--win32-build-dir DIR] [--runs N]
                             {instructions,memory,beyond-floor,libraries,stages,wine} [PROGRAM]

PROGRAM is `updater` (the build's tessmoor-updater, the default), `floor` (the
minimal GTK window) or a path. Each report runs in an X server of its own
with the build's release server, like the table does. The first four run the
program twice and look at the second run: the first one on a new X server
also loads Mesa (GTK asks for the GL visuals once and keeps the answer on the
root window); the last two take warm-up runs, as the table does.

  instructions  callgrind to the mapped window (dumped when it maps): the
                instruction count, which the machine's load does not change,
                and the functions that hold most of it (inclusive)
  memory        resident memory per mapping (/proc/PID/smaps) and VmHWM once
                the window has mapped and faded in, by file
  beyond-floor  the memory report of PROGRAM against the floor's, by file, and
                what loading and setting up libcurl costs a bare process, for
                both of Debian's flavours, against the 1.30x allowance
  libraries     the shared objects the dynamic loader loaded (LD_DEBUG=files)
                and its statistics (LD_DEBUG=statistics)
  stages        where the wall time to the mapped window goes, stage by stage
                (bench/startup/stage_times.cpp, preloaded), for PROGRAM, for
                PROGRAM with libcurl refused (no HTTP library and so no
                request: the window alone), and for the floor; medians of
                --runs alternating runs (default 20)
  wine          exec -> mapped under 32-bit Wine, as the table's Windows row
                runs it, for the minimal Win32 window, for the updater's window
                as its definition fixes it (bench/startup/win32/
                definition_window.cpp) with, step by step, what the updater
                adds before it shows, and for the i686 updater itself
                (--win32-build-dir, built by scripts/bench); medians of --runs
                alternating runs

Compare two programs by running the report for each, e.g. `memory updater`
then `memory floor`.
"""

import argparse
import collections
import os
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path[:0] = [os.path.join(ROOT, "bench")]
import table  # noqa: E402
from table import buildfacts, harness, window_gtk  # noqa: E402

# What the instruction report lists, inclusive: the stages of the start and the
# costs the breakdown names.
FUNCTIONS = ["PROGRAM TOTALS", "_dl_start ", "start_thread ", "loadCurl", "gtk_init_check", "gtk_window_new",
             "gtk_widget_realize", "gtk_widget_show_all", "pango_font_map_load_fontset", "pango_font_get_metrics",
             "gdk_pixbuf_loader_write", "gdk_pixbuf_new_from_file", "gtk_css_provider_load_from_data",
             "gtk_button_new_with_label"]


def run_twice(build_dir, program, floors, wrap=(), env_extra=None, at_map=None):
    """Runs program to its mapped window twice; the second run is wrapped and gets env_extra."""
    facts = buildfacts.load(build_dir)
    with harness.Xvfb() as x, harness.ReleaseServer(facts.sample_page, port=facts.port, path=facts.sample_page_path):
        watch = window_gtk.Watch(floors["x11probe"], x.env())
        try:
            for second in (False, True):
                env = x.env(NO_AT_BRIDGE="1", GDK_BACKEND="x11", **((env_extra or {}) if second else {}))
                started = time.monotonic()
                process = subprocess.Popen(list(wrap if second else ()) + [program], env=env,
                                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                maps = lambda: [e for e in watch.events("map") if e[0] >= started]  # noqa: E731
                if not harness.wait_until(lambda: maps() or process.poll() is not None, 300, interval=0.005) \
                        or not maps():
                    process.kill()
                    raise RuntimeError(f"{program}: no window")
                if second and at_map:
                    at_map(process.pid)
                subprocess.run([floors["x11probe"], "close", hex(maps()[0][2])], env=x.env(), check=True)
                process.wait(300)
        finally:
            watch.stop()


def instructions(build_dir, program, floors):
    with tempfile.TemporaryDirectory(prefix="startup-profile-") as tmp:
        out = os.path.join(tmp, "callgrind.out")
        run_twice(build_dir, program, floors, wrap=["valgrind", "--tool=callgrind", "--callgrind-out-file=" + out],
                  at_map=lambda pid: subprocess.run(["callgrind_control", "-d", str(pid)],
                                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True))
        dump = sorted(name for name in os.listdir(tmp) if name.startswith("callgrind.out."))[0]
        annotated = subprocess.run(["callgrind_annotate", "--inclusive=yes", os.path.join(tmp, dump)],
                                   capture_output=True, text=True, check=True).stdout
    print(f"instructions from exec to the mapped window (callgrind, inclusive): {program}")
    seen = set()
    for line in annotated.splitlines():
        for name in FUNCTIONS:
            if name in line and name not in seen:
                seen.add(name)
                print("  " + line.strip()[:150])


def sample_memory(build_dir, program, floors):
    """VmHWM and the resident kB per mapped file, once mapped and faded in."""
    report = {}

    def sample(pid):
        time.sleep(0.8)  # the fade-in's 255 steps are done
        by_file = collections.Counter()
        name = None
        with open(f"/proc/{pid}/smaps") as f:
            for line in f:
                fields = line.split()
                if "-" in fields[0] and len(fields) >= 5 and ":" in fields[3]:
                    name = os.path.basename(fields[5]) if len(fields) > 5 else "[anonymous]"
                elif fields[0] == "Rss:":
                    by_file[name] += int(fields[1])
        with open(f"/proc/{pid}/status") as f:
            report["status"] = [line.strip() for line in f if line.startswith(("VmHWM", "VmRSS"))]
            report["peak"] = int(next(line.split()[1] for line in report["status"] if line.startswith("VmHWM")))
        report["files"] = by_file

    run_twice(build_dir, program, floors, at_map=sample)
    return report


def memory(build_dir, program, floors):
    report = sample_memory(build_dir, program, floors)
    print(f"resident memory once mapped and faded in: {program}")
    print("  " + ", ".join(report["status"]) + f"; sum of the mappings {sum(report['files'].values())} kB")
    for name, kib in report["files"].most_common(40):
        print(f"  {kib:7d} kB  {name}")


# The HTTP libraries the updater may load, by soname, with their set-up call
# (curl_global_init(CURL_GLOBAL_DEFAULT)).
HTTP_LIBRARIES = [("libcurl.so.4", "curl_global_init", "3"), ("libcurl-gnutls.so.4", "curl_global_init", "3")]


def beyond_floor(build_dir, program, floors):
    """Where the resident memory beyond the floor's goes, and what libcurl alone costs."""
    ours = sample_memory(build_dir, program, floors)
    floor = sample_memory(build_dir, floors["minimal-gtk-window"], floors)
    allowance = floor["peak"] * 0.30
    print(f"VmHWM once mapped and faded in: {ours['peak']} kB, floor {floor['peak']} kB "
          f"({ours['peak'] / floor['peak']:.2f}x); 1.30x allows {allowance:.0f} kB beyond the floor")
    only_ours = {name: kib for name, kib in ours["files"].items() if name not in floor["files"]}
    shared = {name: kib - floor["files"][name] for name, kib in ours["files"].items() if name in floor["files"]}
    print(f"  {sum(only_ours.values()):7d} kB in {len(only_ours)} files the floor does not map:")
    for name, kib in sorted(only_ours.items(), key=lambda item: -item[1])[:25]:
        print(f"  {kib:7d} kB    {name}")
    print(f"  {sum(shared.values()):7d} kB more in the files both map:")
    for name, kib in sorted(shared.items(), key=lambda item: -abs(item[1]))[:8]:
        print(f"  {kib:+7d} kB    {name}")
    print("a bare process loading each HTTP library as the updater does, then calling its set-up "
          "(bench/startup/library_cost.cpp):")
    for soname, setup, argument in HTTP_LIBRARIES:
        run = subprocess.run([floors["library-cost"], soname, setup, argument], capture_output=True, text=True)
        if run.returncode != 0:
            print(f"  {soname}: {run.stderr.strip()}")
            continue
        before, loaded, set_up = map(int, run.stdout.split())
        print(f"  {soname}: +{loaded - before} kB loaded, +{set_up - before} kB set up "
              f"({(set_up - before) / allowance:.0%} of the allowance)")


def libraries(build_dir, program, floors):
    with tempfile.TemporaryDirectory(prefix="startup-profile-") as tmp:
        run_twice(build_dir, program, floors, env_extra={"LD_DEBUG": "files,statistics",
                                                          "LD_DEBUG_OUTPUT": os.path.join(tmp, "ld")})
        text = "".join(open(os.path.join(tmp, name)).read() for name in os.listdir(tmp))
    loaded = sorted({line.split("file=")[1].split()[0] for line in text.splitlines()
                     if "generating link map" in line})
    print(f"shared objects the dynamic loader loaded: {len(loaded)} ({program})")
    print("  " + " ".join(loaded))
    for line in text.splitlines():
        if "total startup time" in line or "final number of relocations:" in line:
            print("  " + line.split(":", 1)[1].strip())


# The stages stage_times.cpp records, as intervals between two of its moments
# (ms from exec; "mapped" is when the X server mapped the window).
STAGES = [("exec -> gtk_init", "exec", "gtk_init>"),
          ("gtk_init", "gtk_init>", "gtk_init<"),
          ("gtk_init -> first gtk_window_new", "gtk_init<", "window>"),
          ("first gtk_window_new -> gtk_main", "window>", "main>"),
          ("gtk_main -> mapped", "main>", "mapped"),
          ("exec -> mapped", "exec", "mapped"),
          ("libcurl's dlopen, its thread", "load> libcurl.so.4", "load< libcurl.so.4"),
          ("  exec -> its start", "exec", "load> libcurl.so.4")]


def stage_moments(windows, command, reads_page, env_extra):
    """{moment: ms from exec} of one run to the mapped window, preloaded with stage-times.so."""
    with tempfile.TemporaryDirectory(prefix="startup-stages-") as tmp:
        times = os.path.join(tmp, "stages")
        sample = windows.run(command, reads_page, TESSMOOR_STAGE_TIMES=times, **env_extra)
        moments = {"exec": 0.0, "mapped": sample.wall * 1000}
        with open(times) as f:
            for line in f:
                at, moment = line.rstrip("\n").split(" ", 1)
                moments.setdefault(moment, float(at) - sample.started * 1000)  # the first of each
    return moments


def stages(build_dir, program, floors, runs):
    """The medians of each stage for the program, the program without libcurl, and the floor."""
    preload = {"LD_PRELOAD": floors["stage-times.so"]}
    # (name, command, reads the page, environment)
    subjects = [("program", [program], True, preload),
                ("libcurl refused", [program], False, dict(preload, TESSMOOR_STAGE_REFUSE="libcurl.so.4")),
                ("floor", [floors["minimal-gtk-window"]], False, preload)]
    facts = buildfacts.load(build_dir)
    samples = {subject[0]: [] for subject in subjects}
    with harness.Xvfb() as x, harness.ReleaseServer(facts.sample_page, port=facts.port, path=facts.sample_page_path) \
            as server:
        watch = window_gtk.Watch(floors["x11probe"], x.env())
        try:
            windows = table.Windows(x, watch, floors["x11probe"], server)
            for i in range(table.WARM_UP_PAIRS + runs):
                # Which one goes first rotates, as in the table.
                for name, command, reads_page, env in subjects[i % 3:] + subjects[:i % 3]:
                    moments = stage_moments(windows, command, reads_page, env)
                    if i >= table.WARM_UP_PAIRS:
                        samples[name].append(moments)
        finally:
            watch.stop()
    print(f"where the wall time to the mapped window goes, ms: medians of {runs} alternating runs "
          f"(load average {table.load_average()})")
    print(f"  program: {program}")
    header = ("stage", "program", "libcurl refused", "floor")
    lines = []
    for label, begin, end in STAGES:
        cells = [label]
        for name, *_ in subjects:
            spans = [m[end] - m[begin] for m in samples[name] if begin in m and end in m]
            cells.append(f"{statistics.median(spans):.1f}" if spans else "-")
        lines.append(cells)
    table.print_columns(header, lines)


def wine(win32_dir, floors, runs):
    """exec -> mapped under Wine: the minimal window, the definition's window in its steps, and the updater."""
    facts = buildfacts.load(win32_dir)
    if not facts.port:
        sys.exit(f"startup_profile.py: {win32_dir} reads its release page from {facts.page_url}, not from loopback")
    windows = table.build_win32_floor(win32_dir)
    # In order: each one adds to the one before.
    subjects = [("minimal window", windows["minimal-win32-window"], False),
                ("definition's window", windows["definition-win32-window-bare"], False),
                ("  + manifest (Common Controls 6), icon", windows["definition-win32-window-styled"], False),
                ("  + COM, WinINet, shell, winmm", windows["definition-win32-window-loaded"], False),
                ("updater (+ request, fade, annotations)", os.path.join(win32_dir, "bin", "tessmoor-updater.exe"),
                 True)]
    samples = {name: [] for name, _, _ in subjects}
    with harness.Xvfb() as x, harness.ReleaseServer(facts.sample_page, port=facts.port, path=facts.sample_page_path) \
            as server:
        watch = window_gtk.Watch(floors["x11probe"], x.env())
        try:
            with table.WineWindows(x, watch, floors["x11probe"], server, os.path.join(win32_dir, "wine", "template"),
                                   os.path.join(win32_dir, "wine", "prefixes", "profile")) as session:
                for i in range(table.WARM_UP_PAIRS + runs):
                    # Which one goes first rotates, as in the table.
                    shift = i % len(subjects)
                    for name, exe, reads_page in subjects[shift:] + subjects[:shift]:
                        sample = session.run(exe, reads_page)
                        if i >= table.WARM_UP_PAIRS:
                            samples[name].append(sample.wall * 1000)
        finally:
            watch.stop()
    print(f"exec -> mapped under 32-bit Wine, ms: medians of {runs} alternating runs "
          f"(load average {table.load_average()}); ratios: medians of the per-round ratios")
    ratio = lambda ours, theirs: statistics.median(a / b for a, b in zip(samples[ours], samples[theirs]))  # noqa: E731
    floor = subjects[0][0]
    lines = []
    for i, (name, exe, _) in enumerate(subjects):
        lines.append([name, f"{statistics.median(samples[name]):.1f}", f"{ratio(name, floor):.2f}x",
                      f"{ratio(name, subjects[i - 1][0]):.2f}x" if i else "", os.path.basename(exe)])
    table.print_columns(("window", "ms", "x minimal", "x the one before", "program"), lines)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build-dir",
                        default=os.environ.get("TESSMOOR_BENCH_DIR", os.path.join(ROOT, "build", "bench")))
    parser.add_argument("--win32-build-dir", default=os.environ.get("TESSMOOR_BENCH_WIN32_DIR",
                                                                    os.path.join(ROOT, "build", "bench-win32")))
    parser.add_argument("--runs", type=int, default=20,
                        help="runs of each program for `stages` and `wine` (default 20)")
    parser.add_argument("report", choices=["instructions", "memory", "beyond-floor", "libraries", "stages", "wine"])
    parser.add_argument("program", nargs="?", default="updater")
    args = parser.parse_args()
    floors = table.build_floors(args.build_dir)
    program = {"updater": os.path.join(args.build_dir, "bin", "tessmoor-updater"),
               "floor": floors["minimal-gtk-window"]}.get(args.program, os.path.abspath(args.program))
    if args.report == "stages":
        stages(args.build_dir, program, floors, args.runs)
        return 0
    if args.report == "wine":
        wine(args.win32_build_dir, floors, args.runs)
        return 0
    {"instructions": instructions, "memory": memory, "beyond-floor": beyond_floor, "libraries": libraries}[args.report](
        args.build_dir, program, floors)
    return 0


if __name__ == "__main__":
    sys.exit(main())
