// What the tests need from the system they run on, so that the tests
// themselves stay the same on every platform.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

// A path in the temporary folder that no other running test process uses.
std::string temporaryPath(const std::string& stem);

// Sends this process's standard output to a new, empty file until
// restoreStandardOutput; nothing else of the process changes.
void redirectStandardOutput(const std::string& path);
void restoreStandardOutput();

// Sets or, for nullptr, removes a variable of this process's environment.
void setEnvironmentVariable(const std::string& name, const char* value);

// The offset of an address within the module (executable or library) that
// holds it, as the traceback prints it.
std::uintptr_t moduleOffsetOf(const void* address);

// The exit status a parent sees when its child ends with this status.
int statusSeenByParent(std::uint32_t status);

// The signals that runChild sends for the console events; 0 for an event
// that cannot be delivered to a child here.
struct ConsoleEventSignals {
    int interrupt;
    int breakKey;
    int windowClosed;
};
const ConsoleEventSignals& consoleEventSignals();

// How a parent sees a child that the system ended for an access violation
// that nothing reported.
struct SystemEnd {
    bool exited;
    int exitStatus;
    int termSignal;
};
const SystemEnd& accessViolationEnd();

// How a write fails for want of space and on a pipe without a reader.
struct WriteErrors {
    std::string fullDevice;  // empty when the system has no such device
    std::vector<int> fullDeviceErrors;
    std::vector<int> closedPipeErrors;
};
const WriteErrors& writeErrors();

}  // namespace testing_support
