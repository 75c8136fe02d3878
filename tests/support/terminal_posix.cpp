/*
 * Forks a child with its standard error on a pseudo-terminal and its standard output on a pipe,
 * and collects both through one poll loop. Reading them together keeps the child from blocking on
 * a full stream while the other is awaited. Once both have ended, the child is reaped and its
 * status decoded.
 */
#include "terminal_posix.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace testing_support {
namespace {

// Limits each wait for output, not the whole run: ten minutes of silence.
constexpr int hangTimeoutMs = 600'000;  // only a hung child ever reaches it

// Chained calls stop at the first failure, so errno still belongs to that call.
void check(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

// Reads what is there into text; false at the end (a terminal whose every
// writer has closed it reads as an error).
bool readSome(int fd, std::string& text) {
    char bytes[4096];
    const ssize_t count = read(fd, bytes, sizeof bytes);
    // An interrupted read is not the end; the caller polls again.
    if (count < 0 && errno == EINTR) return true;
    if (count <= 0) return false;
    text.append(bytes, std::size_t(count));
    return true;
}

}  // namespace

ChildResult runWithErrorOnTerminal(const std::string& program, const ChildRun& run) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    check(master >= 0 && grantpt(master) == 0 && unlockpt(master) == 0, "pseudo-terminal");
    termios settings{};
    check(tcgetattr(master, &settings) == 0, "tcgetattr");
    settings.c_oflag &= ~tcflag_t(OPOST);
    check(tcsetattr(master, TCSANOW, &settings) == 0, "tcsetattr");
    // Opened here, so that the terminal has a writer before the child runs.
    const int terminal = open(ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
    int out[2];
    check(terminal >= 0 && pipe2(out, O_CLOEXEC) == 0, "terminal and pipe");
    const pid_t pid = fork();
    check(pid >= 0, "fork");
    if (pid == 0) {
        const int none = open("/dev/null", O_RDONLY);
        dup2(none, STDIN_FILENO);
        dup2(out[1], STDOUT_FILENO);
        // dup2 clears close-on-exec on the copies, so they outlive execv while the originals
        // close.
        dup2(terminal, STDERR_FILENO);
        for (const std::string& entry : run.environment) putenv(const_cast<char*>(entry.c_str()));
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& a : run.arguments) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        // Skips the exit handlers and stdio buffers copied from the parent.
        _exit(127);
    }
    // The parent's writing ends must go, or the streams would never end.
    close(terminal);
    close(out[1]);
    ChildResult result;
    pollfd streams[2] = {{master, POLLIN, 0}, {out[0], POLLIN, 0}};
    std::string* texts[2] = {&result.err, &result.out};
    for (int open = 2; open > 0;) {
        const int ready = poll(streams, 2, hangTimeoutMs);
        if (ready == 0) {
            kill(pid, SIGKILL);
            break;
        }
        for (int n = 0; n < 2; ++n) {
            if (streams[n].fd < 0 || streams[n].revents == 0) continue;
            if (!readSome(streams[n].fd, *texts[n])) {
                // poll ignores a negative descriptor, so the other stream can go on alone.
                streams[n].fd = -1;
                --open;
            }
        }
    }
    close(master);
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    result.exited = WIFEXITED(status);
    // A child killed at the timeout gives exited false, exitStatus -1 and termSignal SIGKILL.
    result.exitStatus = result.exited ? WEXITSTATUS(status) : -1;
    result.termSignal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return result;
}

}  // namespace testing_support
