// Child processes for the tests on Windows: CreateProcess with pipes and
// files as the standard handles, and console control events from a console
// of the test program's own. Windows cannot fork, so a forked body runs
// in a new copy of the test program that runs only the calling test.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "child_process.h"
#include "console_windows.h"

namespace testing_support {
namespace {

constexpr DWORD overallTimeoutMs = 600'000;  // only a hung child ever reaches it

struct Handle {
    HANDLE value = INVALID_HANDLE_VALUE;
    Handle() = default;
    explicit Handle(HANDLE h) : value(h) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() { close(); }
    void close() {
        if (value != INVALID_HANDLE_VALUE && value != nullptr) CloseHandle(value);
        value = INVALID_HANDLE_VALUE;
    }
};

void check(bool ok, const std::string& what) {
    if (!ok) throw std::runtime_error(what + ": error " + std::to_string(GetLastError()));
}

// A pipe whose child end is inherited and whose parent end is not.
void makePipe(Handle& readEnd, Handle& writeEnd, bool childReads) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    check(CreatePipe(&readEnd.value, &writeEnd.value, &inherit, 1 << 16), "CreatePipe");
    check(SetHandleInformation(childReads ? writeEnd.value : readEnd.value, HANDLE_FLAG_INHERIT, 0),
          "SetHandleInformation");
}

Handle openOutput(const ChildRun& run, Handle& readEnd) {
    Handle writeEnd;
    if (run.output == OutputTo::pipe || run.output == OutputTo::closedPipe) {
        makePipe(readEnd, writeEnd, false);
        if (run.output == OutputTo::closedPipe) readEnd.close();
        return Handle(std::exchange(writeEnd.value, INVALID_HANDLE_VALUE));
    }
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    const DWORD disposition = run.output == OutputTo::file ? CREATE_ALWAYS : OPEN_ALWAYS;
    Handle file(CreateFileA(run.outputPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                            disposition, FILE_ATTRIBUTE_NORMAL, nullptr));
    check(file.value != INVALID_HANDLE_VALUE, "CreateFile " + run.outputPath);
    return Handle(std::exchange(file.value, INVALID_HANDLE_VALUE));
}

std::string nameOf(const std::string& entry) {
    std::string name = entry.substr(0, entry.find('=', 1));
    for (char& c : name) c = char(std::toupper(static_cast<unsigned char>(c)));
    return name;
}

// Our environment without the program's own variables, with the test's
// entries in place of any of the same name, sorted by name as
// CreateProcess expects.
std::string environmentBlock(const ChildRun& run) {
    std::vector<std::string> entries = run.environment;
    const auto given = [&](const std::string& name) {
        return std::any_of(run.environment.begin(), run.environment.end(),
                           [&](const std::string& e) { return nameOf(e) == name; });
    };
    char* strings = GetEnvironmentStringsA();
    for (const char* e = strings; *e != '\0'; e += std::strlen(e) + 1) {
        const std::string name = nameOf(e);
        if (name.rfind("QRV", 0) != 0 && !given(name)) entries.emplace_back(e);
    }
    FreeEnvironmentStringsA(strings);
    std::stable_sort(entries.begin(), entries.end(),
                     [](const std::string& a, const std::string& b) { return nameOf(a) < nameOf(b); });
    std::string block;
    for (const std::string& entry : entries) block += entry + '\0';
    return block + '\0';
}

// Calls afterEach once more has been read.
void readAll(HANDLE from, std::string& into, const std::function<void()>& afterEach) {
    char buffer[4096];
    DWORD count = 0;
    while (ReadFile(from, buffer, sizeof buffer, &count, nullptr) && count > 0) {
        into.append(buffer, count);
        afterEach();
    }
}

DWORD controlEventFor(int signal) {
    if (signal == SIGINT) return CTRL_C_EVENT;
    if (signal == SIGBREAK) return CTRL_BREAK_EVENT;
    throw std::logic_error("no console event stands for signal " + std::to_string(signal));
}

// A console event reaches only the processes attached to the sender's
// console. A child that is to get one has a console of its own, without a
// window (a window would start the desktop process, which inherits and
// holds the test's pipes); the sender attaches to it for the moment of
// sending, keeping its standard handles.
bool sendControlEvent(DWORD event, DWORD processId) {
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    FreeConsole();
    const bool sent = AttachConsole(processId) && GenerateConsoleCtrlEvent(event, processId);
    const DWORD reason = GetLastError();
    FreeConsole();
    SetStdHandle(STD_INPUT_HANDLE, input);
    SetStdHandle(STD_OUTPUT_HANDLE, output);
    SetStdHandle(STD_ERROR_HANDLE, error);
    SetLastError(reason);
    return sent;
}

// Names the forked call, counted within its test, whose body a copy runs.
constexpr char forkedCallVariable[] = "RELAXBENCH_FORKED_CALL";

ChildResult spawn(std::string commandLine, const ChildRun& run, DWORD flags = 0) {
    Handle inRead, inWrite, errRead, errWrite, outRead;
    makePipe(inRead, inWrite, true);
    makePipe(errRead, errWrite, false);
    Handle outWrite = openOutput(run, outRead);

    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = inRead.value;
    startup.hStdOutput = outWrite.value;
    startup.hStdError = run.errorToOutput ? outWrite.value : errWrite.value;
    std::string environment = environmentBlock(run);
    // The child's own process group is the one the event is sent to.
    const DWORD event = run.signal != 0 ? controlEventFor(run.signal) : 0;
    if (run.signal != 0) flags |= CREATE_NEW_PROCESS_GROUP | CREATE_NO_WINDOW;
    PROCESS_INFORMATION child{};
    check(CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, TRUE, flags, environment.data(), nullptr,
                         &startup, &child),
          "CreateProcess " + commandLine);
    Handle process(child.hProcess), thread(child.hThread);
    inRead.close();
    outWrite.close();
    errWrite.close();

