// Text from the command line and the hosts as the JSON report writes it.
#include <gtest/gtest.h>

#include "mpi/setup/escaped_text.h"

namespace {

TEST(EscapedText, ControlCharactersAndTheBackslashAsJsonWritesThem) {
    EXPECT_EQ(escapedText("a\x1b[2J\r\n\t\\b\x7f\x01\"'"), "a\\u001b[2J\\r\\n\\t\\\\b\\u007f\\u0001\"'");
    EXPECT_EQ(escapedText("caf\xc3\xa9"), "caf\xc3\xa9");
}

}  // namespace
