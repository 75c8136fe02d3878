// The platform layer on POSIX systems: the stack walk, with the C library's
// backtrace, and module names and offsets from the dynamic loader.
#include <dlfcn.h>
#include <execinfo.h>
#include <link.h>

#include "platform.h"

namespace platform {
namespace {

constexpr int walkCapacity = 64;

const char* fileNameOf(const char* path) {
    const char* name = path;
    for (const char* c = path; *c != '\0'; ++c)
        if (*c == '/') name = c + 1;
    return name;
}

// The offset from the module's load bias is what addr2line takes, for
// position-independent and fixed executables alike.
StackFrame frameAt(std::uintptr_t counter) {
    Dl_info info{};
    link_map* module = nullptr;
    if (dladdr1(reinterpret_cast<void*>(counter), &info, reinterpret_cast<void**>(&module), RTLD_DL_LINKMAP) == 0 ||
        module == nullptr || info.dli_fname == nullptr)
        return {"Unknown", counter};
    return {fileNameOf(info.dli_fname), counter - module->l_addr};
}

}  // namespace

// The first backtrace loads the unwinder library; later ones load nothing.
void prepareStackWalk() {
    void* counter[1];
    backtrace(counter, 1);
}

[[gnu::noinline]] std::size_t walkStack(std::uintptr_t startCounter, StackFrame* frames, std::size_t capacity) {
    void* counters[walkCapacity];
    const int count = backtrace(counters, walkCapacity);
    int first = 1;  // the walk's own frame
    std::size_t stored = 0;
    if (startCounter != 0) {
        // Drop the handler's frames in front of the faulting instruction; when
        // the walk did not cross the signal frame, that instruction alone.
        first = count;
        for (int i = 0; i < count && first == count; ++i)
            if (reinterpret_cast<std::uintptr_t>(counters[i]) == startCounter) first = i;
        if (first == count && capacity > 0) frames[stored++] = frameAt(startCounter);
    }
    for (int i = first; i < count && stored < capacity; ++i)
        frames[stored++] = frameAt(reinterpret_cast<std::uintptr_t>(counters[i]));
    return stored;
}

}  // namespace platform
