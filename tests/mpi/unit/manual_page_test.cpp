// relaxbench-mpi(1): the option table's text as roff prints it.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "mpi/setup/manual_page.h"

namespace {

// What roff would take for a request, an escape or a hyphen stays text.
TEST(ManualPage, RoffTextPrintsAsTyped) {
    const std::pair<std::string, std::string> cases[] = {
        {"--grid IxJxK", "\\-\\-grid IxJxK"},
        {"a\\b", "a\\eb"},
        {".TH at the start", "\\&.TH at the start"},
        {"'quoted\n.next", "\\&'quoted\n\\&.next"},
        {"it's 3.7 MB", "it's 3.7 MB"},
    };
    for (const auto& [text, roff] : cases) EXPECT_EQ(roffText(text), roff) << text;
}

}  // namespace
