// The built program in the situations only POSIX systems make: streams that
// are closed, full, slow to read or a FIFO, signals that were ignored or
// collide, real faults of an ignored signal, and a terminal that hangs up.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "support/child_process.h"
#include "support/host.h"
#include "support/program_output.h"

namespace {

using testing_support::afterLineTwo;
using testing_support::countOf;
using testing_support::expectedReport;
using testing_support::isReportUpToItsEnd;
using testing_support::isSevere;
using testing_support::prompt;

const std::string program = RELAXBENCH_PROGRAM;
const std::string interrupted = "zelrun: error (200): program aborting due to control-C event\r\n";
const std::string windowClosed = "zelrun: error (200): program aborting due to window-CLOSE event\r\n";

constexpr int waitLimitMs = 600'000;  // only a hung program ever reaches it (a sanitizer build's run is slow)

struct Pipe {
    int read = -1;
    int write = -1;
};

Pipe makePipe() {
    int fds[2];
    EXPECT_EQ(pipe2(fds, O_CLOEXEC), 0);
    return {fds[0], fds[1]};
}

void closeFd(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}

// The child's standard input, output and error; -1 leaves one closed.
struct Streams {
    int in = -1;
    int out = -1;
    int err = -1;
};

struct Launch {
    Streams streams;
    std::vector<std::string> environment;  // the only QRV variables it sees
    std::vector<int> ignoredSignals;       // as nohup or a shell's background job leaves them
};

// Forks and runs the program; in the child every descriptor is put in
// place before the exec, the handled signals are unblocked and at their
// defaults except the ignored ones.
[[noreturn]] void execProgram(const Launch& launch) {
    const int wanted[3] = {launch.streams.in, launch.streams.out, launch.streams.err};
    int moved[3];
    for (int i = 0; i < 3; ++i) moved[i] = wanted[i] >= 0 ? fcntl(wanted[i], F_DUPFD_CLOEXEC, 10) : -1;
    for (int i = 0; i < 3; ++i) {
        if (moved[i] >= 0)
            dup2(moved[i], i);
        else
            close(i);
    }
    for (char** e = environ; *e != nullptr;) {
        if (std::strncmp(*e, "QRV", 3) == 0)
            unsetenv(std::string(*e, std::strcspn(*e, "=")).c_str());
        else
            ++e;
    }
    for (const std::string& entry : launch.environment) putenv(const_cast<char*>(entry.c_str()));
    for (const int s : {SIGINT, SIGQUIT, SIGHUP, SIGPIPE, SIGSEGV}) signal(s, SIG_DFL);
    for (const int s : launch.ignoredSignals) signal(s, SIG_IGN);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    _exit(127);
}

pid_t start(const Launch& launch) {
    signal(SIGPIPE, SIG_IGN);  // a program that ended early leaves its input without a reader
    const pid_t pid = fork();
    if (pid == 0) execProgram(launch);
    return pid;
}

struct End {
    bool exited = false;
    int status = -1;  // the exit status, or the signal that ended it
};

End endOf(int waitStatus) {
    if (WIFEXITED(waitStatus)) return {true, WEXITSTATUS(waitStatus)};
    return {false, WIFSIGNALED(waitStatus) ? WTERMSIG(waitStatus) : -1};
}

End waitFor(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return endOf(status);
}

// What the descriptor delivers until text appears in it (or, for an empty
// text, until its end); a program that hangs is killed.
std::string readUntil(int fd, const std::string& text, pid_t pid) {
    std::string got;
    int waited = 0;
    while (text.empty() || got.find(text) == std::string::npos) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 100) == 0) {
            if ((waited += 100) < waitLimitMs) continue;
            kill(pid, SIGKILL);
            ADD_FAILURE() << "the program hung; it had written: " << got;
            break;
        }
        char buffer[4096];
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got.append(buffer, std::size_t(n));
    }
    return got;
}

std::string readAll(int fd, pid_t pid) { return readUntil(fd, "", pid); }

