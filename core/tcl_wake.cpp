#include "core/tcl_wake.h"

#include <dlfcn.h>
#include <link.h>

#include <cstring>
#include <string>

namespace corvane {

namespace {

// The few pieces of Tcl's C interface used here (tcl.h, stable across 8.x).
struct TclEvent;
using TclEventProc = int (*)(TclEvent*, int);
struct TclEvent {
    TclEventProc proc;
    TclEvent* next;
};
using TclAlloc = char* (*)(unsigned int);
using TclThreadQueueEvent = void (*)(void* thread, TclEvent* event, int position);
using TclThreadAlert = void (*)(void* thread);
constexpr int tcl_queue_tail = 0;

// Handled at once: its only job was to make the wait return.
int nothing_to_do(TclEvent*, int) {
    return 1;
}

// The path of the Tcl library loaded into the process (by _tkinter), or empty.
std::string loaded_tcl() {
    std::string path;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* found) {
            const char* name = info->dlpi_name;
            const char* base = name ? std::strrchr(name, '/') : nullptr;
            if (base && std::strncmp(base, "/libtcl", 7) == 0 && std::strstr(base, ".so")) {
                *static_cast<std::string*>(found) = name;
                return 1;
            }
            return 0;
        },
        &path);
    return path;
}

}  // namespace

void wake_tcl_on(pthread_t thread) {
    const std::string path = loaded_tcl();
    if (path.empty()) return;
    // Loaded already: this only finds it (and never loads Tcl into a process without it).
    void* tcl = ::dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    if (!tcl) return;
    auto alloc = reinterpret_cast<TclAlloc>(::dlsym(tcl, "Tcl_Alloc"));
    auto queue = reinterpret_cast<TclThreadQueueEvent>(::dlsym(tcl, "Tcl_ThreadQueueEvent"));
    auto alert = reinterpret_cast<TclThreadAlert>(::dlsym(tcl, "Tcl_ThreadAlert"));
    if (alloc && queue && alert) {
        // Tcl frees the event itself once it is handled, so Tcl allocates it.
        auto* event = reinterpret_cast<TclEvent*>(alloc(sizeof(TclEvent)));
        event->proc = nothing_to_do;
        event->next = nullptr;
        // Tcl names a thread by its pthread_t on Unix; a thread without Tcl's notifier
        // drops the event (Tcl frees it).
        void* id = reinterpret_cast<void*>(thread);
        queue(id, event, tcl_queue_tail);
        alert(id);
    }
    ::dlclose(tcl);
}

}  // namespace corvane
