// Text from outside (the command line, the environment, host names) as a
// message or the JSON report may show it: every control character, C0 and
// C1, the characters that reverse or break a line, and the backslash
// escaped the way JSON escapes them, so that one line stays one line and a
// terminal is not told to do anything; and every byte that is not part of
// a UTF-8 character escaped too, so that what is written is UTF-8 and the
// JSON report parses.
#pragma once

#include <string>
#include <string_view>

// "\u001b" for ESC, "\n" for LF, "\\" for a backslash, "\u009b" for CSI
// (U+009B), "\u202e" for U+202E; a byte outside UTF-8 as "\u00XX" of its
// value ("\u00ff" for 0xFF); the rest as it is.
std::string escapedText(std::string_view text);
