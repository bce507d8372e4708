// Where Internet Explorer and the Windows Script Host program are.
#include <shlobj.h>

#include <memory>
#include <mutex>

#include "CatchAtBoundary.h"
#include "RzUtils.h"

namespace {

// Registry texts and expansions fit in this many characters, NUL included.
const DWORD kPathChars = 261;
// The Script Host candidates are built in buffers of this many characters.
const DWORD kCandidateChars = 276;

struct KeyCloser {
    typedef HKEY pointer;
    void operator()(HKEY h) const { RegCloseKey(h); }
};

// Reads a REG_SZ or REG_EXPAND_SZ of HKEY_LOCAL_MACHINE into text, environment-expanded (left
// unexpanded when the expansion fails). False when the key or value cannot be read.
bool ReadMachineString(const char* pszKey, const char* pszValue, CStringA* pstrText) {
    HKEY hKey = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, pszKey, 0, KEY_READ, &hKey) != ERROR_SUCCESS) return false;
    std::unique_ptr<HKEY, KeyCloser> key(hKey);
    char raw[kPathChars + 1] = {};
    DWORD type = REG_NONE;
    DWORD size = kPathChars;
    if (RegQueryValueExA(hKey, pszValue, nullptr, &type, reinterpret_cast<BYTE*>(raw), &size) != ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ))
        return false;
    char expanded[kPathChars] = {};
    DWORD n = ExpandEnvironmentStringsA(raw, expanded, kPathChars);
    *pstrText = n != 0 && n <= kPathChars ? expanded : raw;
    return true;
}

bool ShellFolderExpanded(int csidl, CStringA* pstrFolder) {
    char folder[MAX_PATH + 1] = {};
    if (FAILED(SHGetFolderPathA(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, folder))) return false;
    char expanded[kCandidateChars] = {};
    DWORD n = ExpandEnvironmentStringsA(folder, expanded, kCandidateChars);
    *pstrFolder = n != 0 && n <= kCandidateChars ? expanded : folder;
    return true;
}

// True when folder + "\wscript.exe" fits the candidate buffer and exists; the path goes to pstrPath.
bool TryScriptHost(const CStringA& strFolder, CStringA* pstrPath) {
    CStringA candidate = strFolder + "\\wscript.exe";
    if (candidate.GetLength() >= static_cast<int>(kCandidateChars)) return false;
    if (GetFileAttributesA(candidate) == INVALID_FILE_ATTRIBUTES) return false;
    *pstrPath = candidate;
    return true;
}

bool FindScriptHost(CStringA* pstrPath) {
    CStringA folder;
    if (ShellFolderExpanded(CSIDL_SYSTEM, &folder) && TryScriptHost(folder, pstrPath)) return true;
    if (ReadMachineString("Software\\Microsoft\\Windows Scripting Host\\Locations", "WScript", &folder) &&
        TryScriptHost(folder, pstrPath))
        return true;
    char directory[kCandidateChars] = {};
    UINT n = GetSystemDirectoryA(directory, kCandidateChars);
    if (n != 0 && n < kCandidateChars && TryScriptHost(directory, pstrPath)) return true;
    if (ShellFolderExpanded(CSIDL_WINDOWS, &folder) && TryScriptHost(folder, pstrPath)) return true;
    n = GetWindowsDirectoryA(directory, kCandidateChars);
    return n != 0 && n < kCandidateChars && TryScriptHost(directory, pstrPath);
}

// Filled on first success and never changed after, so the texts handed out stay valid.
std::mutex g_cacheLock;
CStringA g_ieCache;
CStringA g_scriptHostCache;

}  // namespace

const char* GetIEPath() {
    return CatchAtBoundary<const char*>("GetIEPath", "", "", [&]() -> const char* {
        std::lock_guard<std::mutex> lock(g_cacheLock);
        if (g_ieCache.IsEmpty()) {
            CStringA path;
            if (ReadMachineString("Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\IEXPLORE.EXE", nullptr, &path))
                g_ieCache = path;
        }
        return g_ieCache;
    });
}

const char* GetWScriptExePath() {
    return CatchAtBoundary<const char*>("GetWScriptExePath", "", "", [&]() -> const char* {
        std::lock_guard<std::mutex> lock(g_cacheLock);
        if (g_scriptHostCache.IsEmpty()) {
            CStringA path;
            if (FindScriptHost(&path)) g_scriptHostCache = path;
        }
        return g_scriptHostCache;
    });
}
