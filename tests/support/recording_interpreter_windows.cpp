// Stands in for the command interpreter: appends the command it was given
// (what follows "/c " on its command line) as UTF-8, and a LF, to the file
// that RELAXBENCH_RECORDED_COMMANDS names, and runs nothing.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cwchar>
#include <string>

int main() {
    wchar_t path[MAX_PATH];
    const DWORD pathLength = GetEnvironmentVariableW(L"RELAXBENCH_RECORDED_COMMANDS", path, MAX_PATH);
    if (pathLength == 0 || pathLength >= MAX_PATH) return 1;
    // The command line is "interpreter" /c command.
    const wchar_t* line = GetCommandLineW();
    const wchar_t* nameEnd = line[0] == L'"' ? std::wcschr(line + 1, L'"') : nullptr;
    if (nameEnd == nullptr || std::wcsncmp(nameEnd + 1, L" /c ", 4) != 0) return 1;
    const std::wstring command = nameEnd + 5;
    std::string recorded(command.size() * 3, '\0');
    recorded.resize(WideCharToMultiByte(CP_UTF8, 0, command.data(), int(command.size()), recorded.data(),
                                        int(recorded.size()), nullptr, nullptr));
    recorded += '\n';
    const HANDLE file = CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 1;
    DWORD written = 0;
    WriteFile(file, recorded.data(), DWORD(recorded.size()), &written, nullptr);
    CloseHandle(file);
    return 0;
}
