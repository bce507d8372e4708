// The client's folders: application data, export directory, installation, and its version.
#include <shlobj.h>

#include <memory>
#include <mutex>

#include "LaunchCommand.h"
#include "NetworkDrive.h"
#include "CatchAtBoundary.h"
#include "PathUtils.h"
#include "RzUtils.h"

namespace {

// Guards the three cached values below: RzUtilsGetExportDir and RzUtilsGetInstallDir fill them
// once, and RzUtilsRefreshExportDir clears the export ones.
std::mutex g_cacheLock;
CStringA g_exportDir;          // unexpanded, ending in "\"
char g_exportDirProduct = 0;   // kept once it is non-zero
CStringA g_installDir;

void AppendBackslash(CStringA* pstrDir) {
    // An empty path stays empty rather than becoming a bare "\".
    if (!pstrDir->IsEmpty() && (*pstrDir)[pstrDir->GetLength() - 1] != '\\') *pstrDir += '\\';
}

// The folder of the running program's file, ending in "\"; empty (and logged) when unknown.
CStringA ProgramFolder() {
    char path[MAX_PATH + 1] = {};
    // One byte is kept spare in the zero-filled buffer, so the name stays terminated even when it
    // is cut at MAX_PATH.
    DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    if (n == 0) {
        RzUtilsLogError(GetLastError(), 0x800, "RzUtilsGetInstalledInVersion GetModuleFileName");
        return CStringA();
    }
    int last = FindLastBackslash(path);
    // Taking last + 1 characters keeps the trailing backslash in the folder; a negative index
    // gives an empty result.
    return last < 0 ? CStringA() : CStringA(path, last + 1);
}

bool ReadVersionResource(const CStringA& strFile, bool bFileVersion, CStringA* pstrVersion) {
    DWORD ignored = 0;
    // A size of 0 means the file has no version resource or could not be read.
    DWORD size = GetFileVersionInfoSizeA(strFile, &ignored);
    if (size == 0) return false;
    std::unique_ptr<BYTE[]> data(new BYTE[size]);
    if (!GetFileVersionInfoA(strFile, 0, size, data.get())) return false;
    char query[64] = "\\StringFileInfo\\040904E4\\";
    strcat(query, bFileVersion ? "FileVersion" : "ProductVersion");
    char* text = nullptr;
    UINT length = 0;
    // Also fails when the string table lacks the value, leaving *pstrVersion untouched.
    if (!VerQueryValueA(data.get(), query, reinterpret_cast<void**>(&text), &length) || !text) return false;
    *pstrVersion = text;
    return true;
}

}  // namespace

void RzUtilsGetAppDataDir(CStringA* pstrDir) {
    if (!pstrDir) return;
    char folder[MAX_PATH + 1] = {};
    if (FAILED(SHGetFolderPathA(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, folder))) return;
    CStringA dir(folder);
    // An application-data folder on a network share is turned into a mapped-drive path when a
    // drive maps it; otherwise the UNC path stays.
    if (dir.Left(2) == "\\\\") {
        CStringA drivePath;
        if (UNCPathToDrivePath(dir, &drivePath)) dir = drivePath;
    }
    AppendBackslash(&dir);
    *pstrDir = dir;
}

void RzUtilsGetCorvAppDataDir(CStringA* pstrDir) {
    CatchAtBoundary("RzUtilsGetCorvAppDataDir", [&] {
        if (!pstrDir) return;
        pstrDir->Empty();
        RzUtilsGetAppDataDir(pstrDir);
        // Without an application-data folder the result stays empty instead of becoming a relative
        // path.
        if (pstrDir->IsEmpty()) return;
        AppendBackslash(pstrDir);
        *pstrDir += "DOV Services\\Corvanelink\\";
    });
}

