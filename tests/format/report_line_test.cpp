/*
 * Checks the exact bytes that report lines send to standard output. The fixture redirects standard
 * output to a temporary file, a test builds and emits lines, and captured() ends the redirection
 * and returns the file's contents. The cases cover separators, the leading blank and the break at
 * 80 characters.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "relaxbench/console/report_line.h"
#include "support/child_process.h"
#include "support/host.h"

namespace {

// Captures what report lines write to standard output.
class ReportLineTest : public ::testing::Test {
protected:
    void SetUp() override {
        path = testing_support::temporaryPath("report_line_test") + ".out";
        testing_support::redirectStandardOutput(path);
    }
    // Call it after the last emit: standard output is restored before the file is read, so later
    // lines would not be captured.
    std::string captured() {
        testing_support::restoreStandardOutput();
        return testing_support::readFile(path);
    }
    void TearDown() override { testing_support::restoreStandardOutput(); }
    std::string path;
};

void text(ReportLine& line, const std::string& t) { addText(line, t.data(), t.size()); }

std::vector<std::string> lines(const std::string& output) {
    std::vector<std::string> result;
    std::size_t start = 0;
    for (std::size_t end; (end = output.find("\r\n", start)) != std::string::npos; start = end + 2)
        result.push_back(output.substr(start, end - start));
    // After the last CR LF, start must be the end of the output; a tail without one would
    // otherwise be lost unnoticed.
    EXPECT_EQ(start, output.size()) << "output must end with CR LF";
    return result;
}

TEST_F(ReportLineTest, TheSevenReportLinesWithWorkedValues) {
    // Text that starts a line gets one blank before it, and so does text after a number; a number
    // after text gets none. Hence two blanks before mimax, one added and one its own, and five
    // before sec., four from the real field and one separator.
    ReportLine line = beginReportLine();
    text(line, " mimax=");
    addInteger(line, 129);
    text(line, " mjmax=");
    addInteger(line, 65);
    text(line, " mkmax=");
    addInteger(line, 65);
    emit(line);
    line = beginReportLine();
    text(line, "cpu : ");
    addReal(line, 12.345678f);
    text(line, "sec.");
    emit(line);
    line = beginReportLine();
    text(line, " Loop executed for ");
    addInteger(line, 200);
    text(line, " times");
    emit(line);
    line = beginReportLine();
    text(line, " Gosa :");
    addReal(line, 0.5f);
    emit(line);
    line = beginReportLine();
    text(line, " Score based on MMX Pentium 200MHz :");
    addReal(line, 0.0f);
    emit(line);
    EXPECT_EQ(captured(),
              "  mimax=         129  mjmax=          65  mkmax=          65\r\n"
              " cpu :    12.34568     sec.\r\n"
              "  Loop executed for          200  times\r\n"
              "  Gosa :  0.5000000    \r\n"
              "  Score based on MMX Pentium 200MHz :  0.0000000E+00\r\n");
}

std::string integerFields(int count) {
    std::string fields;
    // One digit behind eleven blanks is a whole integer field, so count must not exceed 9.
    for (int n = 1; n <= count; ++n) fields += std::string(11, ' ') + char('0' + n);
    return fields;
}

TEST_F(ReportLineTest, ItemsThatDoNotFitContinueOnANewLine) {
    // Six integers fill 72 columns and the separator makes 73, which leaves room for seven
    // letters. A seventh integer would need 84. The 200 letters split into 79, 79 and 42, since
    // each line spends one column on its leading blank.
    const struct {
        int integers;
        std::string text;
        std::vector<std::string> expected;
    } cases[] = {
        // The seventh integer alone, without a leading blank.
        {7, "", {integerFields(6), std::string(11, ' ') + "7"}},
        // Ten letters after six integers: the break follows the separator.
        {6, "abcdefghij", {integerFields(6) + " ", " abcdefghij"}},
        // Eight letters fit before the separator but not after: split at 80.
        {6, "abcdefgh", {integerFields(6) + " abcdefg", " h"}},
        {0, std::string(200, 'x'),
         {" " + std::string(79, 'x'), " " + std::string(79, 'x'), " " + std::string(42, 'x')}},
    };
    for (const auto& c : cases) {
        // Each case needs its own redirection, because captured() ended the one before.
        SetUp();
        ReportLine line = beginReportLine();
        for (int n = 1; n <= c.integers; ++n) addInteger(line, n);
        if (!c.text.empty()) text(line, c.text);
        emit(line);
        EXPECT_EQ(lines(captured()), c.expected) << c.integers << " integers, text " << c.text;
    }
}

TEST_F(ReportLineTest, TextAfterAFullLineStartsANewOneWithoutSeparator) {
    ReportLine line = beginReportLine();
    // One leading blank, 64 letters and a 15-character real make exactly 80.
    text(line, std::string(64, 'a'));
    addReal(line, 1.0f);
    text(line, "next");
    emit(line);
    // The outer parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(lines(captured()),
              (std::vector<std::string>{" " + std::string(64, 'a') + "   1.000000    ", " next"}));
}

TEST_F(ReportLineTest, AnEmptyLineIsOneBlank) {
    ReportLine line = beginReportLine();
    emit(line);
    line = beginReportLine();
    text(line, "");
    emit(line);
    EXPECT_EQ(captured(), " \r\n \r\n");
}

}  // namespace
