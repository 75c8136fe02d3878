// Text built into a fixed buffer, for diagnostics that may be built inside a
// signal handler: no heap, no stdio. What does not fit is dropped, and there
// is always room left for a terminating NUL.
#pragma once

#include <cstddef>

struct BoundedText {
    char* bytes;
    std::size_t capacity;
    std::size_t used;
};

void putChar(BoundedText& text, char c);
void putString(BoundedText& text, const char* s);
void putDecimal(BoundedText& text, long value);
// At least minimumDigits digits, zeros in front.
void putHex(BoundedText& text, unsigned long value, bool upperCase, int minimumDigits);
// s cut to width and padded with blanks to it: after s when leftAligned,
// else before it.
void putField(BoundedText& text, const char* s, std::size_t width, bool leftAligned);
