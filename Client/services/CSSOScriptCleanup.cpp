// The export directory's clean-up: old request key files and old temporary files.
#include <string.h>

#include "CSSOScript.h"
#include "CatchAtBoundary.h"
#include "RequestKey.h"
#include "RzUtils.h"

namespace {

const CorvLogLevel kLogCleanup = 0x10;
const ULONGLONG kTicksPerSecond = 10000000;
const ULONGLONG kTempFileAgeSeconds = 45;

ULONGLONG Ticks(const FILETIME& time) { return (static_cast<ULONGLONG>(time.dwHighDateTime) << 32) | time.dwLowDateTime; }

// True when the last write lies at least ageSeconds before now, both in local time, or when the
// file's time cannot be converted.
bool OldEnough(const FILETIME& lastWrite, const FILETIME& now, ULONGLONG ageSeconds) {
    FILETIME local;
    if (!FileTimeToLocalFileTime(&lastWrite, &local)) return true;
    return Ticks(now) >= Ticks(local) && Ticks(now) - Ticks(local) >= ageSeconds * kTicksPerSecond;
}

// Deletes the files (never folders) of the export directory that match the mask, are old enough
// and that accept (when given) takes.
void RemoveOldFiles(const char* mask, ULONGLONG ageSeconds, bool (*accept)(const char* name), const char* caller) {
    CStringA exportDir;
    RzUtilsGetExportDir(&exportDir, true);
    SYSTEMTIME localNow;
    GetLocalTime(&localNow);
    FILETIME now;
    SystemTimeToFileTime(&localNow, &now);

    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(exportDir + mask, &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        if (accept && !accept(found.cFileName)) continue;
        if (!OldEnough(found.ftLastWriteTime, now, ageSeconds)) continue;
        const CStringA path = exportDir + found.cFileName;
        RzUtilsLog(0x30000000 | kLogCleanup, "%s delete: %s", caller, path.GetString());
        if (!DeleteFileA(path)) RzUtilsLogError(GetLastError(), kLogCleanup, "   Delete %s", path.GetString());
    } while (FindNextFileA(search, &found));
    FindClose(search);
}

// A request's key file: "X" or "L", a GUID and ".nr.xml"; other XML files of the directory
// (exports waiting to be queued among them) are not key files.
bool IsKeyFileName(const char* name) {
    const size_t length = strlen(name), suffix = strlen(kKeyFileSuffix);
    if (length <= suffix || _stricmp(name + length - suffix, kKeyFileSuffix) != 0) return false;
    wchar_t base[64] = {};
    const size_t baseLength = length - suffix;
    if (baseLength >= sizeof base / sizeof base[0]) return false;
    for (size_t i = 0; i < baseLength; ++i) base[i] = static_cast<unsigned char>(name[i]);
    return IsRequestKeyBase(base, baseLength);
}

bool IsIgnoreAge(BOOL flag) { return static_cast<SHORT>(flag & 0xFFFF) == VARIANT_TRUE; }

}  // namespace

void CSSOScript::RemoveUserDataFiles(const char* extension, ULONGLONG ageSeconds, bool (*accept)(const char* name)) {
    if (RzUtilsGetDOVProductCode() == 'S') return;
    RemoveOldFiles(CStringA("*.") + extension, ageSeconds, accept, "CSSOScript::RemoveUserDataFiles");
}

STDMETHODIMP CSSOScript::DeleteNrXmlFiles(BOOL boolIgnoreAge) {
    return CatchAtComBoundary("CSSOScript::DeleteNrXmlFiles", [&]() -> HRESULT {
        if (HRESULT hr = CheckCaller(); FAILED(hr)) return hr;
        if (RzUtilsIsTestFlagSet(0x10)) return S_OK;
        const ULONGLONG age = IsIgnoreAge(boolIgnoreAge) ? 0 : RzUtilsGetTimeoutMinutes(CORVREG_USER_THEN_MACHINE) * 60ULL;
        RemoveUserDataFiles("nr.xml", age, IsKeyFileName);
        return S_OK;
    });
}

STDMETHODIMP CSSOScript::DeleteZEPTempFiles(BOOL boolIgnoreAge) {
    return CatchAtComBoundary("CSSOScript::DeleteZEPTempFiles", [&]() -> HRESULT {
        if (HRESULT hr = CheckCaller(); FAILED(hr)) return hr;
        if (RzUtilsGetDOVProductCode() == 'S') return S_OK;
        const ULONGLONG age = IsIgnoreAge(boolIgnoreAge) ? 0 : kTempFileAgeSeconds;
        for (const char* mask : {"zepscr*.*", "*.tmp", "*.js"})
            RemoveOldFiles(mask, age, nullptr, "CSSOScript::DeleteZEPTempFiles");
        return S_OK;
    });
}
