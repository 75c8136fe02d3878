// Child processes for the tests on POSIX systems: fork and exec with pipes
// and files as the standard streams.
#include "child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace testing_support {
namespace {

constexpr int overallTimeoutMs = 600'000;  // only a hung child ever reaches it

// Throws with errno's text, so it has to follow the failed call before anything else changes
// errno.
void check(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

// The program's own variables come from the test alone.
void useEnvironment(const std::vector<std::string>& environment) {
    // Removing a variable moves the later entries down into its place, so the pointer advances
    // only past an entry that is kept.
    for (char** e = environ; *e != nullptr;) {
        if (std::strncmp(*e, "QRV", 3) == 0) {
            const std::string name(*e, std::strcspn(*e, "="));
            unsetenv(name.c_str());
        } else {
            ++e;
        }
    }
    // putenv keeps the pointer itself, not a copy, so the strings must outlive their use in the
    // child.
    for (const std::string& entry : environment) putenv(const_cast<char*>(entry.c_str()));
}

// A child killed by a signal has exitStatus -1 and its signal in termSignal; one that exited has
// termSignal 0.
void recordEnd(ChildResult& result, int status) {
    result.exited = WIFEXITED(status);
    result.exitStatus = result.exited ? WEXITSTATUS(status) : -1;
    result.termSignal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

// The pipe ends are close-on-exec, but the copies dup2 makes are not, so the program inherits them
// just as its standard streams.
[[noreturn]] void execChild(const std::string& program, const ChildRun& run, int in, int out, int err) {
    dup2(in, STDIN_FILENO);
    dup2(out, STDOUT_FILENO);
    dup2(run.errorToOutput ? out : err, STDERR_FILENO);
    useEnvironment(run.environment);
    // An ignored signal stays ignored across exec, and runChild ignores SIGPIPE in the parent, so
    // a later child would otherwise inherit that.
    signal(SIGPIPE, SIG_DFL);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : run.arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    // Reached only when execv fails; _exit keeps the copied parent's buffers and exit handlers
    // from running twice.
    _exit(127);
}

// Returns the end the child writes to; readEnd is set for the pipe kinds only and keeps the
// caller's -1 for files.
int openOutput(const ChildRun& run, int& readEnd) {
    int fds[2];
    switch (run.output) {
        case OutputTo::pipe:
        case OutputTo::closedPipe:
            check(pipe2(fds, O_CLOEXEC) == 0, "pipe");
            readEnd = fds[0];
            return fds[1];
        case OutputTo::file:
            return open(run.outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        case OutputTo::fileAsIs:
            return open(run.outputPath.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    }
    return -1;
}

}  // namespace

ChildResult runChild(const std::string& program, const ChildRun& run) {
    int in[2], err[2];
    int outRead = -1;
    check(pipe2(in, O_CLOEXEC) == 0 && pipe2(err, O_CLOEXEC) == 0, "pipe");
    const int outWrite = openOutput(run, outRead);
    check(outWrite >= 0, "output");
    // Closed before the fork, so that neither process holds a reading end and the child's first
    // write already meets a broken pipe.
    if (run.output == OutputTo::closedPipe) {
        close(outRead);
        outRead = -1;
    }

    const pid_t pid = fork();
    check(pid >= 0, "fork");
    if (pid == 0) execChild(program, run, in[0], outWrite, err[1]);
    // While the parent held a writing end, its reads would not see the end of the child's output.
    close(in[0]);
    close(outWrite);
    close(err[1]);

    // Small inputs fit the pipe, so writing them first cannot block.
    signal(SIGPIPE, SIG_IGN);
    if (!run.input.empty()) (void)!write(in[1], run.input.data(), run.input.size());
    int inWrite = in[1];
    if (!run.keepInputOpen) {
        close(inWrite);
        inWrite = -1;
    }

    ChildResult result;
    bool signalled = run.signal == 0;
    // Standard error always counts; standard output adds one only when it is read back: 2 for a
    // pipe, 1 for a file or closed pipe.
    int openStreams = (outRead >= 0) + 1;
    int waited = 0;
    while (openStreams > 0) {
        pollfd fds[2] = {{err[0], POLLIN, 0}, {outRead, POLLIN, 0}};
        const int ready = poll(fds, 2, 1000);
        // Only polls that pass a silent second add to the total, which is not reset by output: the
        // 600th ends the child.
        if (ready == 0 && (waited += 1000) >= overallTimeoutMs) {
            kill(pid, SIGKILL);
            break;
        }
        for (pollfd& p : fds) {
            // poll skips a negative descriptor, which is how a finished or absent stream drops
            // out.
            if (p.fd < 0 || (p.revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
            char buffer[4096];
            const ssize_t n = read(p.fd, buffer, sizeof buffer);
            if (n <= 0) {
                close(p.fd);
                (p.fd == err[0] ? err[0] : outRead) = -1;
                --openStreams;
                continue;
            }
            (p.fd == err[0] ? result.err : result.out).append(buffer, std::size_t(n));
        }
        // The search covers all text gathered so far, so a marker split between two reads is still
        // found.
        if (!signalled && (run.signalAfterError ? result.err : result.out).find(run.signalAfter) != std::string::npos) {
            kill(pid, run.signal);
            signalled = true;
        }
    }
    // Input that was kept open closes only after the output streams have ended, before the wait.
    if (inWrite >= 0) close(inWrite);
    int status = 0;
    waitpid(pid, &status, 0);
    recordEnd(result, status);
    return result;
}

ChildResult runForked(const std::function<int()>& body, const std::vector<std::string>& environment) {
    int err[2];
    check(pipe2(err, O_CLOEXEC) == 0, "pipe");
    const pid_t pid = fork();
    check(pid >= 0, "fork");
    if (pid == 0) {
        dup2(err[1], STDERR_FILENO);
        useEnvironment(environment);
        // Only the low eight bits of the result reach the parent: 77 arrives as 77, 256 as 0.
        _exit(body());
    }
    close(err[1]);
    ChildResult result;
    char buffer[4096];
    for (ssize_t n; (n = read(err[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        result.err.append(buffer, std::size_t(n));
    }
    close(err[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    recordEnd(result, status);
    return result;
}

}  // namespace testing_support
