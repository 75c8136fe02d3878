#include "mpi/setup/run_options.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "mpi/setup/decomposition_choice.h"
#include "mpi/setup/escaped_text.h"
#include "mpi/setup/kernel_choice.h"
#include "mpi/setup/problem_presets.h"

namespace {

std::string presetList() {
    std::string text;
    for (const ProblemPreset& p : problemPresets()) {
        char line[160];
        std::snprintf(line, sizeof line, "                   %-8s %dx%dx%d, %d sweeps: %s\n", p.name, p.imax, p.jmax, p.kmax,
                      p.sweeps, p.purpose);
        text += line;
    }
    return text;
}

}  // namespace

std::string runOptionsUsage() {
    const RunOptions defaults;
    return "usage: relaxbench-mpi [--grid IxJxK] [--sweeps N] [--threads N] [--decomposition 1d|2d]\n"
           "                      [--kernel NAME] [--repeat N] [--warmup N] [--min-time S]\n"
           "                      [--time-block T] [--block-rows R] [--verify] [--timeout S]\n"
           "                      [--preset NAME] [--memory SIZE|PERCENT%] [--json] [--help]\n"
           "Runs the relaxation sweeps of relaxbench on one grid shared out among the MPI\n"
           "ranks and the threads of each, and reports the aggregate MFLOPS.\n"
           "  --grid IxJxK   active extents, each at least 3 (default " +
           std::to_string(defaults.imax) + "x" + std::to_string(defaults.jmax) + "x" + std::to_string(defaults.kmax) +
           ")\n"
           "  --sweeps N     sweeps to run, at least 1 (default " +
           std::to_string(defaults.sweeps) +
           ")\n"
           "  --threads N    OpenMP threads in every rank (default OMP_NUM_THREADS, else\n"
           "                 SLURM_CPUS_PER_TASK, else 1)\n"
           "  --decomposition 1d|2d\n"
           "                 1d: slabs of whole rows along k; 2d: boxes of whole rows over j and k\n"
           "                 (default " + std::string(decompositionDefaultText) + ")\n"
           "  --kernel NAME  " +
           allKernelNames() +
           ", where every rank's CPU runs it\n"
           "                 (default the fastest that every rank runs)\n"
           "  --repeat N     timed repetitions of the sweeps, at least 1 (default " +
           std::to_string(defaults.repeat) +
           ")\n"
           "  --warmup N     untimed repetitions before them, 0 or more (default " +
           std::to_string(defaults.warmup) +
           ")\n"
           "  --min-time S   more repetitions until the timed ones add up to S seconds\n"
           "  --time-block T temporal blocking: T sweeps at a time, plane by plane as a\n"
           "                 wavefront, between halo exchanges T rows deep; the same bits as\n"
           "                 the plain sweeps, a different figure (default 1: the plain sweeps)\n"
           "  --block-rows R rows along j of a wavefront's tile (default: what a thread has of\n"
           "                 the caches, at least 4)\n"
           "  --verify       after the timed runs, rank 0 runs the sweeps over the whole grid\n"
           "                 alone with the scalar kernel and compares the bits\n"
           "  --timeout S    a rank that waits S seconds for another gives up and ends the run\n"
           "                 (default 60, or 100 times the slowest sweep so far if longer)\n"
           "  --preset NAME  a named grid and its sweeps:\n" + presetList() +
           "  --memory SIZE|PERCENT%\n"
           "                 the largest grid of the default problem's shape whose blocks fit SIZE\n"
           "                 bytes (K, M, G, T: binary multiples) or PERCENT of the available memory\n"
           "                 on every host\n"
           "  --json         one JSON object on standard output instead of the text report\n"
           "  --help         this text\n";
}

namespace {

// Decimal digits only, within 1 .. 2^31 - 1.
bool parseCount(std::string_view text, std::int32_t& value) {
    if (text.empty() || text.front() < '0' || text.front() > '9') return false;
    const auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), value);
    return status == std::errc() && end == text.data() + text.size() && value >= 1;
}

