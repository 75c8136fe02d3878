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
bool onHandlerFiber;

// The fault being reported, and its context for a walk that starts at it.
ProcessorFault pendingFault;
CONTEXT faultContext;

wchar_t modulePath[MAX_PATH];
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

// Runs the handler for the fault; it returns only where the program leaves
// the fault to the system.
void report(const EXCEPTION_POINTERS& exception) {
    // An end already under way on another thread finishes first.
    holdOffInterruptions();
    const DWORD code = exception.ExceptionRecord->ExceptionCode;
    faultContext = *exception.ContextRecord;
    pendingFault = {kindOf(code), std::uint32_t(code), std::uintptr_t(faultContext.Rip)};
    // A fault inside the handler stays on the handler's fiber.
    if (handlerFiber != nullptr && !onHandlerFiber) {
        onHandlerFiber = true;
        SwitchToFiber(handlerFiber);
        onHandlerFiber = false;
    } else {
        processorFaultHandler(pendingFault);
    }
}

// The filter sees every exception that no handler of the thread took; when
// the handler returns, the system's default handling ends the process with
// the exception's code.
LONG WINAPI onUnhandledException(EXCEPTION_POINTERS* exception) {
    report(*exception);
    return EXCEPTION_CONTINUE_SEARCH;
}

// Taken before any frame's handler is asked: an overflow, since asking
// them all needs more stack than is left (under wine, a few kilobytes), and
// the faults that the outermost frame of mingw-w64's C run-time resumes,
// which would run the faulting instruction again and again. So these end
// the process here, with the exception's code, also when the handler
// leaves them to the system.
constexpr DWORD firstChanceCodes[] = {EXCEPTION_STACK_OVERFLOW, EXCEPTION_DATATYPE_MISALIGNMENT,
                                      EXCEPTION_ARRAY_BOUNDS_EXCEEDED, EXCEPTION_INT_OVERFLOW};

LONG WINAPI onFirstChance(EXCEPTION_POINTERS* exception) {
    const DWORD code = exception->ExceptionRecord->ExceptionCode;
    for (const DWORD taken : firstChanceCodes) {
        if (code != taken) continue;
        report(*exception);
        TerminateProcess(GetCurrentProcess(), code);
    }
    return EXCEPTION_CONTINUE_SEARCH;
}

const char* fileNameOf(const char* path) {
    const char* name = path;
    for (const char* c = path; *c != '\0'; ++c)
        if (*c == '\\' || *c == '/') name = c + 1;
    return name;
}

// The offset from the module's base is its relative virtual address, the
// same wherever the module was loaded. The wide name needs no heap to be
// had; the narrow one is converted here.
StackFrame frameAt(std::uintptr_t counter, char (&name)[MAX_PATH]) {
    HMODULE module = nullptr;
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCSTR>(counter), &module) ||
        GetModuleFileNameW(module, modulePath, MAX_PATH) == 0 ||
        WideCharToMultiByte(CP_ACP, 0, modulePath, -1, name, MAX_PATH, nullptr, nullptr) == 0)
        return {"Unknown", counter};
    return {fileNameOf(name), counter - reinterpret_cast<std::uintptr_t>(module)};
}

// Code without unwind information is taken for a leaf, whose return address
// is on top of the stack, unless it has pushed a few registers first, as
// mingw-w64's stack probe does (where an overflow faults): the return
// address is the first slot that leads into code with such information.
constexpr std::size_t leafSlots = 3;

bool unwindWithoutInformation(CONTEXT& context) {
    const auto* slots = reinterpret_cast<const DWORD64*>(context.Rsp);
    for (std::size_t i = 0; i < leafSlots; ++i) {
        DWORD64 imageBase = 0;
        if (RtlLookupFunctionEntry(slots[i], &imageBase, nullptr) == nullptr) continue;
        context.Rip = slots[i];
        context.Rsp += 8 * (i + 1);
        return true;
    }
    return false;
}

// One frame outwards; false at the outermost frame or when the unwind fails.
bool unwind(CONTEXT& context) {
    DWORD64 imageBase = 0;
    RUNTIME_FUNCTION* function = RtlLookupFunctionEntry(context.Rip, &imageBase, nullptr);
    if (function == nullptr) return unwindWithoutInformation(context);
    void* handlerData = nullptr;
    DWORD64 establisher = 0;
    RtlVirtualUnwind(UNW_FLAG_NHANDLER, imageBase, context.Rip, function, &context, &handlerData, &establisher,
                     nullptr);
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

// All that the walk calls lives in kernel32 and ntdll, which every process
// has loaded from its start.
void prepareStackWalk() {}

[[gnu::noinline]] std::size_t walkStack(std::uintptr_t startCounter, StackFrame* frames, std::size_t capacity) {
    CONTEXT context;
    if (startCounter != 0 && startCounter == faultContext.Rip) {
        context = faultContext;
    } else {
        RtlCaptureContext(&context);
        if (!unwind(context)) return 0;  // the walk's own frame
        if (startCounter != 0) {
            // Out to the frame that returns to startCounter, when the stack
            // holds it; else from the caller after all.
            CONTEXT caller = context;
            std::size_t steps = 0;
            while (context.Rip != startCounter && steps++ < walkCapacity && unwind(context)) {
            }
            if (context.Rip != startCounter) context = caller;
        }
    }
    if (capacity > walkCapacity) capacity = walkCapacity;
    std::size_t stored = 0;
    while (stored < capacity) {
        frames[stored] = frameAt(context.Rip, moduleNames[stored]);
        ++stored;
        if (!unwind(context)) break;
    }
    return stored;
}

}  // namespace platform
