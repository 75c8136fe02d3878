/*
 * Sends the finished report to standard output or to the named files, and explains each failed
 * write in one line on standard error. The result comes back as a bool, so the caller can tell
 * that a report was lost. Files go through writeFile, which replaces them whole; standard output
 * goes either directly or past the parent process, as the route says.
 */
#include "mpi/outcome/report_delivery.h"

#include <cstring>

#include "mpi/setup/escaped_text.h"
#include "platform/platform.h"

namespace {

void sayUnwritten(const std::string& where, int errorNumber, const char* unknown) {
    char reason[256] = {};
    // The caller's own wording serves where there is no error number or the system has no text for
    // it. The copy leaves the last byte of the zeroed buffer alone, so the reason is always
    // terminated.
    if (errorNumber == 0 || !platform::systemErrorText(errorNumber, reason, sizeof reason))
        std::strncpy(reason, unknown, sizeof reason - 1);
    std::string line = "relaxbench-mpi: the report could not be written to " + where + ": " + reason;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    line += '\n';
    // A failure to write to standard error has nowhere left to be reported.
    int ignored = 0;
    platform::writeAll(platform::Stream::error, line.data(), line.size(), ignored);
}

std::string fileNamed(const std::string& path) {
    std::string named(1, '\'');
    named.append(escapedText(path)) += '\'';
    return named;
}

bool writeFile(const std::string& path, const std::string& text) {
    int errorNumber = 0;
    if (platform::replaceFileWhole(path.c_str(), text.data(), text.size(), errorNumber)) return true;
    sayUnwritten(fileNamed(path), errorNumber, "unknown error");
    return false;
}

}  // namespace

// Open MPI gives every rank the address of the launcher and that of its
// host's daemon: the same where the launcher is that daemon.
bool parentIsTheLauncher() {
    const char* launcher = platform::environmentValue("OMPI_MCA_orte_hnp_uri");
    const char* daemon = platform::environmentValue("OMPI_MCA_orte_local_daemon_uri");
    // Two addresses that are both set but empty would compare equal, so an empty one is refused
    // first.
    return launcher != nullptr && daemon != nullptr && *launcher != '\0' && std::strcmp(launcher, daemon) == 0;
}

bool writeToStandardOutput(const std::string& text, const OutputRoute& route) {
    int errorNumber = 0;
    // Past the parent, the second step runs only if the first succeeds, and either one failing
    // leads to the message below.
    if (!route.pastParent) {
        if (platform::writeAll(platform::Stream::output, text.data(), text.size(), errorNumber)) return true;
    } else if (platform::writePastParent(platform::Stream::output, errorNumber) &&
               platform::writeAllThroughParent(text.data(), text.size(), route.waitSeconds, errorNumber)) {
        return true;
    }
    // Whole seconds, cut off and not rounded: 2.5 is shown as 2.
    const std::string wait = std::to_string(int(route.waitSeconds));
    sayUnwritten("standard output", errorNumber,
                 route.pastParent ? ("the launcher did not pass it on to its file within " + wait + " s").c_str()
                                  : "unknown error");
    return false;
}

bool reportFilesCanBeMade(const RunOptions& options) {
    bool made = true;
    // Goes on after a failure, so that one start names both files if neither can be made.
    for (const std::string& path : {options.outputPath, options.jsonOutputPath}) {
        int errorNumber = 0;
        if (path.empty() || platform::canCreateFileBeside(path.c_str(), errorNumber)) continue;
        sayUnwritten(fileNamed(path), errorNumber, "unknown error");
        made = false;
    }
    return made;
}

bool reportToStandardOutput(const RunOptions& options) {
    return options.outputPath.empty() && options.jsonOutputPath.empty();
}

std::string standardOutputReport(const RunOptions& options, const RunResult& result) {
    return options.json ? jsonReport(result) : textReport(result);
}

bool deliverReport(const RunOptions& options, const RunResult& result, const OutputRoute& route) {
    // The json option matters only on this route; with files, the path options alone choose the
    // formats.
    if (reportToStandardOutput(options)) return writeToStandardOutput(standardOutputReport(options, result), route);
    // Both writes are done before the results are combined, so a failed text file does not keep
    // the JSON from being written. A file that was not asked for counts as written.
    const bool text = options.outputPath.empty() || writeFile(options.outputPath, textReport(result));
    const bool json = options.jsonOutputPath.empty() || writeFile(options.jsonOutputPath, jsonReport(result));
    return text && json;
}
