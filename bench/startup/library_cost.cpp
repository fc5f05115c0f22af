// What one shared library costs a process in resident memory: loaded as the
// updater loads libcurl (its own tree searched first) and then, when a name is
// given, its set-up function called with one integer argument, as
// curl_global_init(CURL_GLOBAL_DEFAULT) is.
//
//     library-cost SONAME [SETUP_FUNCTION ARGUMENT]
//
// Prints the process's resident kB before, after the load and after the set-up.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

long residentKiB() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 && argc != 4) {
        std::fprintf(stderr, "usage: library-cost SONAME [SETUP_FUNCTION ARGUMENT]\n");
        return 2;
    }
    const long before = residentKiB();
    void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL | RTLD_DEEPBIND);
    if (library == nullptr) {
        std::fprintf(stderr, "%s\n", dlerror());
        return 1;
    }
    const long loaded = residentKiB();
    long setUp = loaded;
    if (argc == 4) {
        auto* setup = reinterpret_cast<long (*)(long)>(dlsym(library, argv[2]));
        if (setup == nullptr || setup(std::strtol(argv[3], nullptr, 10)) != 0) {
            std::fprintf(stderr, "%s: %s failed\n", argv[1], argv[2]);
            return 1;
        }
        setUp = residentKiB();
    }
    std::printf("%ld %ld %ld\n", before, loaded, setUp);
    return 0;
}
