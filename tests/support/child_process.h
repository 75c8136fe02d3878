// Runs a program as a child process with real pipes and files, the way its
// users meet it, and collects what it wrote and how it ended.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace testing_support {

enum class OutputTo {
    pipe,        // read back into ChildResult::out
    closedPipe,  // a pipe whose reading end is closed before the child runs
    file,        // outputPath, created or emptied
    fileAsIs,    // outputPath opened for writing without emptying it
};

struct ChildRun {
    std::vector<std::string> arguments;    // after the program's name
    std::string input;                     // written to standard input
    bool keepInputOpen = false;            // else input is closed after writing
    OutputTo output = OutputTo::pipe;
    std::string outputPath;
    bool errorToOutput = false;            // standard error goes where standard output goes, as on a console
    std::vector<std::string> environment;  // extra NAME=VALUE entries
    int signal = 0;                        // sent once standard output holds signalAfter;
                                           // on Windows, the console event it stands for
    std::string signalAfter;
    bool signalAfterError = false;         // look for signalAfter on standard error instead
};

struct ChildResult {
    std::string out;
    std::string err;
    bool exited = false;  // else killed by termSignal
    int exitStatus = -1;
    int termSignal = 0;
};

ChildResult runChild(const std::string& program, const ChildRun& run);

// Runs body in a forked copy of the calling process with standard error on
// a pipe (ChildResult::err) and only the given QRV variables; when body
// returns, its result is the exit status.
ChildResult runForked(const std::function<int()>& body, const std::vector<std::string>& environment = {});

std::string readFile(const std::string& path);

}  // namespace testing_support
