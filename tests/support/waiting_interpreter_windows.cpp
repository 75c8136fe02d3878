// Stands in for the command interpreter running a command that takes its
// time: says so on standard output, then waits for the console's control-C
// to end it, a minute at most.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

int main() {
    const char line[] = "waiting for control-C\r\n";
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), line, sizeof line - 1, &written, nullptr);
    Sleep(60'000);
    return 1;
}
