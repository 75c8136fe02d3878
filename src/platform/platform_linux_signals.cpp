// The platform layer on POSIX systems: console events and processor faults,
// both arriving as signals. The handlers and everything they call are
// async-signal-safe.
#include <initializer_list>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <time.h>
#include <ucontext.h>

#include "platform.h"
#include "platform_linux_console.h"

namespace platform {
namespace {

struct ConsoleSignal {
    int signal;
    ConsoleEvent event;
};

// SIGTERM and the rest keep their default action, as log-off and shut-down do.
constexpr ConsoleSignal consoleSignals[] = {
    {SIGINT, ConsoleEvent::interrupt},
    {SIGQUIT, ConsoleEvent::breakKey},
    {SIGHUP, ConsoleEvent::windowClosed},
};

constexpr int faultSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP};

ConsoleEventHandler consoleEventHandler;
ProcessorFaultHandler processorFaultHandler;
StopRequestHandler stopRequestHandler;

// Room for the diagnostic and the stack walk after the thread's own stack
// has run out, also in sanitizer builds.
alignas(16) char alternateStack[256 * 1024];

// The main thread's stack. A fault this far below it is an overflow: the
// kernel keeps a gap of this size below a growing stack.
constexpr std::uintptr_t stackGapSize = std::uintptr_t(1) << 20;
std::uintptr_t stackLowest;
std::uintptr_t stackHighest;

void recordStackBounds() {
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) != 0) return;
    void* lowest = nullptr;
    std::size_t size = 0;
    if (pthread_attr_getstack(&attributes, &lowest, &size) == 0) {
        stackLowest = reinterpret_cast<std::uintptr_t>(lowest);
        stackHighest = stackLowest + size;
    }
    pthread_attr_destroy(&attributes);
}

bool beyondStack(std::uintptr_t address) {
    return stackHighest != 0 && address < stackHighest && address + stackGapSize >= stackLowest;
}

// Signals whose default action leaves the process alive (ignored, stopped
// or continued); every other one ends it. SIGKILL can never wait.
constexpr int harmlessSignals[] = {SIGCHLD, SIGCONT, SIGURG, SIGWINCH, SIGSTOP, SIGTSTP, SIGTTIN, SIGTTOU};

// Every signal that can end the process, handled or not: SIGTERM or SIGUSR1
// in the middle of a diagnostic would end the run a second time.
sigset_t endingSignals() {
    sigset_t set;
    sigfillset(&set);
    for (const int signal : harmlessSignals) sigdelset(&set, signal);
    return set;
}

// While a handler runs every signal that could end the process waits, so
// that one end, with its own line and status, is all a run ever gets.
void install(int signal, void (*handler)(int, siginfo_t*, void*), int flags) {
    struct sigaction action {};
    action.sa_sigaction = handler;
    action.sa_flags = SA_SIGINFO | flags;
    action.sa_mask = endingSignals();
    sigaction(signal, &action, nullptr);
}

