// Every operating-system call of the program goes through this header, so
// that the logic above it is the same on every platform. The build chooses
// the implementation files of one platform.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

enum class Stream { output, error };

// Process CPU seconds (user and kernel); false when they cannot be had.
bool processCpuTimes(double& userSeconds, double& kernelSeconds);

// Wall-clock time as a count of 100-nanosecond units.
std::uint64_t wallClockTicks();

// A mutual-exclusion lock, created once and never destroyed.
struct Lock {
    alignas(16) unsigned char storage[64];
};
void createLock(Lock& lock);
void acquireLock(Lock& lock);
void releaseLock(Lock& lock);

// A write to a closed pipe, on standard output or standard error, fails
// with an error rather than ending the process. Start-up calls it, and so
// does the first report line.
void prepareStandardOutput();

// Writes all of the bytes, waiting for a slow reader however long it takes
// (but only a short while once standard error is a diagnostic file, see
// redirectErrorStream). On failure returns false with the system's error
// number, which may be 0 when the system gives none. Once an end is under
// way (holdOffInterruptions), only the thread that carries it out writes:
// any other waits for the end.
bool writeAll(Stream stream, const char* bytes, std::size_t size, int& errorNumber);

// Where the stream is a pipe or a pseudo-terminal that the parent process
// reads, as an MPI launcher reads its ranks' output to pass it on, and the
// parent's own stream of that name is a pipe or a device: makes that the
// stream, so that a write that fails there fails here too (a launcher
// drops what it cannot pass on). False, with the error number, when it
// cannot be opened (EPIPE for a pipe that nobody reads) or the parent's is
// open for reading only (EBADF, a directory's included). A file is left to
// the parent (see writeAllThroughParent). Only for a process that knows
// its parent to be the launcher that the user started, whose streams are
// the user's: any parent that reads a child's output (a shell's command
// substitution, a launcher's daemon on another host) holds the pipe.
bool writePastParent(Stream stream, int& errorNumber);

// Writes all of standard output's bytes as writeAll does. Where the parent
// passes them on to a file of its own (see writePastParent), first makes
// room for them there, and afterwards waits up to waitSeconds for the
// parent's position in that file to pass them: false when it does not, with
// the error number 0, or when there is no room (ENOSPC, EDQUOT, EFBIG).
bool writeAllThroughParent(const char* bytes, std::size_t size, double waitSeconds, int& errorNumber);

// True when standard output is a disk file rather than a terminal or a pipe.
bool standardOutputIsDiskFile();

// True when standard error reaches a terminal: its own, or the one of a
// launcher that forwards it through a pipe (as MPI launchers do).
bool standardErrorReachesTerminal();

// Cuts standard output off at its current position.
bool truncateStandardOutput(int& errorNumber);

// The system's message text for an error number, ending with a line end;
// false when there is none.
bool systemErrorText(int errorNumber, char* text, std::size_t capacity);

// One read of at most capacity bytes from standard input: the count read,
// 0 at end of input, -1 when the read fails. A read that ends because the
// console went away (a terminal hung up, a window closed) or because a
// console event interrupted it delivers that event instead, and so does not
// return while its handler ends the process.
long readStandardInput(char* bytes, std::size_t capacity);

// Runs one reply, line end included, with the system's command interpreter
// and waits for it; its result is of no interest. Where the interpreter
// takes no line end, the line end is not passed on. Once an end is under
// way on another thread, waits for it instead.
void runCommand(const char* commandLine, std::size_t size);

// Whether a file can be made in the folder of path: one is made beside it
// and removed again. False with the system's error number otherwise.
bool canCreateFileBeside(const char* path, int& errorNumber);

// Puts the bytes in the named file whole or not at all: written to a new
// file in the same folder, flushed to the disk, then renamed over the name.
// On failure the new file is removed, a file of that name is left as it
// was, and the error number says why.
bool replaceFileWhole(const char* path, const char* bytes, std::size_t size, int& errorNumber);

// Value of an environment variable, or nullptr when it does not exist.
const char* environmentValue(const char* name);

// The processor the calling thread runs on at this moment, numbered as the
// system numbers them; -1 when the system cannot tell.
int currentProcessor();

// Lets another thread run on this processor, if one waits to.
void yieldProcessor();

// Appends the bytes to the named file, created when missing; false when the
// file cannot be opened at once (a pipe without a reader, say). Never waits
// long for a reader.
bool appendToFile(const char* path, const char* bytes, std::size_t size);

// From now on standard error appends to the named file, created when
// missing; false when the file cannot be opened at once. Writes to it never
// wait long for a reader.
bool redirectErrorStream(const char* path);

// The floating-point unit as the arithmetic expects it: 53-bit precision,
// round to nearest, all six exceptions masked, no flush to zero, flags clear.
void initialiseFloatingPoint();
void clearFloatingPointFlags();
// Masks invalid, zero-divide, overflow, underflow and inexact; leaves
// precision, rounding and the denormal mask as they are.
void maskFloatingPointExceptions();

