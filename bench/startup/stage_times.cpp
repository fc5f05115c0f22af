// Preloaded into a GTK program (LD_PRELOAD), this writes the moments its start
// passes through to the file named by TESSMOOR_STAGE_TIMES, one line each:
// CLOCK_MONOTONIC in ms, then the stage.
//
//   gtk_init>  gtk_init<     the toolkit's start (gtk_init or gtk_init_check)
//   window>                  the first gtk_window_new
//   main>                    gtk_main: the window is built and shown
//   load> NAME  load< NAME   a dlopen of NAME, on whichever thread made it
//
// With TESSMOOR_STAGE_REFUSE=SONAME, a dlopen of SONAME fails instead, which
// measures a program without that library (and without what needs it).
// Only the program's own calls pass through here; a library's calls inside
// its own code do not.
#include <dlfcn.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>

namespace {

void record(const char* stage, const char* detail = nullptr) {
    static std::mutex lock;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const char* path = std::getenv("TESSMOOR_STAGE_TIMES");
    if (path == nullptr) return;
    const std::lock_guard<std::mutex> held(lock);
    if (std::FILE* file = std::fopen(path, "a")) {
        std::fprintf(file, "%.3f %s%s%s\n",
                     static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6, stage,
                     detail ? " " : "", detail ? detail : "");
        std::fclose(file);
    }
}

template <typename Function>
Function next(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

// gtk_init calls gtk_init_check: only the outermost call is a stage.
thread_local int initDepth = 0;

struct InitStage {
    InitStage() {
        if (initDepth++ == 0) record("gtk_init>");
    }
    ~InitStage() {
        if (--initDepth == 0) record("gtk_init<");
    }
    InitStage(const InitStage&) = delete;
    InitStage& operator=(const InitStage&) = delete;
};

}  // namespace

extern "C" {

gboolean gtk_init_check(int* argc, char*** argv) {
    const InitStage stage;
    return next<gboolean (*)(int*, char***)>("gtk_init_check")(argc, argv);
}

void gtk_init(int* argc, char*** argv) {
    const InitStage stage;
    next<void (*)(int*, char***)>("gtk_init")(argc, argv);
}

GtkWidget* gtk_window_new(GtkWindowType type) {
    static std::once_flag first;
    std::call_once(first, [] { record("window>"); });
    return next<GtkWidget* (*)(GtkWindowType)>("gtk_window_new")(type);
}

void gtk_main() {
    record("main>");
    next<void (*)()>("gtk_main")();
}

void* dlopen(const char* file, int mode) {
    const char* refused = std::getenv("TESSMOOR_STAGE_REFUSE");
    const char* name = file ? file : "(program)";
    if (file != nullptr && refused != nullptr && std::strcmp(file, refused) == 0) {
        record("refused", name);
        return nullptr;
    }
    record("load>", name);
    void* handle = next<void* (*)(const char*, int)>("dlopen")(file, mode);
    record("load<", name);
    return handle;
}

}  // extern "C"
