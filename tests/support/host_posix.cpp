// The tests' host services on POSIX systems.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <link.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "host.h"

namespace testing_support {
namespace {
// The duplicate of the original standard output while it is redirected, otherwise -1. There is one
// slot, so each redirection needs its restore before the next.
int savedOutput = -1;
}

std::string temporaryPath(const std::string& stem) {
    return ::testing::TempDir() + stem + "." + std::to_string(getpid());
}

void redirectStandardOutput(const std::string& path) {
    // Text still in the stdio buffer belongs to the old output; flushed after dup2, it would land
    // in the file.
    std::fflush(stdout);
    savedOutput = dup(STDOUT_FILENO);
    const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (savedOutput < 0 || file < 0) throw std::runtime_error("cannot redirect standard output to " + path);
    dup2(file, STDOUT_FILENO);
    // Descriptor 1 now refers to the file itself, so the extra descriptor can go.
    close(file);
}

void restoreStandardOutput() {
    if (savedOutput < 0) return;
    dup2(savedOutput, STDOUT_FILENO);
    close(savedOutput);
    savedOutput = -1;
}

void setEnvironmentVariable(const std::string& name, const char* value) {
    if (value != nullptr)
        setenv(name.c_str(), value, 1);
    else
        unsetenv(name.c_str());
}

// The dynamic loader's load bias, as the platform layer's walk subtracts it.
std::uintptr_t moduleOffsetOf(const void* address) {
    Dl_info info{};
    link_map* module = nullptr;
    if (dladdr1(address, &info, reinterpret_cast<void**>(&module), RTLD_DL_LINKMAP) == 0 || module == nullptr)
        throw std::runtime_error("no module holds the address");
    // With a load bias of 0x7f0000000000, address 0x7f0000001234 gives 0x1234; an executable
    // linked at a fixed address has bias 0 and keeps its address.
    return reinterpret_cast<std::uintptr_t>(address) - module->l_addr;
}

// Only the low byte of the status reaches the parent.
int statusSeenByParent(std::uint32_t status) { return int(status & 0xFFu); }

const ConsoleEventSignals& consoleEventSignals() {
    static const ConsoleEventSignals signals{SIGINT, SIGQUIT, SIGHUP};
    return signals;
}

const SystemEnd& accessViolationEnd() {
    static const SystemEnd end{false, -1, SIGSEGV};
    return end;
}

const WriteErrors& writeErrors() {
    // A writer sees EPIPE only if it ignores, blocks or handles SIGPIPE, whose default action ends
    // the process.
    static const WriteErrors errors{"/dev/full", {ENOSPC}, {EPIPE}};
    return errors;
}

}  // namespace testing_support