// A run sent a signal once report line 2 is out, with pipes for its
// standard streams (input kept open) or some of them closed.
struct Interrupted {
    std::string out;
    std::string err;
    End end;
};

struct Closed {
    bool input = false;
    bool error = false;
};

Interrupted interruptAfterLineTwo(const std::vector<std::string>& environment, int signal, Closed closed = {}) {
    Pipe in = makePipe(), out = makePipe(), err = makePipe();
    const pid_t pid = start({.streams = {closed.input ? -1 : in.read, out.write, closed.error ? -1 : err.write},
                             .environment = environment});
    closeFd(in.read);
    closeFd(out.write);
    closeFd(err.write);
    Interrupted r;
    r.out = readUntil(out.read, afterLineTwo, pid);
    kill(pid, signal);
    r.out += readAll(out.read, pid);
    r.err = readAll(err.read, pid);
    r.end = waitFor(pid);
    closeFd(in.write);
    closeFd(out.read);
    closeFd(err.read);
    return r;
}

// Fills the pipe, so that the child's next write to it waits for the reader.
std::size_t fillPipe(int fd) {
    const int flags = fcntl(fd, F_GETFL);
    fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    const std::string chunk(4096, '.');
    std::size_t filled = 0;
    for (ssize_t n; (n = write(fd, chunk.data(), chunk.size())) > 0;) filled += std::size_t(n);
    fcntl(fd, F_SETFL, flags);
    return filled;
}

std::string scratchPath(const std::string& name) { return testing_support::temporaryPath("program_posix_" + name); }

// Whether the process waits in the kernel function whose name holds the
// text; false where the system does not tell.
bool waitsIn(pid_t pid, const std::string& function) {
    std::ifstream wchan("/proc/" + std::to_string(pid) + "/wchan");
    std::string where;
    wchan >> where;
    return where.find(function) != std::string::npos;
}

// Waits until the process waits there; false where the system does not
// tell, or the process never gets there.
bool awaitWaitIn(pid_t pid, const std::string& function) {
    for (int waited = 0; waited < waitLimitMs; waited += 10) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (waitsIn(pid, function)) return true;
    }
    return false;
}

// A sanitizer runtime takes some fault signals over before the program
// starts, whatever the parent left them as, and insists on being loaded
// first; told otherwise, it leaves both to the program and its test.
std::string sanitizerLeavingSignalsAlone() {
    const char* given = std::getenv("ASAN_OPTIONS");
    return "ASAN_OPTIONS=" + std::string(given != nullptr ? given + std::string(":") : "") +
           "handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:handle_sigtrap=0:verify_asan_link_order=0";
}

// A diagnostic file that is a FIFO nobody reads is skipped at once: the
// diagnostic still reaches standard error, and the run still ends.
TEST(DiagnosticFile, AFifoWithoutReaderIsSkipped) {
    const std::string fifo = scratchPath("fifo");
    std::remove(fifo.c_str());
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string variable : {"QRV_DIAGNOSTIC_LOG_FILE", "QRVT0"}) {
        SCOPED_TRACE(variable);
        const Interrupted r = interruptAfterLineTwo({variable + "=" + fifo}, SIGINT);
        EXPECT_EQ(r.err, interrupted);
        EXPECT_TRUE(r.end.exited);
        EXPECT_EQ(r.end.status, 0);
    }
    std::remove(fifo.c_str());
}

// A FIFO whose reader has stopped reading takes what fits and is then given
// up on: the run still ends, with its line on standard error.
TEST(DiagnosticFile, AFullFifoIsGivenUpOn) {
    const std::string fifo = scratchPath("full_fifo");
    std::remove(fifo.c_str());
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    const int writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    ASSERT_GE(writer, 0);
    fillPipe(writer);
    for (const std::string variable : {"QRV_DIAGNOSTIC_LOG_FILE", "QRVT0"}) {
        SCOPED_TRACE(variable);
        const Interrupted r = interruptAfterLineTwo({variable + "=" + fifo}, SIGINT);
        if (variable == "QRV_DIAGNOSTIC_LOG_FILE") EXPECT_EQ(r.err, interrupted);
        EXPECT_TRUE(r.end.exited);
        EXPECT_EQ(r.end.status, 0);
    }
    close(writer);
    close(reader);
    std::remove(fifo.c_str());
}