// Interruptions from the console.
enum class ConsoleEvent { interrupt, breakKey, windowClosed, logOff, shutDown };

// Returns whether it handled the event; for an event it leaves alone the
// platform's default handling applies.
using ConsoleEventHandler = bool (*)(ConsoleEvent event);

// Calls the handler for every console event, at any moment of the run. On
// POSIX, a signal that the process was told to ignore when it started stays
// ignored.
void handleConsoleEvents(ConsoleEventHandler handler);

// From now until the process ends, console events, faults sent from
// outside and on POSIX every other signal that would end the process wait:
// the end that is under way finishes whole. Called by the thread that
// carries out an end.
void holdOffInterruptions();

// Where an end is under way on another thread, waits for it to end the
// process; returns at once when none is, or when it is the caller's own
// (a fault inside its diagnostic).
void awaitEndUnderWay();

// Requests from outside to stop: SIGINT and SIGTERM on POSIX, control-C
// and the console's other control events on Windows.
enum class StopRequest { interrupt, terminate };

// Runs in a signal handler (on Windows, on a thread of its own):
// async-signal-safe calls only. When it returns, the request's default
// handling ends the process.
using StopRequestHandler = void (*)(StopRequest request);

// Waits the seconds; async-signal-safe, so that a stop request's handler
// may wait too.
void waitInHandler(double seconds);

// For programs without console events: calls the handler for every stop
// request. A signal that the process was told to ignore when it started
// stays ignored.
void handleStopRequests(StopRequestHandler handler);

// Bytes of memory the system can give without swapping (MemAvailable on
// Linux); -1 when it cannot tell.
std::int64_t availableMemoryBytes();

// The bytes of all of the machine's last-level caches together (one per
// socket or core complex, each counted once); -1 when the system cannot
// tell.
std::int64_t lastLevelCacheBytes();

// The bytes of the second-level cache that one processor has to itself
// (its size over the processors sharing it); -1 when the system cannot tell.
std::int64_t coreCacheBytes();

// Times the calling thread has so far been switched out while it could
// have run on (pre-empted by another thread or process); -1 where the system
// does not count them per thread.
std::int64_t threadInvoluntarySwitches();

// The system's load averages over 1, 5 and 15 minutes; false where it keeps
// none.
bool loadAverages(double& one, double& five, double& fifteen);

// The operating system's name ("Linux") and its kernel's release, each cut
// to the capacity; false where they cannot be had.
bool systemRelease(char* name, std::size_t nameCapacity, char* release, std::size_t releaseCapacity);

enum class FaultKind {
    accessViolation,
    misalignment,
    breakpoint,
    singleStep,
    arrayBounds,
    integerDivideByZero,
    integerOverflow,
    privilegedInstruction,
    inPageError,
    illegalInstruction,
    noncontinuable,
    stackOverflow,
    invalidDisposition,
    other,
};

// A processor fault of the program's thread.
struct ProcessorFault {
    FaultKind kind;
    std::uint32_t platformCode;     // the platform's own number for the fault
    std::uintptr_t programCounter;  // the faulting instruction; 0 when unknown
};

// Called for a processor fault; when it returns, the platform's default
// handling ends the process.
using ProcessorFaultHandler = void (*)(const ProcessorFault& fault);

// Calls the handler for every processor fault of the calling thread, also
// after its stack has overflowed. On POSIX, a fault signal that the process
// was told to ignore when it started stays ignored when another process
// sends it; a real fault of that kind is still handled.
void handleProcessorFaults(ProcessorFaultHandler handler);

// One frame of a stack walk: the file name (without directory) of the
// module holding its program counter, and the counter's offset within it.
struct StackFrame {
    const char* moduleName;  // "Unknown" when no module holds it
    std::uintptr_t moduleOffset;
};

// Loads whatever the stack walk needs, so that a walk inside a fault handler
// loads nothing.
void prepareStackWalk();

// The calling thread's frames from the innermost outwards, into at most
// capacity entries; returns how many. The walk starts at startCounter when
// it is nonzero (a faulting instruction, or a return address within the
// calling thread's stack), else at the caller. 0 when the stack cannot be
// walked.
std::size_t walkStack(std::uintptr_t startCounter, StackFrame* frames, std::size_t capacity);

// Ends the process at once with the status; the parent may see only part
// of it where exit statuses are narrower than 32 bits.
[[noreturn]] void exitProcess(std::uint32_t status);

// From now on the process ends with the status once the seconds have
// passed, if nothing ended it before: a bound on an end that waits on
// others and may wait for ever. Armed once; false when it cannot be.
bool exitProcessWithin(double seconds, std::uint32_t status);

}  // namespace platform
