// The platform layer on Windows: the basic services of platform.h on the
// Win32 API. Only operating-system calls live here; what the program does
// with them stays in the portable code. Console events, faults with the
// stack walk, and the floating-point setting have files of their own.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include "platform.h"

namespace platform {
namespace {

HANDLE handleOf(Stream stream) { return GetStdHandle(stream == Stream::output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE); }

std::uint64_t countOf(const FILETIME& time) {
    return (std::uint64_t(time.dwHighDateTime) << 32) + std::uint64_t(time.dwLowDateTime);
}

double seconds(const FILETIME& time) { return double(countOf(time)) / 1.0e7; }

CRITICAL_SECTION* sectionOf(Lock& lock) { return std::launder(reinterpret_cast<CRITICAL_SECTION*>(lock.storage)); }

// A single call must not be asked for more than a DWORD can count.
DWORD chunkOf(std::size_t size) { return size > 0x4000'0000u ? 0x4000'0000u : DWORD(size); }

// Every write goes to the end, also when another process appends too.
HANDLE openForAppending(const char* path, BOOL inheritable) {
    SECURITY_ATTRIBUTES security{sizeof security, nullptr, inheritable};
    return CreateFileA(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, &security, OPEN_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

bool processCpuTimes(double& userSeconds, double& kernelSeconds) {
    FILETIME creation, exit, kernel, user;
    if (!GetProcessTimes(GetCurrentProcess(), &creation, &exit, &kernel, &user)) return false;
    userSeconds = seconds(user);
    kernelSeconds = seconds(kernel);
    return true;
}

std::uint64_t wallClockTicks() {
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    return countOf(now);
}

void createLock(Lock& lock) {
    static_assert(sizeof(CRITICAL_SECTION) <= sizeof(Lock::storage));
    static_assert(alignof(CRITICAL_SECTION) <= alignof(Lock));
    InitializeCriticalSection(new (lock.storage) CRITICAL_SECTION);
}

void acquireLock(Lock& lock) { EnterCriticalSection(sectionOf(lock)); }

void releaseLock(Lock& lock) { LeaveCriticalSection(sectionOf(lock)); }

// WriteFile on the handle translates nothing, and a write to a closed pipe
// already fails with an error, so there is nothing to prepare.
void prepareStandardOutput() {}

bool writeAll(Stream stream, const char* bytes, std::size_t size, int& errorNumber) {
    const HANDLE handle = handleOf(stream);
    while (size > 0) {
        DWORD written = 0;
        if (!WriteFile(handle, bytes, chunkOf(size), &written, nullptr)) {
            errorNumber = int(GetLastError());
            return false;
        }
        if (written == 0) {  // no progress and no error: never spin
            errorNumber = ERROR_WRITE_FAULT;
            return false;
        }
        bytes += written;
        size -= written;
    }
    return true;
}

bool standardOutputIsDiskFile() { return GetFileType(handleOf(Stream::output)) == FILE_TYPE_DISK; }

bool standardErrorReachesTerminal() { return GetFileType(handleOf(Stream::error)) == FILE_TYPE_CHAR; }

bool truncateStandardOutput(int& errorNumber) {
    if (SetEndOfFile(handleOf(Stream::output))) return true;
    errorNumber = int(GetLastError());
    return false;
}

bool systemErrorText(int errorNumber, char* text, std::size_t capacity) {
    const DWORD size = capacity > 1024 ? 1024 : DWORD(capacity);
    return FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, DWORD(errorNumber), 0,
                          text, size, nullptr) != 0;
}

long readStandardInput(char* bytes, std::size_t capacity) {
    DWORD count = 0;
    if (ReadFile(GetStdHandle(STD_INPUT_HANDLE), bytes, chunkOf(capacity), &count, nullptr)) return long(count);
    // Windows fails a read at the end of a pipe (wine succeeds with 0 bytes):
    // that is the end of input, not a failure.
    return GetLastError() == ERROR_BROKEN_PIPE ? 0 : -1;
}

void runCommand(const char* commandLine, std::size_t size) {
    const char* interpreter = std::getenv("COMSPEC");
    if (interpreter == nullptr || *interpreter == '\0') interpreter = "cmd.exe";

    // "interpreter" /c command, the reply passed on as it was read.
    constexpr std::size_t capacity = 8192;
    char line[capacity];
    const std::size_t nameLength = std::strlen(interpreter);
    if (nameLength + 7 >= capacity) return;
    if (size > capacity - nameLength - 7) size = capacity - nameLength - 7;
    char* end = line;
    *end++ = '"';
    std::memcpy(end, interpreter, nameLength);
    end += nameLength;
    std::memcpy(end, "\" /c ", 5);
    end += 5;
    std::memcpy(end, commandLine, size);
    end[size] = '\0';

    // The command shares our standard handles, as a command typed at a
    // console would.
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION child{};
    if (!CreateProcessA(nullptr, line, nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &child)) return;
    WaitForSingleObject(child.hProcess, INFINITE);
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
}

const char* environmentValue(const char* name) { return std::getenv(name); }

// Both may run in a console-event handler or the fault filter: nothing but
// the file calls themselves.
bool appendToFile(const char* path, const char* bytes, std::size_t size) {
    const HANDLE file = openForAppending(path, FALSE);
    if (file == INVALID_HANDLE_VALUE) return false;
    while (size > 0) {
        DWORD written = 0;
        if (!WriteFile(file, bytes, chunkOf(size), &written, nullptr) || written == 0) break;
        bytes += written;
        size -= written;
    }
    CloseHandle(file);
    return true;
}

// The handle stays open for the rest of the run, and commands started at
// the pause inherit it as their standard error.
bool redirectErrorStream(const char* path) {
    const HANDLE file = openForAppending(path, TRUE);
    if (file == INVALID_HANDLE_VALUE) return false;
    if (SetStdHandle(STD_ERROR_HANDLE, file)) return true;
    CloseHandle(file);
    return false;
}

void exitProcess(std::uint32_t status) { ExitProcess(status); }

}  // namespace platform
