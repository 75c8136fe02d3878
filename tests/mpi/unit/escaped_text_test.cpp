// Text from the command line and the hosts as messages and the JSON report
// write it.
#include <gtest/gtest.h>

#include "mpi/setup/escaped_text.h"

namespace {

TEST(EscapedText, ControlCharactersAndTheBackslashAsJsonWritesThem) {
    EXPECT_EQ(escapedText("a\x1b[2J\r\n\t\\b\x7f\x01\"'"), "a\\u001b[2J\\r\\n\\t\\\\b\\u007f\\u0001\"'");
    EXPECT_EQ(escapedText("caf\xc3\xa9"), "caf\xc3\xa9");
}

// C1 controls as C0's, in UTF-8 and as raw bytes; the marks that reverse
// or break a line; every other character as it is, of every length.
TEST(EscapedText, C1ControlsAndLineMarksEscapedOtherCharactersKept) {
    struct Case {
        const char* text;
        const char* escaped;
    };
    for (const Case c : {Case{"\xc2\x85\xc2\x9b[2J\xc2\x80\xc2\x9f", "\\u0085\\u009b[2J\\u0080\\u009f"},
                         Case{"\x9b" "31m\x85", "\\u009b31m\\u0085"},
                         Case{"a\xe2\x80\xae" "b\xe2\x80\xa8\xe2\x81\xa6", "a\\u202eb\\u2028\\u2066"},
                         Case{"\xc2\xa0\xc3\xbf\xe2\x82\xac\xe2\x80\xa7\xf0\x9f\x98\x80\xf4\x8f\xbf\xbf",
                              "\xc2\xa0\xc3\xbf\xe2\x82\xac\xe2\x80\xa7\xf0\x9f\x98\x80\xf4\x8f\xbf\xbf"}})
        EXPECT_EQ(escapedText(c.text), c.escaped) << c.escaped;
}

// What is not UTF-8 comes out as the escape of each byte's value, so that
// the result is UTF-8: stray and missing continuation bytes, overlong
// forms, surrogates, points past U+10FFFF, a character cut short.
TEST(EscapedText, BytesOutsideUtf8EscapedOneByOne) {
    struct Case {
        const char* text;
        const char* escaped;
    };
    for (const Case c : {Case{"rb\xff\x9b", "rb\\u00ff\\u009b"}, Case{"\xc3(", "\\u00c3("},
                         Case{"\xc0\xaf", "\\u00c0\\u00af"}, Case{"\xe0\x80\xaf", "\\u00e0\\u0080\\u00af"},
                         Case{"\xed\xa0\x80", "\\u00ed\\u00a0\\u0080"},
                         Case{"\xf4\x90\x80\x80", "\\u00f4\\u0090\\u0080\\u0080"}, Case{"\xf5", "\\u00f5"},
                         Case{"a\xe2\x82", "a\\u00e2\\u0082"}, Case{"\xe2\x82\xc3\xa9", "\\u00e2\\u0082\xc3\xa9"}})
        EXPECT_EQ(escapedText(c.text), c.escaped) << c.escaped;
}

}  // namespace
