// The platform layer on POSIX systems: clocks, the lock, the standard
// streams and files, the command interpreter, the environment and the exit.
// Only operating-system calls live here; what the program does with them
// stays in the portable code. Floating point, signals and the stack walk
// have files of their own.
#include "platform.h"
#include "platform_linux_console.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <linux/falloc.h>
#include <new>
#include <string>
#include <vector>
#include <poll.h>
#include <sched.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace platform {
namespace {

int descriptorOf(Stream stream) { return stream == Stream::output ? STDOUT_FILENO : STDERR_FILENO; }

double seconds(const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1.0e6; }

pthread_mutex_t* mutexOf(Lock& lock) { return std::launder(reinterpret_cast<pthread_mutex_t*>(lock.storage)); }

// How long a write to a diagnostic file waits for its reader to make room.
// Standard output and error wait as long as their readers take: a slow
// reader is no failed write, whoever made the descriptor non-blocking.
constexpr int readerWaitMs = 2000;
constexpr int noTimeLimit = -1;

// Set once standard error is the diagnostic file that QRVT0 names.
bool errorStreamIsDiagnosticFile = false;

// Writes all of the bytes, waiting up to waitMs whenever a non-blocking
// descriptor is full: the bytes written so far are kept.
bool writeAllTo(int fd, const char* bytes, std::size_t size, int waitMs, int& errorNumber) {
    while (size > 0) {
        const ssize_t written = write(fd, bytes, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                pollfd room{fd, POLLOUT, 0};
                const int ready = poll(&room, 1, waitMs);
                if (ready > 0 || (ready < 0 && errno == EINTR)) continue;
                errno = EAGAIN;
            }
            errorNumber = errno;
            return false;
        }
        if (written == 0) {  // no progress and no error: never spin
            errorNumber = EIO;
            return false;
        }
        bytes += written;
        size -= std::size_t(written);
    }
    return true;
}

// Opening a pipe without a reader fails at once instead of waiting for one.
int openForAppending(const char* path) {
    return open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0644);
}

// A terminal that hung up: a character device whose reads end for good.
bool standardInputHungUp() {
    struct stat status {};
    pollfd input{STDIN_FILENO, POLLIN, 0};
    return fstat(STDIN_FILENO, &status) == 0 && S_ISCHR(status.st_mode) && poll(&input, 1, 0) > 0 &&
           (input.revents & POLLHUP) != 0;
}

}  // namespace

bool processCpuTimes(double& userSeconds, double& kernelSeconds) {
    rusage usage{};
    if (getrusage(RUSAGE_SELF, &usage) != 0) return false;
    userSeconds = seconds(usage.ru_utime);
    kernelSeconds = seconds(usage.ru_stime);
    return true;
}

std::uint64_t wallClockTicks() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return std::uint64_t(now.tv_sec) * 10'000'000u + std::uint64_t(now.tv_nsec) / 100u;
}

void createLock(Lock& lock) {
    static_assert(sizeof(pthread_mutex_t) <= sizeof(Lock::storage));
    static_assert(alignof(pthread_mutex_t) <= alignof(Lock));
    pthread_mutex_init(new (lock.storage) pthread_mutex_t, nullptr);
}

void acquireLock(Lock& lock) { pthread_mutex_lock(mutexOf(lock)); }

void releaseLock(Lock& lock) { pthread_mutex_unlock(mutexOf(lock)); }

void prepareStandardOutput() { std::signal(SIGPIPE, SIG_IGN); }

bool writeAll(Stream stream, const char* bytes, std::size_t size, int& errorNumber) {
    const bool diagnosticFile = stream == Stream::error && errorStreamIsDiagnosticFile;
    return writeAllTo(descriptorOf(stream), bytes, size, diagnosticFile ? readerWaitMs : noTimeLimit, errorNumber);
}

