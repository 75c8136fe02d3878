/*
 * Ties each option's name and help to the function that reads its value. The parser finds a row
 * with optionNamed and calls its apply, which writes into RunOptions or returns false with a
 * message; the usage text and the manual page format the same rows in the same order. An apply may
 * have written fields before it returns false, so the options count only after a parse that
 * succeeds. The three ways to give the grid also record their source, from which the parser sees a
 * second one.
 */
#include "mpi/setup/option_table.h"

#include <cstdio>
#include <vector>

#include "mpi/setup/decomposition_choice.h"
#include "mpi/setup/kernel_choice.h"
#include "mpi/setup/option_values.h"

namespace {

// A count from 1 into the field, or the reason it is not one.
bool applyCount(std::string_view name, std::string_view value, std::int32_t& count, std::string& error) {
    if (parseCount(value, count)) return true;
    // The name is passed in because --sweeps, --repeat, --time-block and --block-rows share this
    // message.
    error = std::string(name) + " wants a whole number from 1 to 2147483647, not " + quoted(value);
    return false;
}

bool applyGrid(std::string_view value, RunOptions& options, std::string& error) {
    // The source is noted before the value is read, but a bad value ends the parse, so nothing
    // goes on with a source whose extents were refused.
    options.gridSource = GridSource::grid;
    options.gridSourceText = "--grid";
    if (!parseExtents(value, options.imax, options.jmax, options.kmax)) {
        error = "--grid wants IxJxK with three whole numbers, not " + quoted(value);
        return false;
    }
    // A count may be 1 or 2, so the least extent is a check of its own: 2x8x8 has the right form
    // and is refused here.
    if (options.imax < 3 || options.jmax < 3 || options.kmax < 3) {
        // The value needs no escaping in this message: having parsed, it holds nothing but digits
        // and the letter x.
        error = "--grid " + std::string(value) + ": every extent must be at least 3";
        return false;
    }
    return true;
}

bool applyPreset(std::string_view value, RunOptions& options, std::string& error) {
    // The preset is copied out by presetNamed, and options stay untouched until the name is known
    // to be good.
    ProblemPreset preset{};
    if (!presetNamed(value, preset)) {
        error = "--preset wants " + presetNames() + ", not " + quoted(value);
        return false;
    }
    options.imax = preset.imax;
    options.jmax = preset.jmax;
    options.kmax = preset.kmax;
    // A --sweeps on the command line wins in either order: given before --preset huge, its flag
    // keeps the preset's 20 out; given after, it overwrites them.
    if (!options.sweepsGiven) options.sweeps = preset.sweeps;
    options.gridSource = GridSource::preset;
    // The text must start with the option's name and a space, since parseRunOptions cuts it at the
    // first space to name the option in a conflict.
    options.gridSourceText = "--preset " + std::string(value);
    return true;
}

// Sets memoryBytes or memoryPercent according to the form of the value, and leaves imax, jmax and
// kmax alone: such a grid is worked out by sizeGridToMemory, which needs the ranks' hosts and
// budgets.
bool applyMemory(std::string_view value, RunOptions& options, std::string& error) {
    if (!parseMemory(value, options.memoryBytes, options.memoryPercent)) {
        error = "--memory wants bytes (with K, M, G or T) or a percentage above 0 and at most 100 such as 75%, not " +
                quoted(value);
        return false;
    }
    options.gridSource = GridSource::memory;
    options.gridSourceText = "--memory " + std::string(value);
    return true;
}

bool applySweeps(std::string_view value, RunOptions& options, std::string& error) {
    // Tells applyPreset to leave the sweeps as they are. It is set before the count is read, which
    // does no harm, as a bad count ends the parse.
    options.sweepsGiven = true;
    return applyCount("--sweeps", value, options.sweeps, error);
}

bool applyThreads(std::string_view value, RunOptions& options, std::string& error) {
    // The parse refuses 0 and numbers beyond 32 bits, the comparison those above the cap; both get
    // the one message, which names the cap.
    if (parseCount(value, options.threads) && options.threads <= mostThreadsPerRank) return true;
    error = "--threads wants a whole number from 1 to " + std::to_string(mostThreadsPerRank) + ", not " + quoted(value);
    return false;
}

bool applyDecomposition(std::string_view value, RunOptions& options, std::string& error) {
    if (value != "1d" && value != "2d") {
        error = "--decomposition wants 1d or 2d, not " + quoted(value);
        return false;
    }
    // The check above has left two names, so whatever is not 1d is 2d. A third decomposition needs
    // a case in both places, in the message and in the table's placeholder.
    options.decomposition = value == "1d" ? Decomposition::slabs : Decomposition::boxes;
    return true;
}

bool applyKernel(std::string_view value, RunOptions& options, std::string& error) {
    // Only the name is judged here, so a kernel that this CPU lacks still parses; whether the
    // ranks can run it is a separate question, about all their CPUs.
    if (!kernelNamed(value, options.kernel)) {
        error = "--kernel wants " + allKernelNames() + ", not " + quoted(value);
        return false;
    }
    // The kernel field alone cannot tell a choice from its initial value, so the flag records that
    // the user named one.
    options.kernelGiven = true;
    return true;
}

bool applyRepeat(std::string_view value, RunOptions& options, std::string& error) {
    return applyCount("--repeat", value, options.repeat, error);
}

bool applyWarmup(std::string_view value, RunOptions& options, std::string& error) {
    // Zero is a valid answer here, unlike for --repeat: it asks for no untimed repetitions.
    if (parseCountOrZero(value, options.warmup)) return true;
    error = "--warmup wants a whole number from 0 to 2147483647, not " + quoted(value);
    return false;
}

bool applyMinTime(std::string_view value, RunOptions& options, std::string& error) {
    // Zero passes and asks for no time beyond the repetitions given.
    if (parseSeconds(value, options.minTime)) return true;
    error = "--min-time wants seconds, 0 or more and less than a year, not " + quoted(value);
    return false;
}

bool applyTimeBlock(std::string_view value, RunOptions& options, std::string& error) {
    return applyCount("--time-block", value, options.timeBlock, error);
}

bool applyBlockRows(std::string_view value, RunOptions& options, std::string& error) {
    return applyCount("--block-rows", value, options.blockRows, error);
}

bool applyTimeout(std::string_view value, RunOptions& options, std::string& error) {
    // The parser of seconds lets 0 through for --min-time, so a wait of no time at all has to be
    // refused here.
    if (parseSeconds(value, options.timeout) && options.timeout > 0.0) return true;
    error = "--timeout wants seconds, more than 0 and less than a year, not " + quoted(value);
    return false;
}

// The options that take no value set their flag.
bool applyVerify(std::string_view, RunOptions& options, std::string&) {
    options.verify = true;
    return true;
}

// This flag is cleared where the others are set, because the option takes something away from the
// run.
bool applyNoBound(std::string_view, RunOptions& options, std::string&) {
    options.bound = false;
    return true;
}

// Whether --json agrees with --output and --json-output is checked after the last argument, in
// parseRunOptions, since they may come in any order.
bool applyJson(std::string_view, RunOptions& options, std::string&) {
    options.json = true;
    return true;
}

// A file name, for the report: any but the empty one.
bool applyPath(std::string_view name, std::string_view value, std::string& path, std::string& error) {
    // An empty name has to fail here, as an empty path elsewhere means that the option was not
    // given: the check of --json reads it so. It can arrive as "--output=" or as an empty
    // argument.
    path = value;
    if (!value.empty()) return true;
    error = std::string(name) + " wants a file name";
    return false;
}

bool applyOutput(std::string_view value, RunOptions& options, std::string& error) {
    return applyPath("--output", value, options.outputPath, error);
}

bool applyJsonOutput(std::string_view value, RunOptions& options, std::string& error) {
    return applyPath("--json-output", value, options.jsonOutputPath, error);
}

// Parsing goes on after --help, so a bad argument later on the line still makes the parse fail,
// with the flag already set.
bool applyHelp(std::string_view, RunOptions& options, std::string&) {
    options.help = true;
    return true;
}

bool applyVersion(std::string_view, RunOptions& options, std::string&) {
    options.version = true;
    return true;
}

// With %g a default reads as a person would write it, 60 or 0.5, where std::to_string would give
// 60.000000. Six significant digits and an exponent fit well within the 32 characters.
std::string secondsText(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", seconds);
    return text;
}

// Builds the rows in the order in which the usage and the manual page show them. A row without a
// placeholder is a flag and gets an empty value; one with choosesGrid excludes the others that
// have it. Every row needs its apply, as the parser calls it without a test for null.
std::vector<OptionDescription> describedOptions() {
    // The defaults shown are read from a fresh RunOptions, so a changed initial value there
    // reaches the help with no edit here.
    const RunOptions d;
    const std::string grid = std::to_string(d.imax) + "x" + std::to_string(d.jmax) + "x" + std::to_string(d.kmax);
    return {
        {.name = "--grid", .placeholder = "IxJxK", .defaultText = grid,
         .help = "the active extents, each at least 3", .choosesGrid = true, .apply = applyGrid},
        {.name = "--sweeps", .placeholder = "N", .defaultText = std::to_string(d.sweeps),
         .help = "sweeps to run, at least 1", .apply = applySweeps},
        {.name = "--threads", .placeholder = "N", .defaultText = "OMP_NUM_THREADS, else SLURM_CPUS_PER_TASK, else 1",
         .help = "OpenMP threads in every rank, from 1 to " + std::to_string(mostThreadsPerRank) +
                 " and no more than the OpenMP runtime gives",
         .apply = applyThreads},
        {.name = "--decomposition", .placeholder = "1d|2d", .defaultText = decompositionDefaultText,
         .help = "1d: slabs of whole rows along k; 2d: boxes of whole rows over j and k", .apply = applyDecomposition},
        {.name = "--kernel", .placeholder = "NAME", .defaultText = "the fastest that every rank runs",
         .help = allKernelNames() + ", where every rank's CPU runs it", .apply = applyKernel},
        {.name = "--repeat", .placeholder = "N", .defaultText = std::to_string(d.repeat),
         .help = "timed repetitions of the sweeps, at least 1", .apply = applyRepeat},
        {.name = "--warmup", .placeholder = "N", .defaultText = std::to_string(d.warmup),
         .help = "untimed repetitions before them, 0 or more", .apply = applyWarmup},
        {.name = "--min-time", .placeholder = "S", .defaultText = secondsText(d.minTime),
         .help = "more repetitions until the timed ones add up to S seconds", .apply = applyMinTime},
        {.name = "--time-block", .placeholder = "T", .defaultText = std::to_string(d.timeBlock) + ", the plain sweeps",
         .help = "temporal blocking: T sweeps at a time, plane by plane as a wavefront, between halo exchanges T "
                 "rows deep; the same bits as the plain sweeps, a different figure",
         .apply = applyTimeBlock},
        {.name = "--block-rows", .placeholder = "R", .defaultText = "what a thread has of the caches, at least 4",
         .help = "rows along j of a tile of the wavefront", .apply = applyBlockRows},
        {.name = "--verify",
         .help = "after the timed runs, rank 0 runs the sweeps over the whole grid alone with the scalar kernel "
                 "and compares the bits",
         .apply = applyVerify},
        {.name = "--no-bound",
         .help = "no streaming passes after the timed runs, so no bound beside their figure: for a run whose "
                 "answer alone matters, or a long one where even those few passes' seconds count",
         .apply = applyNoBound},
        {.name = "--timeout", .placeholder = "S",
         .defaultText = secondsText(defaultTimeoutSeconds) + ", or 100 times the slowest sweep so far if longer",
         .help = "a rank that waits S seconds for another gives up and ends the run", .apply = applyTimeout},
        {.name = "--preset", .placeholder = "NAME",
         .help = "a named grid and its sweeps (" + presetNames() + ", listed below)", .choosesGrid = true,
         .apply = applyPreset},
        {.name = "--memory", .placeholder = "SIZE|PERCENT%",
         .help = "the largest grid of the default problem's shape whose blocks fit SIZE bytes (K, M, G, T: binary "
                 "multiples) or PERCENT of the available memory on every host",
         .choosesGrid = true, .apply = applyMemory},
        {.name = "--json", .help = "one JSON object on standard output instead of the text report", .apply = applyJson},
        {.name = "--output", .placeholder = "FILE",
         .help = "the text report in FILE instead of on standard output, whole or not at all: written beside it, "
                 "flushed to the disk and renamed into place",
         .apply = applyOutput},
        {.name = "--json-output", .placeholder = "FILE",
         .help = "the JSON report in FILE, as --output writes the text one (both may be given)",
         .apply = applyJsonOutput},
        {.name = "--help", .shortName = "-h", .help = "the usage, the presets and a few examples, on standard output",
         .apply = applyHelp},
        {.name = "--version", .help = "the version and the revision built, on standard output", .apply = applyVersion},
    };
}

// Commands within 79 columns, so that --help never breaks one.
constexpr UsageExample examples[] = {
    {"Every core of this machine, a rank bound to each, on a grid of three quarters of its memory (far more than "
     "its caches):",
     "mpirun -np $(nproc) --bind-to core relaxbench-mpi --memory 75%"},
    {"The report of such a run as one JSON object, in a file written whole or not at all:",
     "mpirun -np $(nproc) relaxbench-mpi --memory 75% --json-output run.json"},
    {"Temporally blocked sweeps, four at a time, on a grid beyond most hosts' caches:",
     "mpirun -np $(nproc) relaxbench-mpi --preset dram --time-block 4"},
};

}  // namespace

