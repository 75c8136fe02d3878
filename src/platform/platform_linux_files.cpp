// Files written whole or not at all on POSIX systems: a new file beside the
// one named, flushed to the disk and renamed over it, so that a reader sees
// the old file or the whole new one and never a part.
#include "platform.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace platform {
namespace {

std::string folderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : path.substr(0, slash);
}

// A name of its own beside path, created here; -1 with errno otherwise.
// Hidden, and named for the process, so that a run killed before the
// rename leaves nothing under the name a reader looks for.
int createBeside(const std::string& path, std::string& made) {
    const std::size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    for (int attempt = 0; attempt < 100; ++attempt) {
        made = folder + "." + base + "." + std::to_string(getpid()) + "." + std::to_string(attempt) + ".tmp";
        const int fd = open(made.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

bool failed(int& errorNumber) {
    errorNumber = errno;
    return false;
}

bool writeWhole(int fd, const char* bytes, std::size_t size, int& errorNumber) {
    while (size > 0) {
        const ssize_t written = write(fd, bytes, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return written < 0 ? failed(errorNumber) : (errorNumber = EIO, false);
        bytes += written;
        size -= std::size_t(written);
    }
    return true;
}

}  // namespace

bool canCreateFileBeside(const char* path, int& errorNumber) {
    std::string made;
    const int fd = createBeside(path, made);
    if (fd < 0) return failed(errorNumber);
    close(fd);
    unlink(made.c_str());
    return true;
}

bool replaceFileWhole(const char* path, const char* bytes, std::size_t size, int& errorNumber) {
    std::string made;
    const int fd = createBeside(path, made);
    if (fd < 0) return failed(errorNumber);
    // A full disk may show only at the flush or the close.
    bool written = writeWhole(fd, bytes, size, errorNumber) && (fsync(fd) == 0 || failed(errorNumber));
    written = (close(fd) == 0 || failed(errorNumber)) && written;
    if (written && rename(made.c_str(), path) == 0) {
        // The rename itself reaches the disk with its folder.
        const int folder = open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folder >= 0) {
            fsync(folder);
            close(folder);
        }
        return true;
    }
    if (written) failed(errorNumber);
    unlink(made.c_str());
    return false;
}

}  // namespace platform