namespace {

// What a descriptor of that process is: "pipe:[123]", a path.
std::string linkOf(const char* path) {
    char target[256] = {};
    const ssize_t size = readlink(path, target, sizeof target - 1);
    return size > 0 ? std::string(target, std::size_t(size)) : std::string();
}

bool parentHolds(pid_t parent, const std::string& pipe) {
    const std::string directory = "/proc/" + std::to_string(parent) + "/fd/";
    for (int fd = 0; fd < 1024; ++fd)
        if (linkOf((directory + std::to_string(fd)).c_str()) == pipe) return true;
    return false;
}

// Whether the parent holds the master side of pseudo-terminal number index.
bool parentHoldsTerminal(pid_t parent, unsigned index) {
    const std::string process = "/proc/" + std::to_string(parent);
    for (int fd = 0; fd < 1024; ++fd) {
        const std::string link = linkOf((process + "/fd/" + std::to_string(fd)).c_str());
        if (link != "/dev/ptmx" && link != "/dev/pts/ptmx") continue;
        std::FILE* info = std::fopen((process + "/fdinfo/" + std::to_string(fd)).c_str(), "r");
        if (info == nullptr) continue;
        char line[128];
        unsigned held = ~0u;
        while (std::fgets(line, sizeof line, info) != nullptr)
            if (std::sscanf(line, "tty-index: %u", &held) == 1) break;
        std::fclose(info);
        if (held == index) return true;
    }
    return false;
}

// Whether standard output reaches the parent, which passes it on: a pipe,
// or a pseudo-terminal (as Open MPI's launcher gives its ranks), of which
// it holds the other side.
bool parentForwards(pid_t parent, int fd) {
    constexpr unsigned ptySlaveMajor = 136;
    struct stat own {};
    if (fstat(fd, &own) != 0) return false;
    if (S_ISFIFO(own.st_mode)) return parentHolds(parent, linkOf(("/proc/self/fd/" + std::to_string(fd)).c_str()));
    return S_ISCHR(own.st_mode) && major(own.st_rdev) == ptySlaveMajor &&
           parentHoldsTerminal(parent, minor(own.st_rdev));
}

// The parent's descriptor as /proc tells it: its flags and position.
bool parentDescriptor(pid_t parent, int fd, unsigned& flags, long long& position) {
    const std::string path = "/proc/" + std::to_string(parent) + "/fdinfo/" + std::to_string(fd);
    std::FILE* info = std::fopen(path.c_str(), "r");
    if (info == nullptr) return false;
    char line[128];
    int found = 0;
    while (std::fgets(line, sizeof line, info) != nullptr)
        found += std::sscanf(line, "pos: %lld", &position) + std::sscanf(line, "flags: %o", &flags);
    std::fclose(info);
    return found == 2;
}

// The parent's stream of the descriptor's number where it passes this
// one on: its path under /proc, what it is, its flags and position.
struct ParentStream {
    std::string path;
    struct stat status;
    unsigned flags;
    long long position;
};

bool parentStreamOf(int fd, ParentStream& stream) {
    const pid_t parent = getppid();
    stream = {"/proc/" + std::to_string(parent) + "/fd/" + std::to_string(fd), {}, 0, 0};
    return parentForwards(parent, fd) && stat(stream.path.c_str(), &stream.status) == 0 &&
           parentDescriptor(parent, fd, stream.flags, stream.position);
}

}  // namespace

bool writePastParent(Stream stream, int& errorNumber) {
    const int own = descriptorOf(stream);
    ParentStream parent{};
    if (!parentStreamOf(own, parent)) return true;
    if ((parent.flags & O_ACCMODE) == O_RDONLY) {
        errorNumber = EBADF;
        return false;
    }
    if (!S_ISFIFO(parent.status.st_mode) && !S_ISCHR(parent.status.st_mode)) return true;
    // Without a reader a pipe would make the open wait.
    const int fd = open(parent.path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        errorNumber = errno == ENXIO ? EPIPE : errno;
        return errno == EACCES || errno == EPERM;
    }
    const int flags = fcntl(fd, F_GETFL);
    const bool moved = flags >= 0 && fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0 && dup2(fd, own) >= 0;
    if (!moved) errorNumber = errno;
    close(fd);
    return moved;
}

