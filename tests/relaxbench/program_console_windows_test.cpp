// The built program as a user at a Windows console meets it, with a reply
// in other characters than ASCII, and with the command interpreter that the
// environment chooses, which POSIX systems do not let it choose.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "support/child_process.h"
#include "support/console_windows.h"
#include "support/host.h"
#include "support/program_output.h"

namespace {

using testing_support::ChildResult;
using testing_support::expectedReport;
using testing_support::prompt;
using testing_support::repeated;

const std::string program = RELAXBENCH_PROGRAM;

constexpr int created = 77;

std::wstring widened(const std::string& text) {
    std::wstring wide(text.size(), L'\0');
    wide.resize(MultiByteToWideChar(CP_ACP, 0, text.data(), int(text.size()), wide.data(), int(wide.size())));
    return wide;
}

// A file name with characters from beyond any one code page.
std::wstring scratchName(const std::string& stem, const std::wstring& tail) {
    return widened(testing_support::temporaryPath("program_test_" + stem)) + tail;
}

// Runs the program on the calling process's console and standard error;
// its exit status.
DWORD runOnConsole() {
    std::string commandLine = '"' + program + '"';
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    const HANDLE nowhere = CreateFileA("NUL", GENERIC_WRITE, FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = nowhere;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION child{};
    if (!CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &child))
        return 1000;
    WaitForSingleObject(child.hProcess, INFINITE);
    DWORD status = 0;
    GetExitCodeProcess(child.hProcess, &status);
    return status;
}

// The name made by the typed command is the one typed; the run ends 0.
TEST(ProgramOnConsole, RunsATypedReplyInItsOwnCharacters) {
    const ChildResult r = testing_support::runForkedOnConsole([] {
        const std::wstring name = scratchName("typed", L" \u00E7a \u03A9 \U0001F600.txt");
        DeleteFileW(name.c_str());
        testing_support::typeOnConsole(L"type nul > \"" + name + L"\"\r\r");
        const DWORD status = runOnConsole();
        const bool made = GetFileAttributesW(name.c_str()) != INVALID_FILE_ATTRIBUTES;
        DeleteFileW(name.c_str());
        return status != 0 ? int(status) : made ? created : 1;
    });
    EXPECT_EQ(r.exitStatus, created) << "0 made nothing; else the program's status";
    EXPECT_EQ(r.err, "");
}

struct LongTypedReply {
    std::string name;
    std::wstring typed;  // a line of more than 1024 bytes in UTF-8
    std::string ran;     // the command that the interpreter got, in UTF-8
};

void PrintTo(const LongTypedReply& c, std::ostream* os) { *os << c.name; }

class LongReplyOnConsole : public ::testing::TestWithParam<LongTypedReply> {};

// A typed line runs as its first 1024 bytes in UTF-8; a character that
// the cut would split is left out whole, never run as a replacement
// character. The rest of the line runs as nothing.
TEST_P(LongReplyOnConsole, RunsUpToTheLastWholeCharacterOfItsFirst1024Bytes) {
    const LongTypedReply& c = GetParam();
    const std::string record = testing_support::temporaryPath("program_test_recorded");
    DeleteFileA(record.c_str());
    const ChildResult r = testing_support::runForkedOnConsole(
        [&] {
            testing_support::typeOnConsole(c.typed + L"\r\r");
            return int(runOnConsole());
        },
        {"COMSPEC=" RECORDING_INTERPRETER, "RELAXBENCH_RECORDED_COMMANDS=" + record});
    ASSERT_NE(r.exitStatus, testing_support::noConsole) << "no console to type on";
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_EQ(testing_support::readFile(record), c.ran + "\n");
    DeleteFileA(record.c_str());
}

// The letters before the run of characters place the cut.
INSTANTIATE_TEST_SUITE_P(
    Cuts, LongReplyOnConsole,
    ::testing::Values(LongTypedReply{"AfterOneByteOfTwo", L"a" + repeated(L"\u00E9", 600),
                                     "a" + repeated("\xC3\xA9", 511)},
                      LongTypedReply{"AfterTwoBytesOfThree", L"ab" + repeated(L"\u20AC", 400),
                                     "ab" + repeated("\xE2\x82\xAC", 340)},
                      LongTypedReply{"AfterOneByteOfFour", L"abc" + repeated(L"\U0001F600", 300),
                                     "abc" + repeated("\xF0\x9F\x98\x80", 255)},
                      LongTypedReply{"AfterThreeBytesOfFour", L"a" + repeated(L"\U0001F600", 300),
                                     "a" + repeated("\xF0\x9F\x98\x80", 255)},
                      LongTypedReply{"BetweenCharacters", L"abcd" + repeated(L"\U0001F600", 300),
                                     "abcd" + repeated("\xF0\x9F\x98\x80", 255)}),
    [](const auto& info) { return info.param.name; });

// Control-C reaches the command that runs at the pause as well as the
// program. The program's line is the last thing the run writes to a
// console: the pause may have written its prompt once more before the
// event came, never after it.
TEST(ProgramOnConsole, ControlCWhileACommandRunsLeavesItsLineLast) {
    const int interrupt = testing_support::consoleEventSignals().interrupt;
    if (interrupt == 0) GTEST_SKIP() << "this system cannot deliver control-C to a child";
    const std::string waiting = "waiting for control-C\r\n";
    const ChildResult r = testing_support::runChild(program, {.input = "wait\r\n",
                                                              .keepInputOpen = true,
                                                              .errorToOutput = true,
                                                              .environment = {"COMSPEC=" WAITING_INTERPRETER},
                                                              .signal = interrupt,
                                                              .signalAfter = waiting});
    const std::string aborting = "zelrun: error \\(200\\): program aborting due to control-C event\r\n";
    EXPECT_TRUE(std::regex_match(r.out, std::regex(expectedReport + prompt + waiting + "(" + prompt + ")?" + aborting)))
        << r.out;
    EXPECT_EQ(r.exitStatus, 0);
}

// A reply from a pipe is in the system's code page.
TEST(ProgramOnAPipe, RunsAReplyInTheSystemCodePage) {
    const std::wstring name = scratchName("piped", L" caf\u00E9.txt");
    const std::wstring command = L"type nul > \"" + name + L"\"\n";  // the end of input ends the pause
    std::string reply(command.size() * 4, '\0');
    BOOL lost = FALSE;
    reply.resize(WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, command.data(), int(command.size()), reply.data(),
                                     int(reply.size()), nullptr, &lost));
    if (lost) GTEST_SKIP() << "the system's code page has no letter e with acute";
    DeleteFileW(name.c_str());
    const ChildResult r = testing_support::runChild(program, {.input = reply});
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_NE(GetFileAttributesW(name.c_str()), INVALID_FILE_ATTRIBUTES) << r.out;
    DeleteFileW(name.c_str());
}

// The interpreter comes from the environment; one that cannot be started
// leaves the reply unrun and the pause waiting for the next.
TEST(Program, AReplyWhoseInterpreterCannotStartPromptsAgain) {
    const std::string interpreter = "COMSPEC=C:\\no-such-folder\\no-interpreter.exe";
    const ChildResult r =
        testing_support::runChild(program, {.input = "echo from-the-command\n", .environment = {interpreter}});
    const std::string afterReport = r.out.substr(r.out.find(testing_support::prompt));
    EXPECT_EQ(testing_support::countOf(afterReport, testing_support::prompt), 2);
    EXPECT_EQ(afterReport.find("from-the-command"), std::string::npos);
    EXPECT_EQ(r.exitStatus, 0);
}

}  // namespace
