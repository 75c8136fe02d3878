// relaxbench-mpi's --help against the documentation's table of options
// (the Markdown file given as the argument): the same options, with the
// same values and defaults.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "mpi_runs.h"

namespace {

std::string documentPath;

// Synopsis ("--grid IxJxK", "-h, --help") to default ("" where none is told).
using OptionDefaults = std::map<std::string, std::string>;

std::string trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(' ');
    return first == std::string::npos ? "" : text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// --help lays an option out from column 2, its help from column 17: on the
// same line where the synopsis leaves a space before it, else on the next.
OptionDefaults helpOptions(const std::string& help) {
    constexpr std::size_t helpColumn = 17;
    std::vector<std::pair<std::string, std::string>> options;  // synopsis, help joined
    std::istringstream lines(help);
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("  -")) {
            const bool inlineHelp = line.size() > helpColumn && line[helpColumn - 1] == ' ';
            options.emplace_back(trimmed(inlineHelp ? line.substr(2, helpColumn - 2) : line.substr(2)),
                                 inlineHelp ? line.substr(helpColumn) : "");
        } else if (!options.empty() && line.starts_with(std::string(helpColumn, ' '))) {
            std::string& text = options.back().second;
            text += (text.empty() ? "" : " ") + trimmed(line);
        }
    }
    OptionDefaults defaults;
    for (const auto& [synopsis, text] : options) {
        const std::size_t start = text.rfind("(default: ");
        defaults[synopsis] = start == std::string::npos || !text.ends_with(')')
                                 ? ""
                                 : text.substr(start + 10, text.size() - start - 11);
    }
    return defaults;
}

// A Markdown cell as it reads: code spans unmarked, escaped bars as bars.
std::string cellText(std::string cell) {
    std::erase(cell, '`');
    for (std::size_t at; (at = cell.find("\\|")) != std::string::npos;) cell.erase(at, 1);
    return trimmed(cell);
}

std::vector<std::string> cells(const std::string& row) {
    std::vector<std::string> found;
    std::string cell;
    for (std::size_t n = 1; n < row.size(); ++n) {
        if (row[n] == '|' && row[n - 1] != '\\') {
            found.push_back(cellText(cell));
            cell.clear();
        } else {
            cell += row[n];
        }
    }
    return found;
}

// The rows of the one table whose first column is "Option", by its
// columns "Option" and "Default"; a table without those is left out.
OptionDefaults documentedOptions(const std::string& markdown, int& tables) {
    OptionDefaults defaults;
    tables = 0;
    std::istringstream lines(markdown);
    std::size_t defaultColumn = 0;
    bool inTable = false;
    for (std::string line; std::getline(lines, line);) {
        if (!line.starts_with('|')) {
            inTable = false;
            continue;
        }
        const std::vector<std::string> row = cells(line);
        if (!inTable && !row.empty() && row[0] == "Option") {
            const auto column = std::find(row.begin(), row.end(), "Default");
            inTable = column != row.end();
            tables += inTable;
            defaultColumn = std::size_t(column - row.begin());
        } else if (inTable && !line.starts_with("|---") && row.size() > defaultColumn) {
            defaults[row[0]] = row[defaultColumn];
        }
    }
    return defaults;
}

// One line for each option the two do not tell alike.
std::string differences(const OptionDefaults& help, const OptionDefaults& document) {
    std::string text;
    for (const auto& [synopsis, value] : help) {
        const auto found = document.find(synopsis);
        if (found == document.end())
            text += synopsis + ": in --help, not in the document\n";
        else if (found->second != value)
            text += synopsis + ": default '" + value + "' in --help, '" + found->second + "' in the document\n";
    }
    for (const auto& [synopsis, value] : document)
        if (!help.contains(synopsis)) text += synopsis + ": in the document, not in --help\n";
    return text;
}

TEST(OptionsDocument, ReadsTheTableAsItReads) {
    int tables = 0;
    const OptionDefaults found = documentedOptions("| Preset | Grid |\n|---|---|\n| `l2` | 32x16x16 |\n\n"
                                                   "| Option | Default | Meaning |\n|---|---|---|\n"
                                                   "| `--decomposition 1d\\|2d` | `2d` | how |\n"
                                                   "| `-h`, `--help` | | this |\n\nafter\n| `--json` | | not |\n",
                                                   tables);
    EXPECT_EQ(tables, 1);
    EXPECT_EQ(found, (OptionDefaults{{"--decomposition 1d|2d", "2d"}, {"-h, --help", ""}}));
    EXPECT_EQ(helpOptions("usage: x [--a N]\n\n"
                          "  --a N          one (default: 5)\n"
                          "  --time-block T two, on and on\n"
                          "                 (default: 1, the plain)\n"
                          "  --memory SIZE|PERCENT%\n"
                          "                 three\n"
                          "\npresets:\n  l2       32x16x16\n"),
              (OptionDefaults{{"--a N", "5"}, {"--time-block T", "1, the plain"}, {"--memory SIZE|PERCENT%", ""}}));
}

TEST(OptionsDocument, ListsTheOptionsAndDefaultsOfHelp) {
    const testing_support::ChildResult r = runRanks(1, {"--help"});
    ASSERT_EQ(r.exitStatus, 0) << r.err;
    const OptionDefaults help = helpOptions(r.out);
    ASSERT_GT(help.size(), 1u) << r.out;
    ASSERT_FALSE(documentPath.empty()) << "no document to check was given";
    const std::string markdown = testing_support::readFile(documentPath);
    ASSERT_FALSE(markdown.empty()) << documentPath;
    int tables = 0;
    const OptionDefaults document = documentedOptions(markdown, tables);
    ASSERT_EQ(tables, 1) << documentPath << " wants one table of options, with columns Option and Default";
    EXPECT_EQ(differences(help, document), "") << documentPath;
}

}  // namespace

// The documentation to check is the one argument after GoogleTest's own
// (listing the tests needs none).
int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (argc > 2) {
        std::fprintf(stderr, "usage: %s [gtest options] DOCUMENT.md\n", argv[0]);
        return 2;
    }
    if (argc == 2) documentPath = argv[1];
    return RUN_ALL_TESTS();
}