// The parent writes at its own position, which only its open file shares:
// this process can make room there and watch the position move, no more.
bool writeAllThroughParent(const char* bytes, std::size_t size, double waitSeconds, int& errorNumber) {
    ParentStream parent{};
    if (!parentStreamOf(STDOUT_FILENO, parent) || !S_ISREG(parent.status.st_mode))
        return writeAll(Stream::output, bytes, size, errorNumber);
    const long long start = (parent.flags & O_APPEND) != 0 ? parent.status.st_size : parent.position;
    if (const int fd = open(parent.path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY); fd >= 0) {
        const int reserved = fallocate(fd, FALLOC_FL_KEEP_SIZE, start, off_t(size)) == 0 ? 0 : errno;
        close(fd);
        if (reserved == ENOSPC || reserved == EDQUOT || reserved == EFBIG) {
            errorNumber = reserved;
            return false;
        }
    }
    if (!writeAll(Stream::output, bytes, size, errorNumber)) return false;
    timespec began{};
    clock_gettime(CLOCK_MONOTONIC, &began);
    for (;;) {
        unsigned flags = 0;
        long long position = 0;
        if (parentDescriptor(getppid(), STDOUT_FILENO, flags, position) && position >= start + (long long)(size))
            return true;
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        if (double(now.tv_sec - began.tv_sec) + double(now.tv_nsec - began.tv_nsec) / 1e9 > waitSeconds) {
            errorNumber = 0;
            return false;
        }
        const timespec pause{0, 1'000'000};
        nanosleep(&pause, nullptr);
    }
}

bool standardOutputIsDiskFile() {
    struct stat status {};
    return fstat(STDOUT_FILENO, &status) == 0 && S_ISREG(status.st_mode);
}

bool standardErrorReachesTerminal() {
    if (isatty(STDERR_FILENO) != 0) return true;
    struct stat status {};
    if (fstat(STDERR_FILENO, &status) != 0 || !S_ISFIFO(status.st_mode)) return false;
    // The parent's own standard error, where the forwarded lines end up.
    char link[64];
    std::snprintf(link, sizeof link, "/proc/%ld/fd/2", static_cast<long>(getppid()));
    char target[64] = {};
    const ssize_t size = readlink(link, target, sizeof target - 1);
    return size > 0 && (std::strncmp(target, "/dev/pts/", 9) == 0 || std::strncmp(target, "/dev/tty", 8) == 0);
}

bool truncateStandardOutput(int& errorNumber) {
    const off_t position = lseek(STDOUT_FILENO, 0, SEEK_CUR);
    if (position < 0 || ftruncate(STDOUT_FILENO, position) != 0) {
        errorNumber = errno;
        return false;
    }
    return true;
}

bool systemErrorText(int errorNumber, char* text, std::size_t capacity) {
    const char* message = std::strerror(errorNumber);
    if (message == nullptr) return false;
    const std::size_t length = std::strlen(message);
    if (length + 3 > capacity) return false;
    std::memcpy(text, message, length);
    std::memcpy(text + length, "\r\n", 3);
    return true;
}

long readStandardInput(char* bytes, std::size_t capacity) {
    for (;;) {
        const ssize_t count = read(STDIN_FILENO, bytes, capacity);
        if (count > 0) return long(count);
        if (count < 0 && errno == EINTR) continue;
        // Input made non-blocking by whoever shares it has simply no reply
        // yet: wait for one, as a blocking read would.
        if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd reply{STDIN_FILENO, POLLIN, 0};
            if (poll(&reply, 1, noTimeLimit) >= 0 || errno == EINTR) continue;
        }
        // Closing a terminal ends or fails the read before the session's
        // shell passes the hang-up on.
        if (standardInputHungUp()) deliverConsoleEvent(ConsoleEvent::windowClosed);
        return count == 0 ? 0 : -1;
    }
}

