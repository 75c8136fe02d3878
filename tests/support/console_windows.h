// Child processes with a console of their own, for the tests of what the
// program does when its standard input is a console.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "child_process.h"

namespace testing_support {

// The status of a forked copy that could not open its console.
constexpr int noConsole = 78;

// As runForked, but the copy has a console of its own, without a window,
// and that console is its standard input.
ChildResult runForkedOnConsole(const std::function<int()>& body, const std::vector<std::string>& environment = {});

// Puts the text into the input of the calling process's console as typed
// keys, a CR standing for the Enter key.
void typeOnConsole(const std::wstring& text);

// The text that many times over, to type a long line.
inline std::wstring repeated(const std::wstring& text, int times) {
    std::wstring all;
    for (int i = 0; i < times; ++i) all += text;
    return all;
}

inline std::string repeated(const std::string& text, int times) {
    std::string all;
    for (int i = 0; i < times; ++i) all += text;
    return all;
}

}  // namespace testing_support
