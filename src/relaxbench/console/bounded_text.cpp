/*
 * Appends characters, numbers and padded fields to a caller's buffer. Everything goes through
 * putChar, so its bound is the only one needed, and text that does not fit is cut silently.
 */
#include "relaxbench/console/bounded_text.h"

#include <algorithm>
#include <charconv>
#include <cstring>

void putChar(BoundedText& text, char c) {
    // A capacity of 4 takes three characters and keeps the last byte free; 0 or 1 takes none.
    if (text.used + 1 < text.capacity) text.bytes[text.used++] = c;
}

void putString(BoundedText& text, const char* s) {
    while (*s != '\0') putChar(text, *s++);
}

void putDecimal(BoundedText& text, long value) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value);
    for (const char* d = digits; d != end.ptr; ++d) putChar(text, *d);
}

void putHex(BoundedText& text, unsigned long value, bool upperCase, int minimumDigits) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value, 16);
    // 0x2A with at least 4 digits becomes 002a; a longer number is never shortened.
    for (int zeros = minimumDigits - int(end.ptr - digits); zeros > 0; --zeros) putChar(text, '0');
    for (const char* d = digits; d != end.ptr; ++d)
        putChar(text, upperCase && *d >= 'a' ? char(*d - 'a' + 'A') : *d);
}

void putField(BoundedText& text, const char* s, std::size_t width, bool leftAligned) {
    // Only the tail is cut: "abcdef" in width 4 gives "abcd".
    const std::size_t length = std::min(std::strlen(s), width);
    if (!leftAligned)
        for (std::size_t i = length; i < width; ++i) putChar(text, ' ');
    for (std::size_t i = 0; i < length; ++i) putChar(text, s[i]);
    if (leftAligned)
        for (std::size_t i = length; i < width; ++i) putChar(text, ' ');
}