void runCommand(const char* commandLine, std::size_t size) {
    constexpr std::size_t capacity = 4096;
    char command[capacity];
    if (size >= capacity) size = capacity - 1;
    // The shell would take a CR as part of the last word.
    if (size > 0 && commandLine[size - 1] == '\n') --size;
    if (size > 0 && commandLine[size - 1] == '\r') --size;
    std::memcpy(command, commandLine, size);
    command[size] = '\0';

    // The command gets the signal dispositions a shell would give it, not the
    // ignored SIGPIPE that protects our own writes.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);

    char shell[] = "/bin/sh";
    char dashC[] = "-c";
    char* arguments[] = {shell, dashC, command, nullptr};
    pid_t child = 0;
    if (posix_spawn(&child, shell, nullptr, &attributes, arguments, environ) == 0) {
        int status = 0;
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    }
    posix_spawnattr_destroy(&attributes);
}

const char* environmentValue(const char* name) { return std::getenv(name); }

int currentProcessor() { return sched_getcpu(); }

void yieldProcessor() { sched_yield(); }

// Both may run inside a signal handler: open, write, poll, dup2 and close
// only.
bool appendToFile(const char* path, const char* bytes, std::size_t size) {
    const int fd = openForAppending(path);
    if (fd < 0) return false;
    int ignored = 0;
    writeAllTo(fd, bytes, size, readerWaitMs, ignored);
    close(fd);
    return true;
}

// With standard error closed the file may already be descriptor 2.
bool redirectErrorStream(const char* path) {
    const int fd = openForAppending(path);
    if (fd < 0) return false;
    const bool moved = fd == STDERR_FILENO ? fcntl(fd, F_SETFD, 0) == 0 : dup2(fd, STDERR_FILENO) == STDERR_FILENO;
    if (fd != STDERR_FILENO) close(fd);
    errorStreamIsDiagnosticFile = moved;
    return moved;
}

std::int64_t availableMemoryBytes() {
    std::FILE* info = std::fopen("/proc/meminfo", "r");
    if (info == nullptr) return -1;
    char line[256];
    long long kilobytes = -1;
    while (std::fgets(line, sizeof line, info) != nullptr)
        if (std::sscanf(line, "MemAvailable: %lld kB", &kilobytes) == 1) break;
    std::fclose(info);
    return kilobytes < 0 ? -1 : std::int64_t(kilobytes) * 1024;
}

namespace {

// One line of a sysfs file, without its line end; empty when unreadable.
std::string sysfsLine(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "r");
    if (file == nullptr) return {};
    char line[256] = {};
    const bool read = std::fgets(line, sizeof line, file) != nullptr;
    std::fclose(file);
    std::string text = read ? line : "";
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

// The processors of a sysfs list such as "0-3,8,10-11"; 0 when unreadable.
int processorsIn(const std::string& list) {
    int count = 0;
    std::size_t at = 0;
    while (at < list.size()) {
        const std::size_t end = std::min(list.find(',', at), list.size());
        const std::string range = list.substr(at, end - at);
        int first = 0, last = 0;
        if (std::sscanf(range.c_str(), "%d-%d", &first, &last) == 2 && last >= first)
            count += last - first + 1;
        else if (std::sscanf(range.c_str(), "%d", &first) == 1)
            ++count;
        else
            return 0;
        at = end + 1;
    }
    return count;
}

std::int64_t cacheSize(const std::string& text) {
    long long size = -1;
    char unit = 'B';
    if (std::sscanf(text.c_str(), "%lld%c", &size, &unit) < 1 || size < 0) return -1;
    return unit == 'K' ? size << 10 : unit == 'M' ? size << 20 : unit == 'G' ? size << 30 : size;
}

// One past the highest processor the kernel could bring up (the last number
// of a list such as "0-14"), so that a walk over the processors' folders
// looks at those alone; 4096 where the list cannot be read.
int possibleProcessorsEnd() {
    const std::string list = sysfsLine("/sys/devices/system/cpu/possible");
    const std::size_t last = list.find_last_of(",-");
    int highest = -1;
    if (std::sscanf(list.c_str() + (last == std::string::npos ? 0 : last + 1), "%d", &highest) != 1 || highest < 0)
        return 4096;
    return highest + 1;
}

}  // namespace

