// The tests' host services on Windows.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <stdexcept>

#include "host.h"

namespace testing_support {
namespace {

HANDLE savedOutput = nullptr;
bool redirected = false;

// Windows has no device that is always full, but under wine drive Z:
// reaches the host's.
std::string fullDevice() {
    const char* path = "Z:\\dev\\full";
    const HANDLE device = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (device == INVALID_HANDLE_VALUE) return "";
    CloseHandle(device);
    return path;
}

// Wine's own library says so.
bool underWine() { return GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version") != nullptr; }

}  // namespace

std::string temporaryPath(const std::string& stem) {
    return ::testing::TempDir() + stem + "." + std::to_string(GetCurrentProcessId());
}

// The program writes to the standard output handle, not to the C library's
// stream, so the handle is what is replaced.
void redirectStandardOutput(const std::string& path) {
    const HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot redirect standard output to " + path);
    savedOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    SetStdHandle(STD_OUTPUT_HANDLE, file);
    redirected = true;
}

void restoreStandardOutput() {
    if (!redirected) return;
    CloseHandle(GetStdHandle(STD_OUTPUT_HANDLE));
    SetStdHandle(STD_OUTPUT_HANDLE, savedOutput);
    redirected = false;
}

// The C library keeps no empty values: an empty one removes the variable.
void setEnvironmentVariable(const std::string& name, const char* value) {
    _putenv_s(name.c_str(), value != nullptr ? value : "");
}

std::uintptr_t moduleOffsetOf(const void* address) {
    HMODULE module = nullptr;
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            static_cast<LPCSTR>(address), &module))
        throw std::runtime_error("no module holds the address");
    return reinterpret_cast<std::uintptr_t>(address) - reinterpret_cast<std::uintptr_t>(module);
}

// The parent gets the whole 32-bit exit code.
int statusSeenByParent(std::uint32_t status) { return int(status); }

// A console window cannot be closed from a test, and wine's console sends
// control-C only.
const ConsoleEventSignals& consoleEventSignals() {
    static const ConsoleEventSignals signals{SIGINT, underWine() ? 0 : SIGBREAK, 0};
    return signals;
}

const SystemEnd& accessViolationEnd() {
    static const SystemEnd end{true, int(EXCEPTION_ACCESS_VIOLATION), 0};
    return end;
}

// A pipe without a reader fails with "being closed" or, under wine, also
// with "not connected".
const WriteErrors& writeErrors() {
    static const WriteErrors errors{fullDevice(), {ERROR_DISK_FULL}, {ERROR_NO_DATA, ERROR_PIPE_NOT_CONNECTED}};
    return errors;
}

}  // namespace testing_support
