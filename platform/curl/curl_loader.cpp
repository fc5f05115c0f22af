#include "platform/curl/curl_loader.h"

#include <dlfcn.h>

#include <optional>

namespace platform {
namespace {

// The versioned soname: the ABI these headers describe, whichever TLS flavour
// the system installed under it.
constexpr const char* CURL_SONAME = "libcurl.so.4";

// libcurl and its two dozen libraries bring some ten thousand symbol
// references, and the dynamic loader looks each one up in the global scope
// first: in the updater, GTK and its hundred libraries, none of which defines
// it. That search was more than half of the load. RTLD_DEEPBIND searches
// libcurl's own tree first, as in a program that links libcurl without GTK;
// the libraries both trees hold are the same loaded copies. The sanitizers'
// runtimes refuse RTLD_DEEPBIND (they must see every malloc): their builds
// keep the plain search.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int OWN_TREE_FIRST = 0;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr int OWN_TREE_FIRST = 0;
#else
constexpr int OWN_TREE_FIRST = RTLD_DEEPBIND;
#endif
#else
constexpr int OWN_TREE_FIRST = RTLD_DEEPBIND;
#endif

template <typename Function>
bool lookUp(void* library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(dlsym(library, name));
    return function != nullptr;
}

// The library stays loaded for the rest of the process, as a linked one would:
// unloading it at exit would only race the TLS library's own exit handlers.
std::optional<CurlLibrary> load() {
    void* library = dlopen(CURL_SONAME, RTLD_NOW | RTLD_LOCAL | OWN_TREE_FIRST);
    if (library == nullptr) return std::nullopt;
    CurlLibrary curl{};
    decltype(&curl_global_init) globalInit = nullptr;
    const bool complete = lookUp(library, "curl_global_init", globalInit) &&
                          lookUp(library, "curl_easy_init", curl.easyInit) &&
                          lookUp(library, "curl_easy_setopt", curl.easySetopt) &&
                          lookUp(library, "curl_easy_perform", curl.easyPerform) &&
                          lookUp(library, "curl_easy_getinfo", curl.easyGetinfo) &&
                          lookUp(library, "curl_easy_strerror", curl.easyStrerror) &&
                          lookUp(library, "curl_easy_cleanup", curl.easyCleanup) &&
                          lookUp(library, "curl_slist_append", curl.slistAppend) &&
                          lookUp(library, "curl_slist_free_all", curl.slistFreeAll);
    // Once, before any handle exists; curl_easy_init would otherwise do it
    // itself, on the interface thread in the middle of the request. No flag
    // leaves TLS out: CURL_GLOBAL_SSL has meant nothing since libcurl 7.57.
    // Safe beside the toolkit's start on another thread since 7.84.
    if (!complete || globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
        dlclose(library);
        return std::nullopt;
    }
    return curl;
}

}  // namespace

const CurlLibrary* loadCurl() {
    // Initialised once: exactly one thread loads, any other caller waits for it.
    static const std::optional<CurlLibrary> curl = load();
    return curl ? &*curl : nullptr;
}

}  // namespace platform
