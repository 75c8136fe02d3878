// The manual page relaxbench-mpi(1), in roff, from the option table.
#pragma once

#include <string>
#include <string_view>

std::string manualPage();

// Text as roff prints it: backslashes and hyphen-minus escaped, and a
// line that would start with a control character made plain.
std::string roffText(std::string_view text);
