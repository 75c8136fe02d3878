// The platform layer on Windows (x64): processor faults, through the
// unhandled-exception filter, and the stack walk of the traceback, which
// unwinds from a fault's own register context. The handler runs on a fiber
// with a stack of its own, made up front, since the thread's stack may be
// gone: static storage only, no heap, no C library.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include "platform.h"

#if !defined(__x86_64__) && !defined(_M_X64)
#error "the stack walk unwinds x64 frames"
#endif

namespace platform {
namespace {

struct ExceptionKind {
    DWORD code;
    FaultKind kind;
};

constexpr ExceptionKind exceptionKinds[] = {
    {EXCEPTION_ACCESS_VIOLATION, FaultKind::accessViolation},
    {EXCEPTION_DATATYPE_MISALIGNMENT, FaultKind::misalignment},
    {EXCEPTION_BREAKPOINT, FaultKind::breakpoint},
    {EXCEPTION_SINGLE_STEP, FaultKind::singleStep},
    {EXCEPTION_ARRAY_BOUNDS_EXCEEDED, FaultKind::arrayBounds},
    {EXCEPTION_INT_DIVIDE_BY_ZERO, FaultKind::integerDivideByZero},
    {EXCEPTION_INT_OVERFLOW, FaultKind::integerOverflow},
    {EXCEPTION_PRIV_INSTRUCTION, FaultKind::privilegedInstruction},
    {EXCEPTION_IN_PAGE_ERROR, FaultKind::inPageError},
    {EXCEPTION_ILLEGAL_INSTRUCTION, FaultKind::illegalInstruction},
    {EXCEPTION_NONCONTINUABLE_EXCEPTION, FaultKind::noncontinuable},
    {EXCEPTION_STACK_OVERFLOW, FaultKind::stackOverflow},
    {EXCEPTION_INVALID_DISPOSITION, FaultKind::invalidDisposition},
};

// Room for the exception's dispatch up to the handler once the stack has
// overflowed, and the handler's own stack.
constexpr ULONG stackReserve = 64 * 1024;
constexpr SIZE_T handlerStackSize = 256 * 1024;

constexpr std::size_t walkCapacity = 64;

ProcessorFaultHandler processorFaultHandler;
void* threadFiber;
void* handlerFiber;

// The fault being reported, and its context for a walk that starts at it.
ProcessorFault pendingFault;
CONTEXT faultContext;

char moduleNames[walkCapacity][MAX_PATH];

FaultKind kindOf(DWORD code) {
    for (const ExceptionKind& e : exceptionKinds)
        if (e.code == code) return e.kind;
    return FaultKind::other;
}

void WINAPI runHandler(void*) {
    for (;;) {
        processorFaultHandler(pendingFault);
        SwitchToFiber(threadFiber);
    }
}

// When the handler returns, the search goes on to the system's default
// handling, which ends the process with the exception's code.
LONG report(const EXCEPTION_POINTERS& exception) {
    const DWORD code = exception.ExceptionRecord->ExceptionCode;
    faultContext = *exception.ContextRecord;
    pendingFault = {kindOf(code), std::uint32_t(code), std::uintptr_t(faultContext.Rip)};
    if (handlerFiber != nullptr)
        SwitchToFiber(handlerFiber);
    else
        processorFaultHandler(pendingFault);
    return EXCEPTION_CONTINUE_SEARCH;
}

// The filter sees every exception that no handler of the thread took.
LONG WINAPI onUnhandledException(EXCEPTION_POINTERS* exception) { return report(*exception); }

// An overflow is taken before any frame's handler: asking them all would
// need more stack than is left (under wine, a few kilobytes).
LONG WINAPI onFirstChance(EXCEPTION_POINTERS* exception) {
    if (exception->ExceptionRecord->ExceptionCode != EXCEPTION_STACK_OVERFLOW) return EXCEPTION_CONTINUE_SEARCH;
    return report(*exception);
}

const char* fileNameOf(const char* path) {
    const char* name = path;
    for (const char* c = path; *c != '\0'; ++c)
        if (*c == '\\' || *c == '/') name = c + 1;
    return name;
}

// The offset from the module's base is its relative virtual address, the
// same wherever the module was loaded.
StackFrame frameAt(std::uintptr_t counter, char (&name)[MAX_PATH]) {
    HMODULE module = nullptr;
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCSTR>(counter), &module) ||
        GetModuleFileNameA(module, name, MAX_PATH) == 0)
        return {"Unknown", counter};
    return {fileNameOf(name), counter - reinterpret_cast<std::uintptr_t>(module)};
}

// One frame outwards; false at the outermost frame or when the unwind fails.
bool unwind(CONTEXT& context) {
    DWORD64 imageBase = 0;
    RUNTIME_FUNCTION* function = RtlLookupFunctionEntry(context.Rip, &imageBase, nullptr);
    if (function == nullptr) {  // a leaf: the return address is on top
        context.Rip = *reinterpret_cast<const DWORD64*>(context.Rsp);
        context.Rsp += 8;
    } else {
        void* handlerData = nullptr;
        DWORD64 establisher = 0;
        RtlVirtualUnwind(UNW_FLAG_NHANDLER, imageBase, context.Rip, function, &context, &handlerData, &establisher,
                         nullptr);
    }
    return context.Rip != 0;
}

}  // namespace

void handleProcessorFaults(ProcessorFaultHandler handler) {
    processorFaultHandler = handler;
    ULONG reserve = stackReserve;
    SetThreadStackGuarantee(&reserve);
    // Without fibers the handler runs on what is left of the thread's stack.
    threadFiber = ConvertThreadToFiber(nullptr);
    if (threadFiber != nullptr) handlerFiber = CreateFiber(handlerStackSize, runHandler, nullptr);
    SetUnhandledExceptionFilter(onUnhandledException);
    AddVectoredExceptionHandler(1, onFirstChance);
}

// The module functions live in kernel32, which every process has loaded.
void prepareStackWalk() {}

[[gnu::noinline]] std::size_t walkStack(std::uintptr_t startCounter, StackFrame* frames, std::size_t capacity) {
    CONTEXT context;
    if (startCounter != 0 && startCounter == faultContext.Rip) {
        context = faultContext;
    } else {
        RtlCaptureContext(&context);
        if (!unwind(context)) return 0;  // the walk's own frame
    }
    if (capacity > walkCapacity) capacity = walkCapacity;
    std::size_t stored = 0;
    do frames[stored] = frameAt(context.Rip, moduleNames[stored]);
    while (++stored < capacity && unwind(context));
    return stored;
}

}  // namespace platform