bool ignoredAtStart(int signal) {
    struct sigaction current {};
    return sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

// The fault signals that were ignored when the process started.
sigset_t faultsIgnoredAtStart;

// Only the kernel sends a signal with a positive code: a real fault. Another
// process's kill or sigqueue, or a tgkill, carries SI_USER or a negative
// code, and one ignored at start stays ignored like the console signals.
bool sentAndIgnored(int signal, const siginfo_t& info) {
    return info.si_code <= 0 && sigismember(&faultsIgnoredAtStart, signal) == 1;
}

// The signal stays blocked until the handler returns; then its default
// action ends the process as if it had never been caught.
void leaveToDefault(int signal) {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
    raise(signal);
}

FaultKind kindOf(const siginfo_t& info) {
    const int code = info.si_code;
    switch (info.si_signo) {
        case SIGSEGV:  // only the kernel's own reports carry a faulting address
            return code > 0 && beyondStack(reinterpret_cast<std::uintptr_t>(info.si_addr)) ? FaultKind::stackOverflow
                                                                                           : FaultKind::accessViolation;
        case SIGBUS:
            return code == BUS_ADRALN ? FaultKind::misalignment : FaultKind::inPageError;
        case SIGILL:
            return code == ILL_PRVOPC || code == ILL_PRVREG ? FaultKind::privilegedInstruction
                                                            : FaultKind::illegalInstruction;
        case SIGTRAP:
            return code == TRAP_TRACE ? FaultKind::singleStep : FaultKind::breakpoint;
        case SIGFPE:
            if (code == FPE_INTDIV) return FaultKind::integerDivideByZero;
            if (code == FPE_INTOVF) return FaultKind::integerOverflow;
            return FaultKind::other;
    }
    return FaultKind::other;
}

std::uintptr_t programCounterOf(const void* context) {
    const auto& machine = static_cast<const ucontext_t*>(context)->uc_mcontext;
#if defined(__x86_64__)
    return std::uintptr_t(machine.gregs[REG_RIP]);
#elif defined(__i386__)
    return std::uintptr_t(machine.gregs[REG_EIP]);
#elif defined(__aarch64__)
    return std::uintptr_t(machine.pc);
#else
    (void)machine;
    return 0;
#endif
}

void onConsoleSignal(int signal, siginfo_t*, void*) {
    for (const ConsoleSignal& c : consoleSignals)
        if (c.signal == signal && consoleEventHandler(c.event)) return;
    leaveToDefault(signal);
}

void onStopSignal(int signal, siginfo_t*, void*) {
    stopRequestHandler(signal == SIGINT ? StopRequest::interrupt : StopRequest::terminate);
    leaveToDefault(signal);
}

[[gnu::noinline]] void reportFault(int signal, siginfo_t* info, void* context) {
    // The fault code: signal number in the high byte, si_code in the low one.
    const ProcessorFault fault{kindOf(*info), std::uint32_t(signal) << 8 | (std::uint32_t(info->si_code) & 0xFFu),
                               programCounterOf(context)};
    processorFaultHandler(fault);
    leaveToDefault(signal);
}

// An access that faulted because alignment checking was on would fault
// again in the handler's own code, so the flag goes first, before any code a
// sanitizer adds (which misaligns its own stores) runs.
__attribute__((no_sanitize("address", "undefined"))) void onFaultSignal(int signal, siginfo_t* info, void* context) {
#if defined(__x86_64__)
    asm volatile("pushfq\n\tandq $~0x40000, (%%rsp)\n\tpopfq" ::: "memory", "cc");
#elif defined(__i386__)
    asm volatile("pushfl\n\tandl $~0x40000, (%%esp)\n\tpopfl" ::: "memory", "cc");
#endif
    if (sentAndIgnored(signal, *info)) return;
    reportFault(signal, info, context);
}

}  // namespace

void handleConsoleEvents(ConsoleEventHandler handler) {
    consoleEventHandler = handler;
    for (const ConsoleSignal& c : consoleSignals)
        if (!ignoredAtStart(c.signal)) install(c.signal, onConsoleSignal, 0);
}

// poll and clock_gettime are both async-signal-safe; a signal that breaks
// the wait off does not shorten it.
void waitInHandler(double seconds) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const double end = double(now.tv_sec) + double(now.tv_nsec) / 1.0e9 + seconds;
    for (;;) {
        clock_gettime(CLOCK_MONOTONIC, &now);
        const double left = end - (double(now.tv_sec) + double(now.tv_nsec) / 1.0e9);
        if (left <= 0.0) return;
        poll(nullptr, 0, int(left * 1000.0) + 1);
    }
}

void handleStopRequests(StopRequestHandler handler) {
    stopRequestHandler = handler;
    for (const int signal : {SIGINT, SIGTERM})
        if (!ignoredAtStart(signal)) {
            struct sigaction action {};
            action.sa_sigaction = onStopSignal;
            action.sa_flags = SA_SIGINFO;
            sigemptyset(&action.sa_mask);
            sigaddset(&action.sa_mask, SIGINT);
            sigaddset(&action.sa_mask, SIGTERM);
            sigaction(signal, &action, nullptr);
        }
}

bool deliverConsoleEvent(ConsoleEvent event) {
    for (const ConsoleSignal& c : consoleSignals) {
        struct sigaction current {};
        if (c.event != event || sigaction(c.signal, nullptr, &current) != 0 || current.sa_sigaction != onConsoleSignal)
            continue;
        // As if the signal had come: the others wait meanwhile.
        const sigset_t ending = endingSignals();
        sigset_t previous;
        pthread_sigmask(SIG_BLOCK, &ending, &previous);
        const bool handledIt = consoleEventHandler(event);
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        return handledIt;
    }
    return false;
}

void holdOffInterruptions() {
    const sigset_t ending = endingSignals();
    pthread_sigmask(SIG_BLOCK, &ending, nullptr);
}

// Every handler and every end holds off the signals that could end the
// process, so another end can only be this thread's own.
void awaitEndUnderWay() {}

void handleProcessorFaults(ProcessorFaultHandler handler) {
    processorFaultHandler = handler;
    recordStackBounds();
    stack_t stack{};
    stack.ss_sp = alternateStack;
    stack.ss_size = sizeof alternateStack;
    sigaltstack(&stack, nullptr);
    sigemptyset(&faultsIgnoredAtStart);
    for (const int signal : faultSignals) {
        if (ignoredAtStart(signal)) sigaddset(&faultsIgnoredAtStart, signal);
        // Also for an ignored one: the kernel delivers a real fault whatever
        // the disposition, and would end the process without a word.
        install(signal, onFaultSignal, SA_ONSTACK);
    }
}

}  // namespace platform
