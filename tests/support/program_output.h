// What the built program writes, as the tests that run it expect it.
#pragma once

#include <string>
#include <vector>

namespace testing_support {

extern const std::string prompt;

// One pattern per report line of a finished run, and all of them together.
extern const std::vector<std::string> reportLines;
extern const std::string expectedReport;

// The end of report line 2: the sweeps start once it is out.
extern const std::string afterLineTwo;

// Whether out holds report lines 1 and 2 and, if the run got further before
// it was stopped, only more of what a finished run writes, in whole lines.
bool isReportUpToItsEnd(const std::string& out);

// The diagnostic line of a severe condition followed by its traceback.
bool isSevere(const std::string& err, const std::string& line);

int countOf(const std::string& haystack, const std::string& needle);

}  // namespace testing_support
