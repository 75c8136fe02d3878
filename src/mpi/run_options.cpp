#include "run_options.h"

#include <charconv>
#include <cstring>
#include <string_view>

#include "decomposition_choice.h"
#include "kernel_choice.h"

std::string runOptionsUsage() {
    const RunOptions defaults;
    return "usage: relaxbench-mpi [--grid IxJxK] [--sweeps N] [--threads N] [--decomposition 1d|2d]\n"
           "                      [--kernel NAME] [--json] [--help]\n"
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
    q.append(text);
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
                                name == "--decomposition";
        if (!takesValue && name != "--json" && name != "--help") {
            error = "unknown option " + quoted(argv[a]);
            return false;
        }
        if (!takesValue) {
            if (inlineValue) {
                error = "option " + quoted(name) + " takes no value";
                return false;
            }
            (name == "--json" ? options.json : options.help) = true;
            continue;
        }
        if (!inlineValue) {
            if (a + 1 == argc) {
                error = "option " + quoted(name) + " needs a value";
                return false;
            }
            value = argv[++a];
        }
        if (name == "--grid") {
            if (!parseGrid(value, options)) {
                error = "--grid wants IxJxK with three whole numbers, not " + quoted(value);
                return false;
            }
            if (options.imax < 3 || options.jmax < 3 || options.kmax < 3) {
                error = "--grid " + std::string(value) + ": every extent must be at least 3";
                return false;
            }
        } else if (name == "--sweeps") {
            if (!parseCount(value, options.sweeps)) {
                error = "--sweeps wants a whole number from 1 to 2147483647, not " + quoted(value);
                return false;
            }
        } else if (name == "--threads") {
            if (!parseCount(value, options.threads)) {
                error = "--threads wants a whole number from 1 to 2147483647, not " + quoted(value);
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
