// A stand-in update program: started by the client after its download, it writes beside itself
// a file named like the program with the extension ".out": its command line, and whether the
// handle named by the environment variable CORV_PROBE_HANDLE (an event that the test made
// inheritable and set) is open in it ("inherited: 1") or not ("inherited: 0").
#include <windows.h>

#include <stdlib.h>

#include <string>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    std::string record = std::string(GetCommandLineA()) + "\n";
    char value[32] = {};
    bool inherited = false;
    if (GetEnvironmentVariableA("CORV_PROBE_HANDLE", value, sizeof value)) {
        HANDLE probe = reinterpret_cast<HANDLE>(static_cast<UINT_PTR>(_strtoui64(value, nullptr, 10)));
        DWORD flags = 0;
        inherited = GetHandleInformation(probe, &flags) && WaitForSingleObject(probe, 0) == WAIT_OBJECT_0;
    }
    record += inherited ? "inherited: 1\n" : "inherited: 0\n";

    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string out(path);
    out = out.substr(0, out.rfind('.')) + ".out";
    std::string temp = out + ".tmp";
    HANDLE file = CreateFileA(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 1;
    DWORD written = 0;
    BOOL ok = WriteFile(file, record.data(), static_cast<DWORD>(record.size()), &written, nullptr);
    CloseHandle(file);
    return ok && MoveFileExA(temp.c_str(), out.c_str(), MOVEFILE_REPLACE_EXISTING) ? 0 : 1;
}
