// Every option of relaxbench-mpi described once: the parser, --help, the
// manual page and the documentation's check all read this table.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "mpi/setup/problem_presets.h"
#include "mpi/setup/run_options.h"

struct OptionDescription {
    std::string_view name{};         // "--grid"
    std::string_view shortName{};    // "-h", or empty
    std::string_view placeholder{};  // "IxJxK"; empty: the option takes no value
    std::string defaultText{};       // as the user reads it; empty: none to tell
    std::string help{};              // one sentence, without the default
    bool choosesGrid = false;        // one of the options that give the grid
    // Reads the value (empty for an option without one) into options;
    // false with the one-line reason otherwise.
    bool (*apply)(std::string_view value, RunOptions& options, std::string& error) = nullptr;
};

std::span<const OptionDescription> optionTable();

// The description of --name or of its short name, or null.
const OptionDescription* optionNamed(std::string_view name);

// "--grid IxJxK", "-h, --help": the option as --help and the documentation show it.
std::string optionSynopsis(const OptionDescription& option);

// Its help and "(default: X)" where it has one, as --help and the manual
// page give it (the documentation's check reads the default from there).
std::string optionHelp(const OptionDescription& option);

// "32x16x16, 200 sweeps: 0.46 MB, within one core's L2 cache".
std::string presetSummary(const ProblemPreset& preset);

// What the program does, in a sentence.
inline constexpr std::string_view programSummary =
    "Runs the relaxation sweeps of relaxbench on one grid shared out among the MPI ranks and the threads of each, "
    "and reports the aggregate MFLOPS.";

struct UsageExample {
    std::string_view purpose;
    std::string_view command;
};

// The examples --help and the manual page end with.
std::span<const UsageExample> usageExamples();
