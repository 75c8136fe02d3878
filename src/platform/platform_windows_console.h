// Standard input when it is a console: read as UTF-16 and handed on as
// UTF-8, so that a reply runs as it was typed, whatever the console's and
// the system's code pages.
#pragma once

#include <cstddef>

namespace platform {

bool standardInputIsConsole();

// One read from the console, as readStandardInput: the rest of a line that
// did not fit is kept for the next call. A line that begins with control-Z
// is the end of input, as a console read of bytes takes it.
long readConsoleInput(char* bytes, std::size_t capacity);

// The outcome of a console read: a read that brought nothing (0 or -1) may
// have been ended by a console event (control-C, control-BREAK, the window
// closing), whose thread the system starts a moment later. Waits that
// moment for it; once one has come, never returns, since its handler ends
// the process.
long settleConsoleRead(long outcome);

}  // namespace platform