// With standard error (and input) closed, the file QRVT0 names becomes
// standard error itself, and keeps the diagnostic.
TEST(DiagnosticFile, QRVT0GetsTheDiagnosticWithStandardStreamsClosed) {
    const std::string file = scratchPath("t0");
    for (const bool inputClosed : {false, true}) {
        SCOPED_TRACE(inputClosed ? "input and error closed" : "error closed");
        std::remove(file.c_str());
        const Interrupted r = interruptAfterLineTwo({"QRVT0=" + file}, SIGINT, {.input = inputClosed, .error = true});
        EXPECT_EQ(testing_support::readFile(file), interrupted);
        EXPECT_EQ(r.end.status, 0);
    }
    std::remove(file.c_str());
}

// Under nohup, or as a shell's background job, the signals stay ignored:
// the run goes on to its normal end. So does a fault signal that the
// parent ignored, when another process sends it. One run has all of a set
// ignored and gets each of them during the sweeps and again at the prompt.
struct IgnoredSet {
    std::string name;
    std::vector<int> signals;
};

void PrintTo(const IgnoredSet& c, std::ostream* os) { *os << c.name; }

class IgnoredSignal : public ::testing::TestWithParam<IgnoredSet> {};

TEST_P(IgnoredSignal, StaysIgnored) {
    const std::vector<int>& signals = GetParam().signals;
    Pipe in = makePipe(), out = makePipe(), err = makePipe();
    const pid_t pid = start({.streams = {in.read, out.write, err.write},
                             .environment = {sanitizerLeavingSignalsAlone()},
                             .ignoredSignals = signals});
    closeFd(in.read);
    closeFd(out.write);
    closeFd(err.write);
    std::string got = readUntil(out.read, afterLineTwo, pid);
    for (const int signal : signals) kill(pid, signal);
    got += readUntil(out.read, prompt, pid);
    for (const int signal : signals) kill(pid, signal);
    (void)!write(in.write, "\n", 1);
    got += readAll(out.read, pid);
    EXPECT_EQ(readAll(err.read, pid), "");
    EXPECT_TRUE(std::regex_match(got, std::regex(expectedReport + prompt))) << got;
    const End end = waitFor(pid);
    EXPECT_TRUE(end.exited);
    EXPECT_EQ(end.status, 0);
    closeFd(in.write);
    closeFd(out.read);
    closeFd(err.read);
}

// Polls until the condition holds; false if it still does not after the
// limit, which only a hung program reaches.
template <class Condition>
bool eventually(Condition condition) {
    for (int waited = 0; waited < waitLimitMs; ++waited) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return condition();
}

// The bytes that the pipe holds for its reader.
int unread(int fd) {
    int bytes = 0;
    return ioctl(fd, FIONREAD, &bytes) == 0 ? bytes : -1;
}

// The emulator that runs the arm64 tests keeps SIGSEGV and SIGBUS for
// itself, so its children never start with them ignored; and it crashes
// itself when fault signals from outside follow each other closely, so
// there each has a run of its own.
INSTANTIATE_TEST_SUITE_P(Signals, IgnoredSignal,
                         ::testing::Values(IgnoredSet{"ConsoleSignals", {SIGINT, SIGQUIT, SIGHUP}},
#if defined(RELAXBENCH_PROGRAM_UNDER_QEMU)
                                           IgnoredSet{"IllegalInstructionSignal", {SIGILL}},
                                           IgnoredSet{"ArithmeticSignal", {SIGFPE}},
                                           IgnoredSet{"TrapSignal", {SIGTRAP}}),
#else
                                           IgnoredSet{"FaultSignals", {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP}}),
#endif
                         [](const auto& info) { return info.param.name; });

// A real fault is reported although its signal was ignored at start: the
// kernel would deliver it anyway, and end the process without a word.
struct RealFault {
    std::string name;
    std::string kind;  // what the preloaded read commits
    int signal;
    std::string line;
    int status;
};