// Every processor's highest-level cache in sysfs, each shared set of
// processors counted once.
std::int64_t lastLevelCacheBytes() {
    std::vector<std::string> counted;
    std::int64_t total = 0;
    int highest = -1;
    const int end = possibleProcessorsEnd();
    for (int cpu = 0; cpu < end; ++cpu) {
        const std::string base = "/sys/devices/system/cpu/cpu" + std::to_string(cpu) + "/cache/";
        int level = -1;
        std::int64_t size = -1;
        std::string shared;
        for (int index = 0; index < 16; ++index) {
            const std::string dir = base + "index" + std::to_string(index) + "/";
            const std::string levelText = sysfsLine(dir + "level");
            if (levelText.empty()) break;
            const int l = std::atoi(levelText.c_str());
            if (l < level || sysfsLine(dir + "type") == "Instruction") continue;
            level = l;
            size = cacheSize(sysfsLine(dir + "size"));
            shared = sysfsLine(dir + "shared_cpu_list");
        }
        if (level < 0 || size < 0) continue;
        if (level > highest) {
            highest = level;
            total = 0;
            counted.clear();
        }
        if (level < highest) continue;
        bool seen = false;
        for (const std::string& c : counted) seen = seen || c == shared;
        if (seen) continue;
        counted.push_back(shared);
        total += size;
    }
    return highest < 0 ? -1 : total;
}

std::int64_t coreCacheBytes() {
    for (int index = 0; index < 16; ++index) {
        const std::string dir = "/sys/devices/system/cpu/cpu0/cache/index" + std::to_string(index) + "/";
        const std::string level = sysfsLine(dir + "level");
        if (level.empty()) return -1;
        if (level != "2" || sysfsLine(dir + "type") == "Instruction") continue;
        const std::int64_t size = cacheSize(sysfsLine(dir + "size"));
        const int sharers = processorsIn(sysfsLine(dir + "shared_cpu_list"));
        return size < 0 || sharers < 1 ? -1 : size / sharers;
    }
    return -1;
}

std::int64_t threadInvoluntarySwitches() {
    rusage usage{};
    return getrusage(RUSAGE_THREAD, &usage) == 0 ? std::int64_t(usage.ru_nivcsw) : -1;
}

bool loadAverages(double& one, double& five, double& fifteen) {
    double loads[3] = {};
    if (getloadavg(loads, 3) != 3) return false;
    one = loads[0];
    five = loads[1];
    fifteen = loads[2];
    return true;
}

bool systemRelease(char* name, std::size_t nameCapacity, char* release, std::size_t releaseCapacity) {
    utsname system{};
    if (uname(&system) != 0 || nameCapacity == 0 || releaseCapacity == 0) return false;
    std::snprintf(name, nameCapacity, "%s", system.sysname);
    std::snprintf(release, releaseCapacity, "%s", system.release);
    return true;
}

void exitProcess(std::uint32_t status) { _exit(int(status)); }

namespace {

std::uint32_t boundedStatus;
timespec boundedDeadline;

// A thread of its own, which no signal mask or lock of the others holds up.
void* exitAtDeadline(void*) {
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &boundedDeadline, nullptr) == EINTR) {
    }
    _exit(int(boundedStatus));
}

}  // namespace

bool exitProcessWithin(double seconds, std::uint32_t status) {
    boundedStatus = status;
    if (clock_gettime(CLOCK_MONOTONIC, &boundedDeadline) != 0) return false;
    const auto whole = std::time_t(seconds);
    boundedDeadline.tv_sec += whole;
    boundedDeadline.tv_nsec += long((seconds - double(whole)) * 1.0e9);
    if (boundedDeadline.tv_nsec >= 1'000'000'000L) {
        boundedDeadline.tv_sec += 1;
        boundedDeadline.tv_nsec -= 1'000'000'000L;
    }
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) return false;
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    const bool armed = pthread_create(&thread, &attributes, exitAtDeadline, nullptr) == 0;
    pthread_attr_destroy(&attributes);
    return armed;
}

}  // namespace platform
