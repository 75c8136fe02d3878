// Every operating-system call of the program goes through this header, so
// that the logic above it is the same on every platform. One implementation
// file per platform is chosen by the build.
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

// Prepares standard output for report lines: a write to a closed pipe must
// fail with an error rather than end the process.
void prepareStandardOutput();

// Writes all of the bytes. On failure returns false with the system's error
// number, which may be 0 when the system gives none.
bool writeAll(Stream stream, const char* bytes, std::size_t size, int& errorNumber);

// True when standard output is a disk file rather than a terminal or a pipe.
bool standardOutputIsDiskFile();

// Cuts standard output off at its current position.
bool truncateStandardOutput(int& errorNumber);

// The system's message text for an error number, ending with a line end;
// false when there is none.
bool systemErrorText(int errorNumber, char* text, std::size_t capacity);

// One read of at most capacity bytes from standard input: the count read,
// 0 at end of input, -1 when the read fails.
long readStandardInput(char* bytes, std::size_t capacity);

// Runs a command line with the system's command interpreter and waits for
// it; its result is of no interest.
void runCommand(const char* commandLine, std::size_t size);

// Value of an environment variable, or nullptr when it does not exist.
const char* environmentValue(const char* name);

// Ends the process at once with the status; the parent may see only part
// of it where exit statuses are narrower than 32 bits.
[[noreturn]] void exitProcess(std::uint32_t status);

}  // namespace platform
