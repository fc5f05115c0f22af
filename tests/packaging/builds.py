"""Builds of the presets users get (win32, linux-release): in their own trees, and in copies of the
source tree, as a fresh clone would make them.

Each copy holds the sources (no build trees, no .git) and the GNU libiconv
sources that scripts/setup-deps fetched (not its 32-bit Wine, nor the libiconv
builds of this checkout), so it builds on its own, libiconv included.
"""

import os
import shutil
import subprocess

import buildfacts

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.normpath(os.path.join(HERE, "..", ".."))
FACTS = buildfacts.load()
CMAKE = FACTS.cmake
# The copies and their builds: under the test folder of the build tree.
WORK = FACTS.work_dir
JOBS = os.environ.get("TESSMOOR_BUILD_JOBS", "2")


def _ignore_top_level(directory, names):
    if os.path.normpath(directory) != SOURCE:
        return {"__pycache__"} & set(names)
    return {n for n in names if n.startswith("build") or n in (".git", "__pycache__")}


def copy_source(destination):
    """A clean copy of the sources at destination (whatever was there is removed)."""
    shutil.rmtree(destination, ignore_errors=True)
    shutil.copytree(SOURCE, destination, ignore=_ignore_top_level, symlinks=True)
    deps = os.path.join(SOURCE, "build", "deps")
    shutil.copytree(deps, os.path.join(destination, "build", "deps"), ignore=_sources_of_deps(deps))
    return destination


def _sources_of_deps(deps):
    """The builds need the libiconv sources alone: not its builds (a fresh clone compiles its own), nor Wine,
    nor the SBOM validator."""
    def ignore(directory, names):
        if os.path.normpath(directory) != os.path.normpath(deps):
            return set()
        return {n for n in names if n.startswith("fetch.") or n in ("wine32-qemu", "libiconv", "cyclonedx-validator")}
    return ignore


def configure(source, preset, *definitions, build_dir=None):
    """`cmake --preset PRESET` in source, with -D definitions, in build/PRESET or build_dir;
    returns (build dir, configure output)."""
    build_dir = build_dir or os.path.join(source, "build", preset)
    result = subprocess.run([CMAKE, "--preset", preset, "-B", build_dir, *(f"-D{d}" for d in definitions)],
                            cwd=source, capture_output=True, text=True)
    if result.returncode != 0:
        raise AssertionError(f"configuring {preset} failed:\n{result.stdout}\n{result.stderr}")
    return build_dir, result.stdout + result.stderr


def preset_tree(preset):
    """The tree of one of the sources' presets, build/PRESET (the one scripts/test builds)."""
    return os.path.join(SOURCE, "build", preset)


def build(build_dir, *targets):
    result = subprocess.run(["nice", "-n", "10", CMAKE, "--build", build_dir, "-j", JOBS,
                             *(["--target", *targets] if targets else [])],
                            capture_output=True, text=True)
    if result.returncode != 0:
        raise AssertionError(f"building {' '.join(targets) or 'all'} in {build_dir} failed:\n"
                             f"{result.stdout[-20000:]}\n{result.stderr[-5000:]}")


def project_version(build_dir):
    """The version that project(... VERSION) gave this build."""
    return buildfacts.load(build_dir).version


def read(path):
    with open(path, "rb") as f:
        return f.read()


def checked_package_folder(test, packages_dir, package_name):
    """packages/ holds exactly the package and a SHA256SUMS that `sha256sum --check` accepts for it."""
    test.assertEqual(sorted(os.listdir(packages_dir)), sorted([package_name, "SHA256SUMS"]))
    with open(os.path.join(packages_dir, "SHA256SUMS")) as f:
        listed = [line.split("  ", 1)[1].rstrip("\n") for line in f]
    test.assertEqual(listed, [package_name])
    check = subprocess.run(["sha256sum", "--check", "--strict", "SHA256SUMS"], cwd=packages_dir,
                           capture_output=True, text=True)
    test.assertEqual(check.returncode, 0, check.stdout + check.stderr)
