// Text from outside (the command line, the environment, host names) as a
// message or the JSON report may show it: every control character and the
// backslash escaped the way JSON escapes them, so that one line stays one
// line and a terminal is not told to do anything.
#pragma once

#include <string>
#include <string_view>

// "\u001b" for ESC, "\n" for LF, "\\" for a backslash, the rest as it is.
std::string escapedText(std::string_view text);
