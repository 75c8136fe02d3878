// Files written whole or not at all on Windows: a new file beside the one
// named, flushed to the disk and moved over it.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <string>

#include "platform.h"

namespace platform {
namespace {

// A name of its own beside path, created here; INVALID_HANDLE_VALUE
// otherwise.
HANDLE createBeside(const std::string& path, std::string& made) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        // For out.txt in process 1234 the first try is out.txt.1234.0.tmp; staying in the same
        // folder keeps the later move on one volume.
        made = path + "." + std::to_string(GetCurrentProcessId()) + "." + std::to_string(attempt) + ".tmp";
        const HANDLE file = CreateFileA(made.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_NORMAL | FILE_ATTRIBUTE_HIDDEN, nullptr);
        // Only a name already taken is worth another try; any other error would meet the next name
        // too.
        if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) return file;
    }
    return INVALID_HANDLE_VALUE;
}

// Returns false so that it can close an || chain; call it before another system call replaces the
// last error.
bool failed(int& errorNumber) {
    errorNumber = int(GetLastError());
    return false;
}

}  // namespace

bool canCreateFileBeside(const char* path, int& errorNumber) {
    std::string made;
    const HANDLE file = createBeside(path, made);
    if (file == INVALID_HANDLE_VALUE) return failed(errorNumber);
    CloseHandle(file);
    DeleteFileA(made.c_str());
    return true;
}

// Until the move, a file already at path keeps its old content. Size 0 skips the loop and gives an
// empty file.
bool replaceFileWhole(const char* path, const char* bytes, std::size_t size, int& errorNumber) {
    std::string made;
    const HANDLE file = createBeside(path, made);
    if (file == INVALID_HANDLE_VALUE) return failed(errorNumber);
    bool written = true;
    while (written && size > 0) {
        DWORD done = 0;
        // 2.5 GiB goes out as 1, 1 and 0.5 GiB.
        const DWORD chunk = size > 0x4000'0000u ? 0x4000'0000u : DWORD(size);
        written = (WriteFile(file, bytes, chunk, &done, nullptr) && done > 0) || failed(errorNumber);
        bytes += done;
        size -= done;
    }
    written = written && (FlushFileBuffers(file) || failed(errorNumber));
    // The handle shares nothing, so it must be closed before the move or the delete.
    CloseHandle(file);
    if (written && MoveFileExA(made.c_str(), path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
    // A failed write or flush has already stored its error.
    if (written) failed(errorNumber);
    DeleteFileA(made.c_str());
    return false;
}

}  // namespace platform
