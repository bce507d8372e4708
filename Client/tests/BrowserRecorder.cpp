// A stand-in browser for the BrowseToURL tests (built as EdgeRecorder.exe and IERecorder.exe):
// writes its command line, then each argument as the system parses it, one per line in UTF-8,
// to the file named like the program with the extension ".out". The file appears whole.
//
// Built with RecorderPageLoad.cpp (FetchRecorder.exe) it is a browser that loads the page: it
// first GETs its last argument, the URL, and records the answer's status as a last line
// "status: N" (0 when no answer came). The plain recorders are built with RecorderNoPageLoad.cpp.
//
// When the environment names a handle in CORV_PROBE_HANDLE (an event that the starting test made
// inheritable and set), a last line says whether that handle is open in the recorder:
// "inherited: 1" or "inherited: 0" (the update program's stand-in, UpdateRecorder.exe).
#include <windows.h>
#include <shellapi.h>

#include <stdlib.h>

#include <string>

#include "RecorderPageLoad.h"
#include "TestFiles.h"

namespace {

std::string Utf8(const wchar_t* text) {
    int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 1) return std::string();
    std::string s(n, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, &s[0], n, nullptr, nullptr);
    s.resize(n - 1);
    return s;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    std::string record = Utf8(GetCommandLineW()) + "\n";
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    for (int i = 1; argv && i < argc; ++i) record += Utf8(argv[i]) + "\n";

    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string out(path);
    int status = 0;
    if (argv && argc > 1 && LoadPage(argv[argc - 1], &status)) record += "status: " + std::to_string(status) + "\n";
    if (argv) LocalFree(argv);
    char probeValue[32] = {};
    if (GetEnvironmentVariableA("CORV_PROBE_HANDLE", probeValue, sizeof probeValue)) {
        HANDLE probe = reinterpret_cast<HANDLE>(static_cast<UINT_PTR>(_strtoui64(probeValue, nullptr, 10)));
        DWORD flags = 0;
        bool inherited = GetHandleInformation(probe, &flags) && WaitForSingleObject(probe, 0) == WAIT_OBJECT_0;
        record += inherited ? "inherited: 1\n" : "inherited: 0\n";
    }
    out = corvtest::ShardRecord(out.substr(0, out.rfind('.')));
    std::string temp = out + ".tmp";
    HANDLE file = CreateFileA(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 1;
    DWORD written = 0;
    BOOL ok = WriteFile(file, record.data(), static_cast<DWORD>(record.size()), &written, nullptr);
    CloseHandle(file);
    if (!ok || !MoveFileExA(temp.c_str(), out.c_str(), MOVEFILE_REPLACE_EXISTING)) return 1;
    return 0;
}
