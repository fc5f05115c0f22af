"""What the tests and the scripts know about the build they run against.

CMake writes one list of facts (cmake/build_facts.cmake): CTest gives it to every
Python test as its environment, and build-facts.env in the build tree holds the
same for programs that run outside CTest (scripts/demo, bench/).

    facts = buildfacts.load()             # in a test that CTest runs
    facts = buildfacts.load("build/linux")  # from a script, for that build tree
    facts.updater, facts.port, facts.sample_page ...
"""

import os

FILE_NAME = "build-facts.env"


class Facts:
    """The build's facts as attributes; a program the build does not make is ""."""

    def __init__(self, values, work_dir=None):
        get = values.get
        self.source_dir = get("TESSMOOR_SOURCE_DIR", "")
        self.build_dir = get("TESSMOOR_BUILD_DIR", "")
        self.preset = get("TESSMOOR_PRESET", "")
        self.bin_dir = get("TESSMOOR_BIN_DIR", "")
        self.updater = get("TESSMOOR_UPDATER", "")
        self.release_check = get("TESSMOOR_RELEASE_CHECK", "")
        self.x11probe = get("TESSMOOR_X11PROBE", "")
        self.inspect_module = get("TESSMOOR_INSPECT_MODULE", "")
        self.wine_driver = get("TESSMOOR_WINE_DRIVER", "")
        self.not_libcurl_dir = get("TESSMOOR_NOT_LIBCURL_DIR", "")
        self.port = int(get("TESSMOOR_LOOPBACK_PORT", "") or 0)  # 0: the addresses are not on loopback
        self.page_url = get("TESSMOOR_RELEASE_PAGE_URL", "")
        self.prefix = get("TESSMOOR_DOWNLOAD_URL_PREFIX", "")
        self.sample_page = get("TESSMOOR_SAMPLE_PAGE", "")
        self.sample_page_path = get("TESSMOOR_SAMPLE_PAGE_PATH", "")
        self.sample_mirror = get("TESSMOOR_SAMPLE_MIRROR", "")
        self.wine_arch = get("TESSMOOR_WINE_ARCH", "")
        self.wine_template = get("TESSMOOR_WINE_TEMPLATE", "")
        self.wine_output = get("TESSMOOR_WINE_OUTPUT", "")
        self.sanitize = get("TESSMOOR_SANITIZE", "")
        self.cmake = get("TESSMOOR_CMAKE", "cmake")
        self.generator = get("TESSMOOR_GENERATOR", "")
        self.make_program = get("TESSMOOR_MAKE_PROGRAM", "")
        self.c_compiler = get("TESSMOOR_C_COMPILER", "")
        self.cxx_compiler = get("TESSMOOR_CXX_COMPILER", "")
        # The test's own files (its folder's binary directory); a script's go under the build tree.
        self.work_dir = work_dir or get("TESSMOOR_WORK_DIR") or os.path.join(self.build_dir, "work")
        self.artifacts = os.path.join(self.work_dir, "artifacts")
        # The environment the sanitizers read, for the programs a test starts.
        self.sanitizer_env = {name: values[name] for name in ("LSAN_OPTIONS", "TSAN_OPTIONS") if name in values}


def read_file(path):
    """The NAME=VALUE lines of a facts file, as a dict."""
    values = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            name, sep, value = line.rstrip("\n").partition("=")
            if sep:
                values[name] = value
    return values


def load(build_dir=None):
    """The facts of build_dir (a script's choice), or those CTest put in the environment."""
    if build_dir is not None:
        path = os.path.join(build_dir, FILE_NAME)
        if not os.path.exists(path):
            raise SystemExit(f"{path} is missing: configure {build_dir} with this tree's CMake first")
        return Facts(read_file(path), work_dir=os.path.abspath(build_dir))
    if "TESSMOOR_BUILD_DIR" not in os.environ:
        raise SystemExit("no build facts in the environment: run the test through CTest "
                         "(ctest --test-dir build/PRESET -R NAME)")
    return Facts(os.environ)