std::span<const OptionDescription> optionTable() {
    // Built at the first call and not changed afterwards, so the span returned here and the
    // pointers from optionNamed stay valid until the program ends.
    static const std::vector<OptionDescription> table = describedOptions();
    return table;
}

const OptionDescription* optionNamed(std::string_view name) {
    // Most rows have an empty short name, and without the test for it an empty argument would
    // match the first of them, --grid, instead of being unknown.
    for (const OptionDescription& option : optionTable())
        if (name == option.name || (!option.shortName.empty() && name == option.shortName)) return &option;
    return nullptr;
}

// The placeholder follows a space, although the parser takes "--grid=8x8x8" as well as "--grid
// 8x8x8".
std::string optionSynopsis(const OptionDescription& option) {
    std::string text(option.shortName);
    if (!text.empty()) text += ", ";
    text += option.name;
    if (!option.placeholder.empty()) text.append(" ").append(option.placeholder);
    return text;
}

std::string optionHelp(const OptionDescription& option) {
    // The default is added here and kept out of the help text, so that a row without one, such as
    // --verify, shows its sentence alone and no empty brackets.
    return option.defaultText.empty() ? option.help : option.help + " (default: " + option.defaultText + ")";
}

// Both the usage and the manual page print this line after the preset's name, so the name is not
// part of it.
std::string presetSummary(const ProblemPreset& preset) {
    return std::to_string(preset.imax) + "x" + std::to_string(preset.jmax) + "x" + std::to_string(preset.kmax) + ", " +
           std::to_string(preset.sweeps) + " sweeps: " + preset.purpose;
}

// The array has static storage, so the span outlives the call.
std::span<const UsageExample> usageExamples() { return examples; }
