// A child whose standard error is a terminal: a new pseudo-terminal that
// passes the bytes on as written (no "\r\n" for "\n"), with standard
// output on a pipe, as a user at a terminal who keeps the report meets a
// program.
#pragma once

#include <string>

#include "child_process.h"

namespace testing_support {

// What the terminal showed is ChildResult::err.
ChildResult runWithErrorOnTerminal(const std::string& program, const ChildRun& run);

}  // namespace testing_support
