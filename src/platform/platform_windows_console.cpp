// The platform layer on Windows: standard input read from a console.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform_windows_console.h"

namespace platform {
namespace {

constexpr DWORD unitsPerRead = 512;
constexpr wchar_t controlZ = 0x1A;

// What the last console read gave, converted, and not yet handed on.
struct ConsoleInput {
    char converted[3 * (unitsPerRead + 1)];  // UTF-8 takes at most 3 bytes per UTF-16 unit
    std::size_t start;
    std::size_t end;
    wchar_t heldHighSurrogate;  // the first half of a pair split by a read; 0 when none
    bool atLineStart = true;
};

ConsoleInput console;

bool isHighSurrogate(wchar_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }

// Reads the console until it gives whole characters, and converts them;
// the outcome as readStandardInput's.
long readConverted(HANDLE input) {
    for (;;) {
        wchar_t units[unitsPerRead + 1];
        DWORD held = 0;
        if (console.heldHighSurrogate != 0) units[held++] = std::exchange(console.heldHighSurrogate, 0);
        DWORD count = 0;
        if (!ReadConsoleW(input, units + held, unitsPerRead, &count, nullptr)) return settleConsoleRead(-1);
        if (count == 0) return settleConsoleRead(0);
        count += held;
        if (console.atLineStart && units[0] == controlZ) return 0;
        if (isHighSurrogate(units[count - 1])) console.heldHighSurrogate = units[--count];
        if (count == 0) continue;
        console.atLineStart = units[count - 1] == L'\n';
        const int size = WideCharToMultiByte(CP_UTF8, 0, units, int(count), console.converted,
                                             int(sizeof console.converted), nullptr, nullptr);
        if (size <= 0) return -1;
        console.start = 0;
        console.end = std::size_t(size);
        return size;
    }
}

}  // namespace

bool standardInputIsConsole() {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
}

long readConsoleInput(char* bytes, std::size_t capacity) {
    if (console.start == console.end) {
        const long outcome = readConverted(GetStdHandle(STD_INPUT_HANDLE));
        if (outcome <= 0) return outcome;
    }
    const std::size_t count = std::min(capacity, console.end - console.start);
    std::memcpy(bytes, console.converted + console.start, count);
    console.start += count;
    return long(count);
}

}  // namespace platform