void PrintTo(const RealFault& c, std::ostream* os) { *os << c.name; }

class IgnoredFaultSignal : public ::testing::TestWithParam<RealFault> {};

TEST_P(IgnoredFaultSignal, StillReportsARealFault) {
    const RealFault& c = GetParam();
#if defined(RELAXBENCH_PROGRAM_UNDER_QEMU)
    const std::string preload = "QEMU_SET_ENV=LD_PRELOAD=" FAULTING_READ_LIBRARY;  // for the program, not qemu
#else
    const std::string preload = "LD_PRELOAD=" FAULTING_READ_LIBRARY;
#endif
    Pipe in = makePipe(), out = makePipe(), err = makePipe();
    const pid_t pid = start({.streams = {in.read, out.write, err.write},
                             .environment = {preload, "RELAXBENCH_TEST_FAULT=" + c.kind, sanitizerLeavingSignalsAlone()},
                             .ignoredSignals = {c.signal}});
    closeFd(in.read);
    closeFd(out.write);
    closeFd(err.write);
    (void)!write(in.write, "\n", 1);  // ends a run that did not fault
    const std::string out_ = readAll(out.read, pid);
    const std::string err_ = readAll(err.read, pid);
    const End end = waitFor(pid);
    EXPECT_TRUE(std::regex_match(out_, std::regex(expectedReport + prompt))) << out_;
    EXPECT_TRUE(isSevere(err_, c.line)) << err_;
    EXPECT_TRUE(end.exited) << "ended by signal " << end.status;
    EXPECT_EQ(end.status, c.status);
    closeFd(in.write);
    closeFd(out.read);
    closeFd(err.read);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, IgnoredFaultSignal,
    ::testing::Values(
        RealFault{"AccessViolation", "access", SIGSEGV, "zelrun: severe (157): Program Exception - access violation\r\n",
                  157},
        RealFault{"IllegalInstruction", "illegal", SIGILL,
                  "zelrun: severe (168): Program Exception - illegal instruction\r\n", 168},
        RealFault{"Breakpoint", "breakpoint", SIGTRAP, "zelrun: severe (159): Program Exception - breakpoint\r\n", 159}
#if defined(__x86_64__) || defined(__i386__)
        ,
        RealFault{"IntegerDivideByZero", "divide", SIGFPE,
                  "zelrun: severe (164): Program Exception - integer divide by zero\r\n", 164}
#endif
        ),
    [](const auto& info) { return info.param.name; });

// A line that reaches the pause in pieces, each read before the next is
// written, is still one reply.
TEST(ClosingPause, ALineInPiecesIsOneReply) {
    Pipe in = makePipe(), out = makePipe(), err = makePipe();
    const pid_t pid = start({.streams = {in.read, out.write, err.write}});
    closeFd(in.read);
    closeFd(out.write);
    closeFd(err.write);
    std::string got = readUntil(out.read, prompt, pid);
    for (const char* piece : {"echo one", "-two", "\n"}) {
        (void)!write(in.write, piece, std::strlen(piece));
        if (!eventually([&] { return unread(in.write) == 0; })) ADD_FAILURE() << "the program stopped reading";
    }
    got += readUntil(out.read, "one-two\n" + prompt, pid);
    (void)!write(in.write, "\n", 1);
    closeFd(in.write);
    got += readAll(out.read, pid);
    EXPECT_EQ(countOf(got, prompt), 2) << got;
    EXPECT_EQ(countOf(got, "one-two\n"), 1) << got;
    EXPECT_EQ(readAll(err.read, pid), "");
    EXPECT_EQ(waitFor(pid).status, 0);
    closeFd(out.read);
    closeFd(err.read);
}

// Two ends that collide: the first is carried out whole, its lines and its
// status, and the second never shows. The first one's diagnostic is held up
// on a full error pipe while the second signal arrives.
struct Collision {
    std::string name;
    bool outputOnFullDevice;  // the first end is the failed write of line 1
    int first;                // else this signal, once line 2 is out
    int second;
    std::string line;  // the first end's diagnostic line
    bool traceback;
    int status;
};

