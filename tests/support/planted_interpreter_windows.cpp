// Stands in for a cmd.exe planted in a folder that a search for the
// command interpreter would look in first: it leaves a mark in the current
// folder and runs nothing.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

int main() {
    const HANDLE mark = CreateFileA("planted-ran.txt", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                    nullptr);
    if (mark != INVALID_HANDLE_VALUE) CloseHandle(mark);
    return 0;
}
