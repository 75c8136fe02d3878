/*
 * Turns the command line into RunOptions and lays out the usage text, both driven by the option
 * table, so a new row there is parsed and shown without a change here. parseRunOptions goes
 * through the arguments once, left to right, lets each option's apply read its value, and stops at
 * the first error; a conflict that does not depend on order is checked after the loop. The usage
 * text is built from wrapped pieces, each told the column at which it starts.
 */
#include "mpi/setup/run_options.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "mpi/setup/build_facts.h"
#include "mpi/setup/problem_presets.h"
#include "mpi/setup/option_table.h"
#include "mpi/setup/option_values.h"

namespace {

constexpr std::size_t helpWidth = 79;
constexpr std::size_t helpColumn = 17;  // where an option's help starts

// The words after a line's first `used` columns, a new line starting
// `indent` spaces in wherever the next word would pass helpWidth.
std::string wrapped(const std::vector<std::string>& words, std::size_t used, std::size_t indent) {
    std::string lines;
    std::size_t column = used;
    for (const std::string& word : words) {
        // The 1 is the space before the word: at column 70 a word of 8 letters ends at 79 and
        // stays, one of 9 moves down. The first word is never moved, as the caller has already
        // placed it.
        if (!lines.empty() && column + 1 + word.size() > helpWidth) {
            lines += '\n';
            lines.append(indent, ' ');
            column = indent;
        } else if (!lines.empty()) {
            lines += ' ';
            ++column;
        }
        lines += word;
        column += word.size();
    }
    return lines + "\n";
}

std::string wrapped(std::string_view text, std::size_t used, std::size_t indent) {
    std::vector<std::string> words;
    while (!text.empty()) {
        const std::size_t end = std::min(text.find(' '), text.size());
        words.emplace_back(text.substr(0, end));
        // The last word has no space after it, and removing one character more than the text holds
        // would be undefined.
        text.remove_prefix(std::min(end + 1, text.size()));
    }
    return wrapped(words, used, indent);
}

// Each option in brackets, never broken across lines.
std::string usageLine() {
    std::vector<std::string> items;
    for (const OptionDescription& option : optionTable()) {
        std::string item = "[";
        if (!option.shortName.empty()) item.append(option.shortName) += '|';
        item += option.name;
        if (!option.placeholder.empty()) item.append(" ").append(option.placeholder);
        items.push_back(item + "]");
    }
    const std::string start = "usage: relaxbench-mpi ";
    // The items go in as whole words, so the space in "[--grid IxJxK]" is no place to break; later
    // lines align under the first bracket, at column 22.
    return start + wrapped(items, start.size(), start.size());
}

// The synopsis from column 2 and the help from helpColumn on: on the same
// line where the synopsis leaves a space before it, else on the next.
std::string optionLines(const OptionDescription& option) {
    std::string lines = "  " + optionSynopsis(option);
    // Less than, not equal, so that a space remains: "  --grid IxJxK" has 14 characters and is
    // padded to 17, while "  --decomposition 1d|2d" has 23 and sends its help to the next line.
    if (lines.size() < helpColumn) {
        lines.resize(helpColumn, ' ');
    } else {
        lines += '\n';
        lines.append(helpColumn, ' ');
    }
    return lines + wrapped(optionHelp(option), helpColumn, helpColumn);
}

std::string presetLines() {
    std::string text = "presets:\n";
    for (const ProblemPreset& p : problemPresets()) {
        std::string name = "  " + std::string(p.name);
        // Summaries line up at column 11, and a name too long for that still gets one space after
        // it.
        name.resize(std::max<std::size_t>(name.size() + 1, 11), ' ');
        text += name + presetSummary(p) + "\n";
    }
    return text + "  " + wrapped(presetsNote, 2, 2);
}

std::string exampleLines() {
    std::string text = "examples:\n";
    // The purpose is wrapped but the command is not, so that it can be copied as one line.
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

// An unset or empty variable means one thread and is no error. With levels set, the value may be a
// list by nesting level, as OMP_NUM_THREADS allows, and the first entry counts: "8,2" gives 8.
// Without it the same text is refused. After false, threads may hold the refused number.
bool threadsFromEnvironment(const char* value, bool levels, std::int32_t& threads) {
    threads = 1;
    if (value == nullptr || *value == '\0') return true;
    const std::string_view text = value;
    return parseCount(levels ? text.substr(0, text.find(',')) : text, threads) && threads <= mostThreadsPerRank;
}

bool parseRunOptions(int argc, const char* const* argv, RunOptions& options, std::string& error) {
    for (int a = 1; a < argc; ++a) {
        std::string_view name = argv[a];
        std::string_view value;
        bool inlineValue = false;
        // Cut at the first equals sign, so "--output=a=b" names the file "a=b". Short names are
        // not cut, which leaves "-h=1" unknown.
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
        // The flag, and not an empty value, tells that an equals sign was there, so "--json=" is
        // refused too.
        if (!takesValue && inlineValue) {
            error = "option " + quoted(name) + " takes no value";
            return false;
        }
        if (takesValue && !inlineValue) {
            if (a + 1 == argc) {
                error = "option " + quoted(name) + " needs a value";
                return false;
            }
            // The next argument is taken whatever it looks like: in "--sweeps --json" the value is
            // "--json", which applyCount then refuses.
            value = argv[++a];
        }
        // Must come before apply, which sets gridSource itself. Giving the same grid option twice
        // is refused as well, while a repeated --sweeps simply keeps the last value.
        if (option->choosesGrid && options.gridSource != GridSource::defaultProblem) {
            // "--preset dram" is cut to "--preset"; "--grid" has no space and stays whole.
            error = std::string(name) + " and " + options.gridSourceText.substr(0, options.gridSourceText.find(' ')) +
                    " both choose the grid";
            return false;
        }
        if (!option->apply(value, options, error)) return false;
    }
    // Checked after the loop because either side may come first. Without --json, both files may be
    // asked for together.
    if (options.json && !(options.outputPath.empty() && options.jsonOutputPath.empty())) {
        error = "--json puts the report on standard output, where --output and --json-output leave none: give "
                "--json-output FILE for the JSON report";
        return false;
    }
    return true;
}