void PrintTo(const Collision& c, std::ostream* os) { *os << c.name; }

class Collisions : public ::testing::TestWithParam<Collision> {};

struct CollisionOutcome {
    bool secondSent = false;
    std::string diagnostics;  // what standard error got after the filler
    End end;
};

// Whether the signal waits for the process to take it, which it would:
// false once a handler has it or while the process holds it back, and
// where the system does not tell.
bool signalOnItsWay(pid_t pid, int signal) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::uint64_t pending = 0, blocked = 0;
    for (std::string line; std::getline(status, line);) {
        const std::string field = line.substr(0, line.find(':') + 1);
        if (field != "SigPnd:" && field != "ShdPnd:" && field != "SigBlk:") continue;
        const std::uint64_t mask = std::stoull(line.substr(field.size()), nullptr, 16);
        (field == "SigBlk:" ? blocked : pending) |= mask;
    }
    const std::uint64_t bit = std::uint64_t(1) << (signal - 1);
    return (pending & bit) != 0 && (blocked & bit) == 0;
}

// Runs the collision; the second signal goes once holdUntilSecond, given the
// process, returns true, and not at all when it returns false.
CollisionOutcome collide(const Collision& c, const std::function<bool(pid_t)>& holdUntilSecond) {
    Pipe in = makePipe(), out = makePipe(), err = makePipe();
    const std::size_t filler = fillPipe(err.write);
    const int output = c.outputOnFullDevice ? open("/dev/full", O_WRONLY | O_CLOEXEC) : out.write;
    const pid_t pid = start({.streams = {in.read, output, err.write}});
    closeFd(in.read);
    closeFd(out.write);
    closeFd(err.write);
    if (c.outputOnFullDevice) close(output);
    if (c.first != 0) {
        readUntil(out.read, afterLineTwo, pid);
        kill(pid, c.first);
    }
    CollisionOutcome outcome;
    outcome.secondSent = holdUntilSecond(pid);
    if (outcome.secondSent) {
        kill(pid, c.second);
        EXPECT_TRUE(eventually([&] { return !signalOnItsWay(pid, c.second); })) << "the second signal was never taken";
    } else {
        kill(pid, SIGKILL);
    }
    const std::string err_ = readAll(err.read, pid);
    outcome.end = waitFor(pid);
    EXPECT_GE(err_.size(), filler);
    if (err_.size() >= filler) outcome.diagnostics = err_.substr(filler);
    closeFd(in.write);
    closeFd(out.read);
    closeFd(err.read);
    return outcome;
}

void expectTheFirstEndOnly(const Collision& c, const CollisionOutcome& outcome) {
    const std::string reason = c.outputOnFullDevice ? "zelrun: " + std::string(strerror(ENOSPC)) + "\r\n" : "";
    if (c.traceback)
        EXPECT_TRUE(isSevere(outcome.diagnostics, reason + c.line)) << outcome.diagnostics;
    else
        EXPECT_EQ(outcome.diagnostics, c.line);
    EXPECT_TRUE(outcome.end.exited) << "ended by signal " << outcome.end.status;
    EXPECT_EQ(outcome.end.status, c.status);
}

bool haveFullDevice() { return access("/dev/full", W_OK) == 0; }

TEST_P(Collisions, TheFirstEndWinsWhole) {
    const Collision& c = GetParam();
    if (c.outputOnFullDevice && !haveFullDevice()) GTEST_SKIP() << "this system has no /dev/full";
    const CollisionOutcome outcome = collide(c, [](pid_t pid) { return awaitWaitIn(pid, "pipe_write"); });
    if (!outcome.secondSent) GTEST_SKIP() << "this system does not tell where a process waits";
    expectTheFirstEndOnly(c, outcome);
}

