// Whether this user may write machine-wide settings and into the installation folder. Each is
// probed once per process.
#include "GuidString.h"
#include "CatchAtBoundary.h"
#include "RzUtils.h"

namespace {

bool ProbeMachineHive() {
    CStringA guid = RzUtilsNewGuidString();
    if (guid.IsEmpty()) return false;  // never create, then delete, "Software" itself
    CStringA name = "Software\\" + guid;
    HKEY hKey = nullptr;
    DWORD disposition = 0;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, name, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_READ | KEY_WRITE,
                        nullptr, &hKey, &disposition) != ERROR_SUCCESS)
        return false;
    RegCloseKey(hKey);
    HKEY hSoftware = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software", 0, KEY_READ | KEY_WRITE, &hSoftware) == ERROR_SUCCESS) {
        RegDeleteKeyA(hSoftware, guid);
        RegCloseKey(hSoftware);
    }
    return true;
}

bool ProbeInstallDir() {
    CStringA folder;
    RzUtilsGetInstallDir(&folder);
    // Without a known installation folder the name would land in the current folder.
    CStringA guid = RzUtilsNewGuidString();
    if (folder.IsEmpty() || guid.IsEmpty()) return false;
    HANDLE file = CreateFileA(folder + guid, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    CloseHandle(file);
    return true;
}

}  // namespace

bool UserCanWriteHKLM() {
    return CatchAtBoundary<bool>("UserCanWriteHKLM", false, false, [&]() -> bool {
        static const bool s_canWrite = ProbeMachineHive();
        return s_canWrite;
    });
}

bool UserCanWriteInstallDir() {
    return CatchAtBoundary<bool>("UserCanWriteInstallDir", false, false, [&]() -> bool {
        static const bool s_canWrite = ProbeInstallDir();
        return s_canWrite;
    });
}
