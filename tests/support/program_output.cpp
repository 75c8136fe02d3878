/*
 * Holds the expected report as regular expressions, one per line, and checks captured output
 * against them. The whole-report pattern joins the line patterns, while the check for a stopped
 * run takes them one at a time, then the prompt. Separate helpers match a severe diagnostic and
 * count substrings.
 */
#include "program_output.h"

#include <regex>

namespace testing_support {

const std::string prompt = "Quorvan Pause - Enter command<CR> or <CR> to continue.\n";

const std::vector<std::string> reportLines = {
    "  mimax=         129  mjmax=          65  mkmax=          65\r\n",
    "  imax=         128  jmax=          64  kmax=          64\r\n",
    " cpu : [ 0-9.E+-]{15} sec\\.\r\n",
    "  Loop executed for          200  times\r\n",
    "  Gosa :  1\\.6885260E-03\r\n",
    "  MFLOPS measured :[ 0-9.E+-]{15}\r\n",
    "  Score based on MMX Pentium 200MHz :[ 0-9.E+-]{15}\r\n",
};
// Must stay below reportLines: these constants are initialised in order of definition.
const std::string expectedReport = [] {
    std::string all;
    for (const std::string& line : reportLines) all += line;
    return all;
}();
const std::string afterLineTwo = "kmax=          64\r\n";

bool isReportUpToItsEnd(const std::string& out) {
    std::vector<std::string> pieces = reportLines;
    pieces.push_back(prompt);
    std::size_t at = 0;
    std::size_t count = 0;
    for (const std::string& piece : pieces) {
        if (at == out.size()) break;
        std::smatch match;
        const std::string rest = out.substr(at);
        // match_continuous ties the match to the start of rest, so stray text between two pieces
        // fails.
        if (!std::regex_search(rest, match, std::regex(piece), std::regex_constants::match_continuous)) return false;
        at += std::size_t(match.length(0));
        ++count;
    }
    // Two whole lines pass; one line, empty output or text after the prompt does not.
    return at == out.size() && count >= 2;
}

namespace {
// A severe diagnostic's traceback: the header and one to twenty frames.
const std::string traceback =
    "Image              PC        Routine            Line        Source             \n"
    "([^\n]{17}  [0-9A-F]{8,}  Unknown               Unknown  Unknown\n){1,20}";
}  // namespace

bool isSevere(const std::string& err, const std::string& line) {
    // The prefix test comes first because substr throws when line is longer than err.
    return err.starts_with(line) && std::regex_match(err.substr(line.size()), std::regex(traceback));
}

int countOf(const std::string& haystack, const std::string& needle) {
    int count = 0;
    // Stepping by one counts overlaps: "aa" occurs twice in "aaa".
    for (std::size_t at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + 1))
        ++count;
    return count;
}

}  // namespace testing_support
