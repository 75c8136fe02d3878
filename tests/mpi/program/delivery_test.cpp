// Where relaxbench-mpi's report goes, through the launcher and alone: the
// whole report reaches what standard output is, or the run ends with the
// unwritten report's status and says why on standard error; and the files
// of --output and --json-output hold a whole report or are not there.
// Each case runs in a folder of its own, through the shell, with standard
// output as a user's redirection makes it; a full disk is a small memory
// file system in a mount namespace of the case's own (root only).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "mpi_runs.h"

namespace {

using testing_support::ChildResult;
using testing_support::ChildRun;

constexpr int unwrittenReportStatus = 4;

const std::vector<std::string> smallRun{"--grid", "33x17x29", "--sweeps", "2", "--repeat", "1", "--warmup", "0"};

// A folder of the case's own, removed at its end.
struct Folder {
    std::string path;
    Folder() {
        char name[] = "/tmp/relaxbench-delivery-XXXXXX";
        path = mkdtemp(name) != nullptr ? name : "";
    }
    ~Folder() { std::filesystem::remove_all(path); }
    std::set<std::string> entries() const {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(path)) names.insert(entry.path().filename());
        return names;
    }
    std::string read(const std::string& name) const { return testing_support::readFile(path + "/" + name); }
};

bool fullDisksCanBeMade() { return geteuid() == 0 && std::system("unshare -m true 2>/dev/null") == 0; }

// In the folder, the shell runs `command`, where "$@" is the program with
// the options, through the launcher with two ranks or alone; with fullDisk,
// full/ is a file system with no room left.
ChildResult runInFolder(const Folder& folder, const std::string& command, bool launched, bool fullDisk,
                        const std::vector<std::string>& options) {
    const std::string disk =
        fullDisk ? "mkdir full && mount -t tmpfs -o size=16k tmpfs full && { head -c 1M /dev/zero >full/fill; } "
                   "2>/dev/null; "
                 : "";
    ChildRun run;
    run.arguments = {"-c", "cd \"$0\" || exit 99; " + disk + command, folder.path, "/usr/bin/env", "-u",
                     "OMP_NUM_THREADS", "-u", "SLURM_CPUS_PER_TASK"};
    if (launched)
        run.arguments.insert(run.arguments.end(), {RELAXBENCH_MPIEXEC, "--oversubscribe", "--quiet", "-n", "2"});
    run.arguments.push_back(RELAXBENCH_MPI_PROGRAM);
    run.arguments.insert(run.arguments.end(), options.begin(), options.end());
    run.environment = mpiEnvironment;
    if (!fullDisk) return testing_support::runChild("/bin/bash", run);
    run.arguments.insert(run.arguments.begin(), {"-m", "/bin/bash"});
    return testing_support::runChild("/usr/bin/unshare", run);
}

std::string unwrittenLine(const std::string& where, const std::string& reason) {
    return reason.empty() ? "" : "relaxbench-mpi: the report could not be written to " + where + ": " + reason + "\n";
}

// A whole JSON report: one object of this run, ending with its line end.
void expectWholeJson(const std::string& json, const std::string& what) {
    EXPECT_EQ(json.rfind("{\"ranks\": ", 0), 0u) << what << ": " << json;
    EXPECT_TRUE(json.ends_with("}\n")) << what << ": " << json;
}

struct OutputCase {
    const char* name;
    const char* command;
    bool fullDisk;
    const char* reason;  // of the failed write; empty: the report is written
    const char* file;    // where the whole report is then, if anywhere to look
};

void PrintTo(const OutputCase& c, std::ostream* os) { *os << c.name; }

class StandardOutput : public testing::TestWithParam<OutputCase> {};

