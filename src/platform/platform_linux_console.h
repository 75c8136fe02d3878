// Console events that the POSIX layer notices itself rather than through a
// signal: a terminal that hung up under a pending read.
#pragma once

#include "platform.h"

namespace platform {

// Runs the console-event handler for the event, as its signal would, where
// the program handles that signal; false when nobody handled it.
bool deliverConsoleEvent(ConsoleEvent event);

}  // namespace platform
