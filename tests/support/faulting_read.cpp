// Preloaded into the built program by its tests: the program's first read
// of standard input, at the closing pause, commits the processor fault that
// RELAXBENCH_TEST_FAULT names. The program so meets a real fault, one that
// the kernel reports, and not a signal that another process sends.
#include <dlfcn.h>
#include <sys/types.h>

#include <cstdlib>
#include <cstring>

namespace {

// Read through volatiles, so that the compiler sees no null pointer and no
// zero divisor, and leaves the faulting instruction as written.
int* volatile nowhere = nullptr;
volatile int one = 1;
volatile int zero = 0;
volatile int quotient = 0;

void commitFault(const char* kind) {
    if (std::strcmp(kind, "access") == 0) *nowhere = 1;
#if defined(__x86_64__) || defined(__i386__)
    if (std::strcmp(kind, "illegal") == 0) asm volatile("ud2");
    if (std::strcmp(kind, "breakpoint") == 0) asm volatile("int3");
    if (std::strcmp(kind, "divide") == 0) quotient = one / zero;  // only x86 traps on it
#elif defined(__aarch64__)
    if (std::strcmp(kind, "illegal") == 0) asm volatile("udf #0");
    if (std::strcmp(kind, "breakpoint") == 0) asm volatile("brk #0");
#endif
}

}  // namespace

extern "C" ssize_t read(int fd, void* bytes, size_t size) {
    using Read = ssize_t (*)(int, void*, size_t);
    static const Read next = reinterpret_cast<Read>(dlsym(RTLD_NEXT, "read"));
    if (const char* kind = std::getenv("RELAXBENCH_TEST_FAULT"); fd == 0 && kind != nullptr) commitFault(kind);
    return next(fd, bytes, size);
}