// Decimal digits only, within 0 .. 2^31 - 1.
bool parseCountOrZero(std::string_view text, std::int32_t& value) {
    return text == "0" ? (value = 0, true) : parseCount(text, value);
}

// A decimal number of seconds, 0 or more, below a year: "2", "0.5", "1e-3".
bool parseSeconds(std::string_view text, double& value) {
    if (text.empty() || ((text.front() < '0' || text.front() > '9') && text.front() != '.')) return false;
    const auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), value);
    return status == std::errc() && end == text.data() + text.size() && value >= 0.0 && value < 3.2e7;
}

// "512M", "8G", "1048576", "75%": bytes with a binary multiple, or a
// percentage above 0 and at most 100.
bool parseMemory(std::string_view text, RunOptions& options) {
    if (text.ends_with('%')) {
        double percent = 0.0;
        const std::string_view number = text.substr(0, text.size() - 1);
        if (number.empty() || number.front() < '0' || number.front() > '9') return false;
        const auto [end, status] = std::from_chars(number.data(), number.data() + number.size(), percent);
        options.memoryPercent = percent;
        return status == std::errc() && end == number.data() + number.size() && percent > 0.0 && percent <= 100.0;
    }
    int shift = 0;
    if (!text.empty()) {
        const std::string_view units = "KMGT";
        if (const std::size_t unit = units.find(text.back()); unit != std::string_view::npos) {
            shift = 10 * int(unit + 1);
            text.remove_suffix(1);
        }
    }
    std::int64_t bytes = 0;
    if (text.empty() || text.front() < '0' || text.front() > '9') return false;
    const auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), bytes);
    if (status != std::errc() || end != text.data() + text.size() || bytes < 1 || bytes > (INT64_MAX >> shift))
        return false;
    options.memoryBytes = bytes << shift;
    return true;
}

bool parseGrid(std::string_view text, RunOptions& options) {
    std::int32_t* const extents[] = {&options.imax, &options.jmax, &options.kmax};
    for (int e = 0; e < 3; ++e) {
        const std::size_t cut = e < 2 ? text.find('x') : text.size();
        if (cut == std::string_view::npos || !parseCount(text.substr(0, cut), *extents[e])) return false;
        text.remove_prefix(e < 2 ? cut + 1 : cut);
    }
    return true;
}

std::string quoted(std::string_view text) {
    std::string q(1, '\'');
    q.append(escapedText(text));
    q += '\'';
    return q;
}

}  // namespace

bool threadsFromEnvironment(const char* value, std::int32_t& threads) {
    threads = 1;
    if (value == nullptr || *value == '\0') return true;
    const std::string_view text = value;
    return parseCount(text.substr(0, text.find(',')), threads);
}

