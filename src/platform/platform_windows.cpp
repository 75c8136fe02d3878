// The platform layer on Windows: the basic services of platform.h on the
// Win32 API. Only operating-system calls live here; what the program does
// with them stays in the portable code. Console events, faults with the
// stack walk, and the floating-point setting have files of their own.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <iterator>
#include <new>

#include "platform.h"
#include "platform_windows_console.h"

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

// The interpreter that COMSPEC names, else cmd.exe of the system folder,
// never one that a search would find first in the program's or the current
// folder. Its length, or 0 when it does not fit.
DWORD interpreterPath(wchar_t* path, DWORD capacity) {
    const DWORD length = GetEnvironmentVariableW(L"COMSPEC", path, capacity);
    if (length >= capacity) return 0;
    if (length > 0) return length;
    constexpr wchar_t name[] = L"\\cmd.exe";
    const UINT folderLength = GetSystemDirectoryW(path, capacity);
    if (folderLength == 0 || folderLength + std::size(name) > capacity) return 0;
    std::wmemcpy(path + folderLength, name, std::size(name));
    return folderLength + std::size(name) - 1;
}

bool continuesACharacter(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

// The bytes of a UTF-8 character that begins with this one.
std::size_t characterLength(char lead) {
    const unsigned char byte = static_cast<unsigned char>(lead);
    return byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
}

// The length of UTF-8 text without a character that a cut left incomplete
// at its end.
std::size_t withoutCutCharacter(const char* text, std::size_t size) {
    std::size_t last = size;
    while (last > 0 && continuesACharacter(text[last - 1])) --last;
    if (last == 0) return size;
    --last;  // where the last character begins
    return last + characterLength(text[last]) > size ? last : size;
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
        // An end carried out by another thread (a console event's) ends the
        // process while this one goes on: the end's line is the run's last.
        awaitEndUnderWay();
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
    if (standardInputIsConsole()) return readConsoleInput(bytes, capacity);
    DWORD count = 0;
    if (ReadFile(GetStdHandle(STD_INPUT_HANDLE), bytes, chunkOf(capacity), &count, nullptr)) return long(count);
    // Windows fails a read at the end of a pipe (wine succeeds with 0 bytes):
    // that is the end of input, not a failure.
    return GetLastError() == ERROR_BROKEN_PIPE ? 0 : -1;
}

void runCommand(const char* commandLine, std::size_t size) {
    // cmd.exe takes no line end: wine's keeps a CR as part of the last word.
    if (size > 0 && commandLine[size - 1] == '\n') --size;
    if (size > 0 && commandLine[size - 1] == '\r') --size;

    // "interpreter" /c command, the reply as it was read, in the code page
    // it was read in.
    constexpr DWORD capacity = 8192;
    wchar_t line[capacity];
    line[0] = L'"';
    const DWORD pathLength = interpreterPath(line + 1, capacity / 2);
    if (pathLength == 0) return;
    wchar_t* end = line + 1 + pathLength;
    constexpr wchar_t option[] = L"\" /c ";
    std::wmemcpy(end, option, std::size(option) - 1);
    end += std::size(option) - 1;
    const UINT codePage = standardInputIsConsole() ? CP_UTF8 : CP_ACP;
    // A reply cut at the pause's limit may end inside a character, which
    // would run as a replacement character: it runs up to the last whole one.
    if (codePage == CP_UTF8) size = withoutCutCharacter(commandLine, size);
    const int room = int(line + capacity - 1 - end);
    const int converted = size == 0 ? 0 : MultiByteToWideChar(codePage, 0, commandLine, int(size), end, room);
    if (converted == 0 && size > 0) return;  // too long to be run whole
    end[converted] = L'\0';

    // The command shares our standard handles, as a command typed at a
    // console would.
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION child{};
    awaitEndUnderWay();  // no command outlives an end under way
    if (!CreateProcessW(nullptr, line, nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &child)) return;
    WaitForSingleObject(child.hProcess, INFINITE);
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
}

const char* environmentValue(const char* name) { return std::getenv(name); }

// Within the thread's processor group, as the system numbers them there.
int currentProcessor() { return int(GetCurrentProcessorNumber()); }

void yieldProcessor() { SwitchToThread(); }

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

// Launchers on Windows pass their ranks' output on through the ranks' own
// handles.
bool writePastParent(Stream, int&) { return true; }

bool writeAllThroughParent(const char* bytes, std::size_t size, double, int& errorNumber) {
    return writeAll(Stream::output, bytes, size, errorNumber);
}

// Windows counts no pre-emptions per thread and keeps no load average.
std::int64_t threadInvoluntarySwitches() { return -1; }

bool loadAverages(double&, double&, double&) { return false; }

bool systemRelease(char* name, std::size_t nameCapacity, char* release, std::size_t releaseCapacity) {
    if (nameCapacity == 0 || releaseCapacity == 0) return false;
    // The version the system reports to a program without a manifest is
    // not its own, so only the name is said.
    std::snprintf(name, nameCapacity, "%s", "Windows");
    release[0] = '\0';
    return true;
}

std::int64_t availableMemoryBytes() {
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    return GlobalMemoryStatusEx(&status) ? std::int64_t(status.ullAvailPhys) : -1;
}

namespace {

// Calls visit(cache, processors) for each data or unified cache instance
// the system lists; false when it lists none.
template <class Visit>
bool forEachDataCache(Visit visit) {
    DWORD bytes = 0;
    GetLogicalProcessorInformation(nullptr, &bytes);
    const DWORD count = bytes / sizeof(SYSTEM_LOGICAL_PROCESSOR_INFORMATION);
    SYSTEM_LOGICAL_PROCESSOR_INFORMATION* info = new (std::nothrow) SYSTEM_LOGICAL_PROCESSOR_INFORMATION[count];
    if (info == nullptr || !GetLogicalProcessorInformation(info, &bytes)) {
        delete[] info;
        return false;
    }
    for (DWORD n = 0; n < count; ++n)
        if (info[n].Relationship == RelationCache && info[n].Cache.Type != CacheInstruction)
            visit(info[n].Cache, static_cast<unsigned long long>(info[n].ProcessorMask));
    delete[] info;
    return true;
}

}  // namespace

std::int64_t lastLevelCacheBytes() {
    std::int64_t total = -1;
    int highest = 0;
    const bool listed = forEachDataCache([&](const CACHE_DESCRIPTOR& c, unsigned long long) {
        if (c.Level > highest) {
            highest = c.Level;
            total = 0;
        }
        if (c.Level == highest) total += std::int64_t(c.Size);
    });
    return listed ? total : -1;
}

std::int64_t coreCacheBytes() {
    std::int64_t size = -1;
    forEachDataCache([&](const CACHE_DESCRIPTOR& c, unsigned long long processors) {
        const int sharers = __builtin_popcountll(processors);
        if (size < 0 && c.Level == 2 && sharers > 0) size = std::int64_t(c.Size) / sharers;
    });
    return size;
}

void exitProcess(std::uint32_t status) { ExitProcess(status); }

namespace {

DWORD boundedMilliseconds;
UINT boundedStatus;

DWORD WINAPI exitAtDeadline(LPVOID) {
    Sleep(boundedMilliseconds);
    ExitProcess(boundedStatus);
}

}  // namespace

bool exitProcessWithin(double seconds, std::uint32_t status) {
    boundedMilliseconds = DWORD(seconds * 1000.0);
    boundedStatus = status;
    const HANDLE thread = CreateThread(nullptr, 0, exitAtDeadline, nullptr, 0, nullptr);
    if (thread == nullptr) return false;
    CloseHandle(thread);
    return true;
}

}  // namespace platform
