// A stand-in for an agency-management product's diary import program. It records, into the file
// that CORV_DIARY_RECORDER_OUT names, its command line, the bytes of the diary file (its first
// argument when it has one, else the file that CORV_DIARY_RECORDER_DIARY names) and whether the
// handle value in CORV_DIARY_RECORDER_EVENT is an event it can set (that is, a handle it
// inherited from the process that started it). The record is written under a temporary name and
// renamed, so that a reader never sees half of it.
#include <windows.h>
#include <shellapi.h>

#include <stdlib.h>

#include <string>

namespace {

std::string Environment(const char* name) {
    char value[1024] = {};
    DWORD n = GetEnvironmentVariableA(name, value, sizeof value);
    return n > 0 && n < sizeof value ? std::string(value, n) : std::string();
}

std::string Utf8(const wchar_t* text) {
    int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string s(n > 0 ? n - 1 : 0, '\0');
    if (n > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, &s[0], n, nullptr, nullptr);
    return s;
}

std::string ReadWhole(const wchar_t* path) {
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return "<unreadable>";
    std::string bytes;
    char buffer[4096];
    DWORD read = 0;
    while (ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read) bytes.append(buffer, read);
    CloseHandle(file);
    return bytes;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    const std::string out = Environment("CORV_DIARY_RECORDER_OUT");
    if (out.empty()) return 2;
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    std::wstring diary;
    if (argc == 2) {
        diary = argv[1];
    } else {
        const std::string named = Environment("CORV_DIARY_RECORDER_DIARY");
        diary.assign(named.begin(), named.end());
    }
    const unsigned long long value = _strtoui64(Environment("CORV_DIARY_RECORDER_EVENT").c_str(), nullptr, 10);
    const bool inherited = value != 0 && SetEvent(reinterpret_cast<HANDLE>(static_cast<UINT_PTR>(value)));

    std::string record = "command: " + Utf8(GetCommandLineW()) + "\n";
    record += std::string("inherited: ") + (inherited ? "yes" : "no") + "\n";
    record += "diary: " + (diary.empty() ? std::string("<none>") : ReadWhole(diary.c_str()));
    LocalFree(argv);

    const std::string temp = out + ".part";
    HANDLE file = CreateFileA(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 3;
    DWORD written = 0;
    WriteFile(file, record.data(), static_cast<DWORD>(record.size()), &written, nullptr);
    CloseHandle(file);
    return MoveFileExA(temp.c_str(), out.c_str(), MOVEFILE_REPLACE_EXISTING) ? 0 : 4;
}
