/*
 * Turns the command line into RunOptions and prints the help and version texts, both parser and
 * help being driven by the same optionTable(), so that an option added there is parsed and listed
 * alike. The parser splits off a name and its value, checks whether the option takes one, and
 * leaves the value's meaning to the option's own apply. The help is built from pieces that each
 * end their own lines.
 */
#include "run_options.h"

#include <algorithm>
#include <string_view>

#include "build_facts.h"
#include "problem_presets.h"
#include "setup/option_table.h"
#include "setup/option_values.h"

namespace {

constexpr std::size_t helpWidth = 79;
constexpr std::size_t helpColumn = 17;  // where an option's help starts

// The words of text after a line's first `used` columns, a new line
// starting `indent` spaces in wherever the next word would pass helpWidth.
std::string wrapped(std::string_view text, std::size_t used, std::size_t indent) {
    std::string lines;
    std::size_t column = used;
    bool first = true;
    while (!text.empty()) {
        const std::size_t end = text.find(' ');
        const std::string_view word = text.substr(0, end);
        // The 1 is the space before the word: at column 75 a 3-letter word ends at 79 and stays, a
        // 4-letter one wraps. The first word is never wrapped, however long, as a break before it
        // would gain nothing.
        if (!first && column + 1 + word.size() > helpWidth) {
            lines += '\n';
            lines.append(indent, ' ');
            column = indent;
        } else if (!first) {
            lines += ' ';
            ++column;
        }
        lines += word;
        column += word.size();
        first = false;
        // npos + 1 is 0, which would remove nothing and loop for ever, so the last word takes the
        // rest of the text instead.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
    return lines + "\n";
}

std::string usageLine() {
    std::string items;
    for (const OptionDescription& option : optionTable()) {
        items += items.empty() ? "[" : " [";
        if (!option.shortName.empty()) items.append(option.shortName) += '|';
        items += option.name;
        if (!option.placeholder.empty()) items.append(" ").append(option.placeholder);
        items += ']';
    }
    const std::string start = "usage: relaxbench-mpi ";
    // The start is 22 characters long, so later lines line up under the first option.
    return start + wrapped(items, start.size(), start.size());
}

// One option's lines: its synopsis, then its help and default from helpColumn on.
std::string optionLines(const OptionDescription& option) {
    std::string synopsis = "  " + optionSynopsis(option);
    // A synopsis of 16 characters is padded to 17 and shares its line with the help; one of 17
    // gets a line break and then 17 spaces, so that the help starts in the same column below it.
    if (synopsis.size() >= helpColumn) synopsis += '\n';
    synopsis.resize(synopsis.size() >= helpColumn ? synopsis.size() + helpColumn : helpColumn, ' ');
    const std::string defaultText = option.defaultText.empty() ? "" : " (default: " + option.defaultText + ")";
    return synopsis + wrapped(option.help + defaultText, helpColumn, helpColumn);
}

std::string presetLines() {
    std::string text = "presets:\n";
    for (const ProblemPreset& p : problemPresets()) {
        std::string name = "  " + std::string(p.name);
        // Pads to 11 columns, but leaves at least one space after a name too long for that.
        name.resize(std::max<std::size_t>(name.size() + 1, 11), ' ');
        text += name + presetSummary(p) + "\n";
    }
    return text;
}

std::string exampleLines() {
    std::string text = "examples:\n";
    for (const UsageExample& example : usageExamples())
        text.append("  ").append(wrapped(example.purpose, 2, 2)).append("    ").append(example.command) += '\n';
    return text;
}

}  // namespace

std::string runOptionsUsage() {
    std::string text = usageLine() + wrapped(programSummary, 0, 0) + "\n";
    for (const OptionDescription& option : optionTable()) text += optionLines(option);
    return text + "\n" + presetLines() + "\n" + exampleLines();
}

std::string runOptionsVersion() {
    return "relaxbench-mpi " + std::string(buildVersion) + " (revision " + buildRevision + ")\n";
}

bool threadsFromEnvironment(const char* value, std::int32_t& threads) {
    // Set before the checks, so that an unset or empty variable succeeds with one thread.
    threads = 1;
    if (value == nullptr || *value == '\0') return true;
    const std::string_view text = value;
    // Without a comma find gives npos and substr keeps the whole text; "4,2" is cut to "4".
    return parseCount(text.substr(0, text.find(',')), threads);
}

// Options are applied as they are read, so after a false return those before the bad one are
// already in options.
bool parseRunOptions(int argc, const char* const* argv, RunOptions& options, std::string& error) {
    for (int a = 1; a < argc; ++a) {
        std::string_view name = argv[a];
        std::string_view value;
        bool inlineValue = false;
        // Only names with two dashes are split, and at the first '=': "--x=a=b" has the value
        // "a=b", while "-x=3" is looked up whole. inlineValue is kept apart from value because
        // "--x=" gives an empty value that must not make the next argument be taken.
        if (const std::size_t eq = name.find('='); name.starts_with("--") && eq != std::string_view::npos) {
            value = name.substr(eq + 1);
            name = name.substr(0, eq);
            inlineValue = true;
        }
        const OptionDescription* option = optionNamed(name);
        if (option == nullptr) {
            error = "unknown option " + quoted(argv[a]);
            return false;
        }
        const bool takesValue = !option->placeholder.empty();
        if (!takesValue && inlineValue) {
            error = "option " + quoted(name) + " takes no value";
            return false;
        }
        if (takesValue && !inlineValue) {
            if (a + 1 == argc) {
                error = "option " + quoted(name) + " needs a value";
                return false;
            }
            // The next argument is taken whatever it looks like, even with a leading dash, and the
            // increment keeps it from being read as an option.
            value = argv[++a];
        }
        // A second option that chooses the grid is refused rather than left to override the first;
        // the message names the earlier one by the first word of gridSourceText.
        if (option->choosesGrid && options.gridSource != GridSource::defaultProblem) {
            error = std::string(name) + " and " + options.gridSourceText.substr(0, options.gridSourceText.find(' ')) +
                    " both choose the grid";
            return false;
        }
        if (!option->apply(value, options, error)) return false;
    }
    return true;
}
