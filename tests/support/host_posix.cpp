// The tests' host services on POSIX systems.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <stdexcept>

#include "host.h"

namespace testing_support {
namespace {
int savedOutput = -1;
}

std::string temporaryPath(const std::string& stem) {
    return ::testing::TempDir() + stem + "." + std::to_string(getpid());
}

void redirectStandardOutput(const std::string& path) {
    std::fflush(stdout);
    savedOutput = dup(STDOUT_FILENO);
    const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (savedOutput < 0 || file < 0) throw std::runtime_error("cannot redirect standard output to " + path);
    dup2(file, STDOUT_FILENO);
    close(file);
}

void restoreStandardOutput() {
    if (savedOutput < 0) return;
    dup2(savedOutput, STDOUT_FILENO);
    close(savedOutput);
    savedOutput = -1;
}

// Only the low byte of the status reaches the parent.
int statusSeenByParent(std::uint32_t status) { return int(status & 0xFFu); }

// Commands always run with /bin/sh.
std::string unstartableInterpreter() { return ""; }

const WriteErrors& writeErrors() {
    static const WriteErrors errors{"/dev/full", {ENOSPC}, {EPIPE}};
    return errors;
}

}  // namespace testing_support