INSTANTIATE_TEST_SUITE_P(
    Ends, Collisions,
    ::testing::Values(
        Collision{"InterruptDuringAFailedWrite", true, 0, SIGINT,
                  "zelrun: severe (38): error during write, unit -1, file CONOUT$\r\n", true, 38},
        Collision{"BreakDuringAnInterrupt", false, SIGINT, SIGQUIT, interrupted, false, 0},
        Collision{"FaultDuringAnInterrupt", false, SIGINT, SIGSEGV, interrupted, false, 0},
        Collision{"InterruptDuringAFault", false, SIGSEGV, SIGINT,
                  "zelrun: severe (157): Program Exception - access violation\r\n", true, 157},
        // Signals that the program leaves to their default action end the process too.
        Collision{"TerminateDuringAnInterrupt", false, SIGINT, SIGTERM, interrupted, false, 0},
        Collision{"TerminateDuringAFault", false, SIGSEGV, SIGTERM,
                  "zelrun: severe (157): Program Exception - access violation\r\n", true, 157},
        Collision{"UserSignalDuringAFailedWrite", true, 0, SIGUSR1,
                  "zelrun: severe (38): error during write, unit -1, file CONOUT$\r\n", true, 38}),
    [](const auto& info) { return info.param.name; });

// A second signal sent shortly after the first, as a script or an impatient
// person does, never shows either, wherever in the first end it lands.
TEST(Collision, TerminateSoonAfterAnInterruptNeverShows) {
    const Collision c{"", false, SIGINT, SIGTERM, interrupted, false, 0};
    for (int run = 0; run < 50 && !HasFailure(); ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        expectTheFirstEndOnly(c, collide(c, [](pid_t) {
                                  std::this_thread::sleep_for(std::chrono::milliseconds(20));
                                  return true;
                              }));
    }
}

// A reader that comes late to a pipe that was made non-blocking, later than
// a diagnostic file's reader is waited for: the program waits for room as
// long as it takes, then goes on.
struct LateReaderCase {
    std::string name;
    bool onError;  // the diagnostic of a control-C, else the report
};

void PrintTo(const LateReaderCase& c, std::ostream* os) { *os << c.name; }

class LateReader : public ::testing::TestWithParam<LateReaderCase> {};

constexpr auto readerLateBy = std::chrono::seconds(3);  // a diagnostic file is given up on after two

TEST_P(LateReader, OfANonBlockingPipeIsWaitedFor) {
    const LateReaderCase& c = GetParam();
    Pipe in = makePipe(), out = makePipe(), err = makePipe();
    Pipe& late = c.onError ? err : out;
    const std::size_t filler = fillPipe(late.write);
    fcntl(late.write, F_SETFL, fcntl(late.write, F_GETFL) | O_NONBLOCK);
    const pid_t pid = start({.streams = {in.read, out.write, err.write}});
    closeFd(in.read);
    closeFd(out.write);
    closeFd(err.write);
    std::string other;  // what the stream that is read at once gets
    if (c.onError) {
        other = readUntil(out.read, afterLineTwo, pid);
        kill(pid, SIGINT);
    }
    if (!awaitWaitIn(pid, "poll")) {
        kill(pid, SIGKILL);
        waitFor(pid);
        GTEST_SKIP() << "this system does not tell where a process waits";
    }
    std::this_thread::sleep_for(readerLateBy);
    std::string got = readUntil(late.read, c.onError ? interrupted : prompt, pid);
    if (!c.onError) (void)!write(in.write, "\n", 1);
    got += readAll(late.read, pid);
    other += readAll(c.onError ? out.read : err.read, pid);
    const End end = waitFor(pid);
    ASSERT_GE(got.size(), filler);
    got.erase(0, filler);
    if (c.onError) {
        EXPECT_EQ(got, interrupted);
        EXPECT_TRUE(isReportUpToItsEnd(other)) << other;
    } else {
        EXPECT_TRUE(std::regex_match(got, std::regex(expectedReport + prompt))) << got;
        EXPECT_EQ(other, "");
    }
    EXPECT_TRUE(end.exited) << "ended by signal " << end.status;
    EXPECT_EQ(end.status, 0);
    closeFd(in.write);
    closeFd(out.read);
    closeFd(err.read);
}