// The launcher passes rank 0's output on and drops what it cannot write:
// rank 0 writes past it where it is the launcher's own, as alone.
TEST_P(StandardOutput, HoldsTheWholeReportOrTheRunSaysSo) {
    const OutputCase& c = GetParam();
    if (c.fullDisk && !fullDisksCanBeMade()) GTEST_SKIP() << "a full disk is mounted by root only";
    for (const bool launched : {true, false}) {
        const Folder folder;
        std::vector<std::string> options = smallRun;
        options.push_back("--json");
        const ChildResult r = runInFolder(folder, c.command, launched, c.fullDisk, options);
        const char* how = launched ? "launched" : "alone";
        EXPECT_TRUE(r.exited) << how;
        EXPECT_EQ(r.exitStatus, *c.reason == '\0' ? 0 : unwrittenReportStatus) << how << ": " << r.err;
        EXPECT_EQ(withoutMachineWarnings(r.err), unwrittenLine("standard output", c.reason)) << how;
        if (*c.file != '\0') expectWholeJson(folder.read(c.file), how);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Redirections, StandardOutput,
    testing::Values(OutputCase{"RegularFile", "\"$@\" >out", false, "", "out"},
                    OutputCase{"AppendedFile", "echo before >out; \"$@\" >>out; sed -i 1d out", false, "", "out"},
                    OutputCase{"FileOnAFullDisk", "\"$@\" >full/out", true, "No space left on device", ""},
                    OutputCase{"ReadOnlyDescriptor", ": >out; \"$@\" 1<out", false, "Bad file descriptor", ""},
                    OutputCase{"DirectoryDescriptor", "\"$@\" 1<.", false, "Bad file descriptor", ""},
                    OutputCase{"NullDeviceOnPurpose", "\"$@\" >/dev/null", false, "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

struct FilesCase {
    const char* name;
    const char* command;
    std::vector<std::string> options;
    bool fullDisk;
    const char* where;   // the file not written; empty: both written
    const char* reason;
};

void PrintTo(const FilesCase& c, std::ostream* os) { *os << c.name; }

class ReportFiles : public testing::TestWithParam<FilesCase> {};

// Written beside and renamed: whole reports where asked and nothing on
// standard output; or no file at all, and a folder where none can be made
// is told before the sweeps (so without their cache warning).
TEST_P(ReportFiles, HoldTheWholeReportOrAreNotThere) {
    const FilesCase& c = GetParam();
    if (c.fullDisk && !fullDisksCanBeMade()) GTEST_SKIP() << "a full disk is mounted by root only";
    const Folder folder;
    std::vector<std::string> options = smallRun;
    options.insert(options.end(), c.options.begin(), c.options.end());
    const ChildResult r = runInFolder(folder, c.command, true, c.fullDisk, options);
    EXPECT_TRUE(r.exited);
    if (*c.where == '\0') {
        EXPECT_EQ(r.exitStatus, 0) << r.err;
        EXPECT_EQ(folder.entries(), (std::set<std::string>{"out", "run.json", "run.txt"}));
        EXPECT_EQ(folder.read("out"), "");
        expectWholeJson(folder.read("run.json"), "run.json");
        const std::string text = folder.read("run.txt");
        EXPECT_NE(text.find("\n ranks : 2 "), std::string::npos) << text;
        EXPECT_NE(text.find("\nresult: "), std::string::npos) << text;
        EXPECT_TRUE(text.ends_with("\n")) << text;
        return;
    }
    EXPECT_EQ(r.exitStatus, unwrittenReportStatus) << r.err;
    EXPECT_EQ(c.fullDisk ? withoutMachineWarnings(r.err) : r.err, unwrittenLine(c.where, c.reason));
    EXPECT_EQ(folder.entries(), (std::set<std::string>{c.fullDisk ? "full" : "out"}));
    if (c.fullDisk) EXPECT_EQ(std::filesystem::exists(folder.path + "/full/run.json"), false);
}

const std::vector<std::string> bothFiles{"--output", "run.txt", "--json-output", "run.json"};

INSTANTIATE_TEST_SUITE_P(
    Files, ReportFiles,
    testing::Values(FilesCase{"BothWritten", "\"$@\" >out", bothFiles, false, "", ""},
                    FilesCase{"OldOnesReplaced", "echo old | tee run.txt >run.json; \"$@\" >out", bothFiles, false,
                              "", ""},
                    FilesCase{"FolderMissing", "\"$@\" >out", {"--json-output", "missing/run.json"}, false,
                              "'missing/run.json'", "No such file or directory"},
                    FilesCase{"FolderIsADevice", "\"$@\" >out", {"--output", "/dev/full/run.txt"}, false,
                              "'/dev/full/run.txt'", "Not a directory"},
                    FilesCase{"FullDisk", "\"$@\"", {"--json-output", "full/run.json"}, true, "'full/run.json'",
                              "No space left on device"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