bool parseRunOptions(int argc, const char* const* argv, RunOptions& options, std::string& error) {
    for (int a = 1; a < argc; ++a) {
        std::string_view name = argv[a];
        std::string_view value;
        bool inlineValue = false;
        if (const std::size_t eq = name.find('='); name.starts_with("--") && eq != std::string_view::npos) {
            value = name.substr(eq + 1);
            name = name.substr(0, eq);
            inlineValue = true;
        }
        const bool takesValue = name == "--grid" || name == "--sweeps" || name == "--kernel" || name == "--threads" ||
                                name == "--decomposition" || name == "--repeat" || name == "--warmup" ||
                                name == "--min-time" || name == "--timeout" || name == "--preset" ||
                                name == "--memory" || name == "--time-block" || name == "--block-rows";
        if (!takesValue && name != "--json" && name != "--help" && name != "--verify") {
            error = "unknown option " + quoted(argv[a]);
            return false;
        }
        if (!takesValue) {
            if (inlineValue) {
                error = "option " + quoted(name) + " takes no value";
                return false;
            }
            (name == "--json" ? options.json : name == "--verify" ? options.verify : options.help) = true;
            continue;
        }
        if (!inlineValue) {
            if (a + 1 == argc) {
                error = "option " + quoted(name) + " needs a value";
                return false;
            }
            value = argv[++a];
        }
        const bool givesGrid = name == "--grid" || name == "--preset" || name == "--memory";
        if (givesGrid && options.gridSource != GridSource::defaultProblem) {
            error = std::string(name) + " and " + options.gridSourceText.substr(0, options.gridSourceText.find(' ')) +
                    " both choose the grid";
            return false;
        }
        if (name == "--preset") {
            ProblemPreset preset{};
            if (!presetNamed(value, preset)) {
                error = "--preset wants " + presetNames() + ", not " + quoted(value);
                return false;
            }
            options.imax = preset.imax;
            options.jmax = preset.jmax;
            options.kmax = preset.kmax;
            if (!options.sweepsGiven) options.sweeps = preset.sweeps;
            options.gridSource = GridSource::preset;
            options.gridSourceText = "--preset " + std::string(value);
        } else if (name == "--memory") {
            if (!parseMemory(value, options)) {
                error = "--memory wants bytes (with K, M, G or T) or a percentage from 0 to 100 such as 75%, not " +
                        quoted(value);
                return false;
            }
            options.gridSource = GridSource::memory;
            options.gridSourceText = "--memory " + std::string(value);
        } else if (name == "--grid") {
            options.gridSource = GridSource::grid;
            options.gridSourceText = "--grid";
            if (!parseGrid(value, options)) {
                error = "--grid wants IxJxK with three whole numbers, not " + quoted(value);
                return false;
            }
            if (options.imax < 3 || options.jmax < 3 || options.kmax < 3) {
                error = "--grid " + std::string(value) + ": every extent must be at least 3";
                return false;
            }
        } else if (name == "--sweeps") {
            options.sweepsGiven = true;
            if (!parseCount(value, options.sweeps)) {
                error = "--sweeps wants a whole number from 1 to 2147483647, not " + quoted(value);
                return false;
            }
        } else if (name == "--threads") {
            if (!parseCount(value, options.threads)) {
                error = "--threads wants a whole number from 1 to 2147483647, not " + quoted(value);
                return false;
            }
        } else if (name == "--time-block" || name == "--block-rows") {
            std::int32_t& count = name == "--time-block" ? options.timeBlock : options.blockRows;
            if (!parseCount(value, count)) {
                error = std::string(name) + " wants a whole number from 1 to 2147483647, not " + quoted(value);
                return false;
            }
        } else if (name == "--repeat") {
            if (!parseCount(value, options.repeat)) {
                error = "--repeat wants a whole number from 1 to 2147483647, not " + quoted(value);
                return false;
            }
        } else if (name == "--warmup") {
            if (!parseCountOrZero(value, options.warmup)) {
                error = "--warmup wants a whole number from 0 to 2147483647, not " + quoted(value);
                return false;
            }
        } else if (name == "--min-time" || name == "--timeout") {
            double& seconds = name == "--min-time" ? options.minTime : options.timeout;
            if (!parseSeconds(value, seconds) || (name == "--timeout" && seconds == 0.0)) {
                error = std::string(name) + " wants seconds, " + (name == "--timeout" ? "more than 0" : "0 or more") +
                        " and less than a year, not " + quoted(value);
                return false;
            }
        } else if (name == "--decomposition") {
            if (value != "1d" && value != "2d") {
                error = "--decomposition wants 1d or 2d, not " + quoted(value);
                return false;
            }
            options.decomposition = value == "1d" ? Decomposition::slabs : Decomposition::boxes;
        } else {
            if (!kernelNamed(value, options.kernel)) {
                error = "--kernel wants " + allKernelNames() + ", not " + quoted(value);
                return false;
            }
            options.kernelGiven = true;
        }
    }
    return true;
}