INSTANTIATE_TEST_SUITE_P(Streams, LateReader,
                         ::testing::Values(LateReaderCase{"Output", false}, LateReaderCase{"Error", true}),
                         [](const auto& info) { return info.param.name; });

// Input that whoever shares it made non-blocking has no reply yet at the
// prompt: the pause waits for one instead of taking that for the end.
TEST(ClosingPause, WaitsForAReplyOnNonBlockingInput) {
    Pipe in = makePipe(), out = makePipe(), err = makePipe();
    fcntl(in.read, F_SETFL, fcntl(in.read, F_GETFL) | O_NONBLOCK);
    const pid_t pid = start({.streams = {in.read, out.write, err.write}});
    closeFd(in.read);
    closeFd(out.write);
    closeFd(err.write);
    std::string got = readUntil(out.read, prompt, pid);
    // The reply comes only once the pause has found no input, and waits
    // for some (or, mistaken, has ended the run).
    const auto ended = [pid] {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string id, name, state;
        stat >> id >> name >> state;
        return state == "Z";
    };
    if (!eventually([&] { return waitsIn(pid, "poll") || ended(); })) {
        kill(pid, SIGKILL);
        waitFor(pid);
        GTEST_SKIP() << "this system does not tell where a process waits";
    }
    const char replies[] = "echo replied\n\n";
    (void)!write(in.write, replies, sizeof replies - 1);
    closeFd(in.write);
    got += readAll(out.read, pid);
    EXPECT_TRUE(std::regex_match(got, std::regex(expectedReport + prompt + "replied\n" + prompt))) << got;
    EXPECT_EQ(readAll(err.read, pid), "");
    EXPECT_EQ(waitFor(pid).status, 0);
    closeFd(out.read);
    closeFd(err.read);
}

// A terminal whose session leader, like an interactive shell, is slow to
// pass the hang-up on (here: never), so that the pending read is what ends.
struct TerminalCase {
    std::string name;
    bool closeTheTerminal;  // else end its input with control-D
    std::string err;
    int status;
};

void PrintTo(const TerminalCase& c, std::ostream* os) { *os << c.name; }

class Terminal : public ::testing::TestWithParam<TerminalCase> {};

TEST_P(Terminal, AtThePrompt) {
    const TerminalCase& c = GetParam();
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const std::string slavePath = ptsname(master);
    termios settings{};  // line mode as typed, output bytes as written
    ASSERT_EQ(tcgetattr(master, &settings), 0);
    settings.c_oflag &= ~tcflag_t(OPOST);
    ASSERT_EQ(tcsetattr(master, TCSANOW, &settings), 0);
    Pipe err = makePipe();

    const pid_t leader = fork();
    if (leader == 0) {
        close(master);  // the terminal closes when the test closes its end
        close(err.read);
        setsid();
        const int terminal = open(slavePath.c_str(), O_RDWR | O_CLOEXEC);  // becomes the controlling terminal
        signal(SIGHUP, SIG_IGN);
        const pid_t child = start({.streams = {terminal, terminal, err.write}});
        close(terminal);
        const End end = waitFor(child);
        _exit(end.exited ? end.status : 128 + end.status);
    }
    closeFd(err.write);
    const std::string out = readUntil(master, prompt, leader);
    EXPECT_NE(out.find(prompt), std::string::npos) << out;
    if (c.closeTheTerminal) {
        close(master);
    } else {
        (void)!write(master, "\x04", 1);
    }
    EXPECT_EQ(readAll(err.read, leader), c.err);
    const End end = waitFor(leader);
    EXPECT_TRUE(end.exited);
    EXPECT_EQ(end.status, c.status);
    if (!c.closeTheTerminal) close(master);
    closeFd(err.read);
}

INSTANTIATE_TEST_SUITE_P(Closes, Terminal,
                         ::testing::Values(TerminalCase{"ClosedIsWindowClose", true, windowClosed, 2},
                                           TerminalCase{"EndOfInputEndsTheRun", false, "", 0}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