void RzUtilsGetExportDir(CStringA* pstrDir, bool bExpand) {
    CatchAtBoundary("RzUtilsGetExportDir", [&] {
        if (!pstrDir) return;
        std::unique_lock<std::mutex> lock(g_cacheLock);
        // Computed once and cached unexpanded; the product code is read once and kept until a
        // refresh.
        if (g_exportDir.IsEmpty()) {
            if (!g_exportDirProduct) g_exportDirProduct = RzUtilsGetDOVProductCode();
            CStringA dir;
            // For product code 'E' the folder always lies under application data, and the
            // ExportDir registry value is not read.
            if (g_exportDirProduct == 'E') {
                RzUtilsGetAppDataDir(&dir);
                if (!dir.IsEmpty()) dir += "Rz\\";
            } else {
                // An unreadable or empty ExportDir falls back to the client's application-data
                // folder.
                if (GetCorvRegStringValue("ExportDir", &dir, CORVREG_USER_THEN_MACHINE) != ERROR_SUCCESS || dir.IsEmpty())
                    RzUtilsGetCorvAppDataDir(&dir);
                AppendBackslash(&dir);
            }
            g_exportDir = dir;
        }
        // A failed lookup is not cached, so the next call tries again, and *pstrDir is left
        // untouched.
        if (g_exportDir.IsEmpty()) return;
        CStringA dir = g_exportDir;
        // Expansion works on a copy outside the lock, so the cache always keeps the unexpanded
        // form.
        lock.unlock();
        if (bExpand) RzUtilsExpandPath(dir);
        *pstrDir = dir;
    });
}

void RzUtilsRefreshExportDir() {
    std::lock_guard<std::mutex> lock(g_cacheLock);
    // Clearing both makes the next RzUtilsGetExportDir read the product code and the registry
    // again.
    g_exportDir.Empty();
    g_exportDirProduct = 0;
}

void RzUtilsGetInstallDir(CStringA* pstrDir) {
    CatchAtBoundary("RzUtilsGetInstallDir", [&] {
        if (!pstrDir) return;
        std::lock_guard<std::mutex> lock(g_cacheLock);
        // Cached once found; an empty launch program leaves the cache empty, and *pstrDir then
        // receives the empty text.
        if (g_installDir.IsEmpty()) {
            // The folder of the launch command's program, not of the command as written: the
            // command may quote its program, hold environment strings, or carry arguments.
            const CStringA program = ReadLaunchCommand().program;
            if (!program.IsEmpty()) {
                CStringA folder;
                // When no folder can be taken from the program path, the program path itself is
                // cached.
                g_installDir = RzUtilsGetFolderOfPath(program, false, &folder) ? folder : program;
            }
        }
        *pstrDir = g_installDir;
    });
}

void RzUtilsGetLaunchCommand(CStringA* pstrCommand) {
    CatchAtBoundary("RzUtilsGetLaunchCommand", [&] {
        if (!pstrCommand) return;
        // Environment strings are expanded only when the value was read and is non-empty.
        if (GetCorvRegStringValue("ZEPLaunchCMD", pstrCommand, CORVREG_USER_THEN_MACHINE) == ERROR_SUCCESS &&
            !pstrCommand->IsEmpty())
            RzUtilsExpandPath(*pstrCommand);
    });
}

void RzUtilsGetInstalledVersion(CStringA* pstrVersion, bool bFileVersion) {
    CatchAtBoundary("RzUtilsGetInstalledVersion", [&] {
        if (!pstrVersion) return;
        // The registry Version value wins; the DLL's version resource is read only when that value
        // is missing or empty.
        if (GetCorvRegStringValue("Version", pstrVersion, CORVREG_USER_THEN_MACHINE) == ERROR_SUCCESS &&
            !pstrVersion->IsEmpty())
            return;
        pstrVersion->Empty();
        CStringA folder;
        RzUtilsGetInstallDir(&folder);
        // Without an install folder, the folder of the running program is searched instead.
        if (folder.IsEmpty()) folder = ProgramFolder();
        if (folder.IsEmpty()) return;
        ReadVersionResource(folder + "CorvCli.DLL", bFileVersion, pstrVersion);
    });
}