    DWORD written = 0;
    if (!run.input.empty()) WriteFile(inWrite.value, run.input.data(), DWORD(run.input.size()), &written, nullptr);
    if (!run.keepInputOpen) inWrite.close();

    ChildResult result;
    bool signalled = run.signal == 0;
    DWORD undelivered = ERROR_SUCCESS;
    const auto sendWhenDue = [&] {
        if (signalled || (run.signalAfterError ? result.err : result.out).find(run.signalAfter) == std::string::npos) return;
        signalled = true;
        if (sendControlEvent(event, child.dwProcessId)) return;
        undelivered = GetLastError();
        TerminateProcess(process.value, 1);
    };
    std::thread errors(readAll, errRead.value, std::ref(result.err), [] {});
    std::thread output;
    if (outRead.value != INVALID_HANDLE_VALUE)
        output = std::thread(readAll, outRead.value, std::ref(result.out), sendWhenDue);
    if (WaitForSingleObject(process.value, overallTimeoutMs) != WAIT_OBJECT_0) TerminateProcess(process.value, 1);
    errors.join();
    if (output.joinable()) output.join();
    if (undelivered != ERROR_SUCCESS)
        throw std::runtime_error("GenerateConsoleCtrlEvent: error " + std::to_string(undelivered));
    DWORD code = 0;
    GetExitCodeProcess(process.value, &code);
    result.exited = true;
    result.exitStatus = int(code);
    return result;
}

}  // namespace

// The signal stands for the console event: SIGINT for control-C, SIGBREAK
// for control-BREAK.
ChildResult runChild(const std::string& program, const ChildRun& run) {
    std::string commandLine = '"' + program + '"';
    for (const std::string& a : run.arguments) commandLine += " \"" + a + '"';
    return spawn(commandLine, run);
}

namespace {

// A process created without a window has a console of its own.
ChildResult runForkedWith(DWORD flags, const std::function<int()>& body, const std::vector<std::string>& environment) {
    const ::testing::TestInfo& test = *::testing::UnitTest::GetInstance()->current_test_info();
    const std::string testName = std::string(test.test_suite_name()) + "." + test.name();
    static std::map<std::string, int> callsSoFar;
    const std::string call = testName + "#" + std::to_string(++callsSoFar[testName]);
    if (const char* wanted = std::getenv(forkedCallVariable)) {
        if (call == wanted) ExitProcess(UINT(body()));
        return {};  // an earlier call of the same test, run by the parent
    }

    char self[MAX_PATH];
    check(GetModuleFileNameA(nullptr, self, MAX_PATH) != 0, "GetModuleFileName");
    ChildRun run{.output = OutputTo::file, .outputPath = "NUL", .environment = environment};
    run.environment.push_back(std::string(forkedCallVariable) + "=" + call);
    return spawn('"' + std::string(self) + "\" --gtest_filter=" + testName, run, flags);
}

}  // namespace

ChildResult runForked(const std::function<int()>& body, const std::vector<std::string>& environment) {
    return runForkedWith(0, body, environment);
}

ChildResult runForkedOnConsole(const std::function<int()>& body, const std::vector<std::string>& environment) {
    return runForkedWith(
        CREATE_NO_WINDOW,
        [&] {
            SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
            const HANDLE input = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                             &inherit, OPEN_EXISTING, 0, nullptr);
            if (input == INVALID_HANDLE_VALUE) return noConsole;
            SetStdHandle(STD_INPUT_HANDLE, input);
            return body();
        },
        environment);
}

void typeOnConsole(const std::wstring& text) {
    std::vector<INPUT_RECORD> keys;
    for (const wchar_t unit : text) {
        for (const BOOL down : {TRUE, FALSE}) {
            INPUT_RECORD key{};
            key.EventType = KEY_EVENT;
            key.Event.KeyEvent.bKeyDown = down;
            key.Event.KeyEvent.wRepeatCount = 1;
            key.Event.KeyEvent.wVirtualKeyCode = unit == L'\r' ? VK_RETURN : 0;
            key.Event.KeyEvent.uChar.UnicodeChar = unit;
            keys.push_back(key);
        }
    }
    DWORD written = 0;
    check(WriteConsoleInputW(GetStdHandle(STD_INPUT_HANDLE), keys.data(), DWORD(keys.size()), &written),
          "WriteConsoleInput");
}

}  // namespace testing_support
