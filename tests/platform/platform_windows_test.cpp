// The Windows layer's standard input when it is a console, and the command
// interpreter that runs a reply: read in UTF-16, handed on as UTF-8, run
// from UTF-16 again.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/platform.h"
#include "support/child_process.h"
#include "support/console_windows.h"
#include "support/host.h"

namespace {

using testing_support::ChildResult;
using testing_support::repeated;

constexpr int returned = 77;

struct TypedInput {
    std::string name;
    std::wstring typed;  // CR for the Enter key
    std::size_t readSize;
    std::string handedOn;  // "<end>" for the end of input
};

void PrintTo(const TypedInput& c, std::ostream* os) { *os << c.name; }

class ConsoleInput : public ::testing::TestWithParam<TypedInput> {};

// What the reads hand on goes to standard error.
TEST_P(ConsoleInput, HandsOnTheTypedLinesAsUtf8WhateverTheReadSize) {
    const TypedInput& c = GetParam();
    const ChildResult r = testing_support::runForkedOnConsole([&] {
        testing_support::typeOnConsole(c.typed);
        std::string got;
        std::vector<char> buffer(c.readSize);
        while (got.size() < c.handedOn.size()) {
            const long count = platform::readStandardInput(buffer.data(), buffer.size());
            if (count <= 0) {
                got += "<end>";
                break;
            }
            got.append(buffer.data(), std::size_t(count));
        }
        int ignored = 0;
        platform::writeAll(platform::Stream::error, got.data(), got.size(), ignored);
        return returned;
    });
    ASSERT_NE(r.exitStatus, testing_support::noConsole) << "no console to type on";
    EXPECT_EQ(r.err, c.handedOn);
    EXPECT_EQ(r.exitStatus, returned);
}

// A line longer than one console read, of characters outside the basic
// plane after an odd start, has a pair split by every read's end.
const std::wstring faces = L"x" + repeated(L"\U0001F600", 600) + L"\r";
const std::string facesInUtf8 = "x" + repeated("\xF0\x9F\x98\x80", 600) + "\r\n";

INSTANTIATE_TEST_SUITE_P(
    Typed, ConsoleInput,
    ::testing::Values(TypedInput{"AccentsByteByByte", L"caf\u00e9 \u03a9\r", 1, "caf\xC3\xA9 \xCE\xA9\r\n"},
                      TypedInput{"PairsSplitByTheReads", faces, 4096, facesInUtf8},
                      TypedInput{"PairsSplitByTheReadsInSmallPieces", faces, 7, facesInUtf8},
                      TypedInput{"LinesOneAfterTheOther", L"\u00e9\r\rnext\r", 4096, "\xC3\xA9\r\n\r\nnext\r\n"},
                      // As a console read of bytes takes it.
                      TypedInput{"ControlZEndsTheInput", L"\x1A\rnever\r", 4096, "<end>"},
                      TypedInput{"ControlZWithinALineIsACharacter", L"a\x1A\r", 4096, "a\x1A\r\n"}),
    [](const auto& info) { return info.param.name; });

bool exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Without COMSPEC a search would find a cmd.exe in the program's or the
// current folder before the system's.
TEST(CommandInterpreter, WithoutComspecIsTheSystemsNotOnePlantedInTheCurrentFolder) {
    const ChildResult r = testing_support::runForked([] {
        const std::string folder = testing_support::temporaryPath("planted");
        CreateDirectoryA(folder.c_str(), nullptr);
        if (!CopyFileA(PLANTED_INTERPRETER, (folder + "\\cmd.exe").c_str(), FALSE)) return 1;
        SetEnvironmentVariableW(L"COMSPEC", nullptr);
        SetCurrentDirectoryA(folder.c_str());
        const char reply[] = "type nul > system-ran.txt\r\n";
        platform::runCommand(reply, sizeof reply - 1);
        const int status = returned + (exists("planted-ran.txt") ? 1 : 0) + (exists("system-ran.txt") ? 0 : 2);
        for (const char* file : {"cmd.exe", "planted-ran.txt", "system-ran.txt"}) DeleteFileA(file);
        SetCurrentDirectoryA("..");
        RemoveDirectoryA(folder.c_str());
        return status;
    });
    EXPECT_EQ(r.exitStatus, returned) << "1: the planted one ran; 2: the system's did not";
}

}  // namespace
