/*
 * Decides at start-up whether the monitor can run, and fills the shared process state reached
 * through TheMonitor(). ValidateConfiguration opens the published key and runs CheckConfiguration.
 * Whatever the result, it then publishes the user app dir, closes the key and shows one error box
 * on failure. CheckConfiguration settles the product code (with a registry fallback), the polling
 * flag and the app-data folder, and calls CheckExportDir for every product but 'S'. That check
 * drops an unneeded per-user ExportDir before it reads the directory in use. It then creates the
 * directory with retries, proves it writable with a temporary file, and otherwise offers the
 * export-directory dialog.
 */
#include "ValidateConfiguration.h"

#include <shlobj.h>
#include <string.h>

#include <atlstr.h>

#include "CExportDirDlg.h"
#include "MonitorErrorBox.h"
#include "MonitorProcess.h"
#include "PathUtils.h"
#include "ProfilePath.h"
#include "PublishedValues.h"
#include "RzUtils.h"

namespace {

const CorvLogLevel kLogConfig = 8;
// Consulted only for product 'C': when this test flag is set, that product gets no polling through
// its own rule at 320.
const unsigned long kTestFlagNoPolling = 0x20;
// With 8 attempts and a 1000 ms pause between them, a folder that never appears costs about 7 s
// before giving up.
const int kCreateAttempts = 8;
const DWORD kCreateRetryMs = 1000;

// False both for a missing path and for one whose attributes cannot be read.
bool IsDirectory(const char* pszPath) {
    DWORD attributes = GetFileAttributesA(pszPath);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// True only for something that exists and is not a folder; CreateExportDir uses it to stop
// retrying a name that a file already holds.
bool ExistsAsFile(const char* pszPath) {
    DWORD attributes = GetFileAttributesA(pszPath);
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// "X:\..." or "\\server\...": a path that does not depend on the current folder.
bool IsFullPath(const CStringA& path) {
    // The length test comes before indexing [1] and [2], and the cast keeps isalpha defined for
    // chars above 127. "C:\Exports" passes; "C:Exports" and "Exports\x" do not.
    if (path.GetLength() >= 3 && path[1] == ':' && path[2] == '\\' && isalpha(static_cast<unsigned char>(path[0])))
        return true;
    return path.Left(2) == "\\\\";
}

CStringA WithoutTrailingBackslash(CStringA path) {
    while (path.GetLength() > 3 && path[path.GetLength() - 1] == '\\') path.Truncate(path.GetLength() - 1);
    return path;
}

void DeleteUserExportDir() {
    CCorvReg reg(HKEY_CURRENT_USER);
    // Only the per-user value is removed; when the key cannot be opened for setting values,
    // nothing is deleted.
    if (reg.OpenExisting(CORV_REG_KEY, KEY_SET_VALUE) == ERROR_SUCCESS) reg.DeleteValue("ExportDir");
}

// A per-user "ExportDir" that repeats the machine's, or points into another user's profile, goes.
void DropUserExportDirOverride() {
    CStringA user;
    // A missing or empty per-user value leaves nothing to drop.
    if (GetCorvRegStringValue("ExportDir", &user, CORVREG_USER_ONLY) != ERROR_SUCCESS || user.IsEmpty()) return;
    // Both values are expanded before the comparison, so a form with environment variables and its
    // expansion count as the same.
    RzUtilsExpandPath(user);
    CStringA machine;
    if (GetCorvRegStringValue("ExportDir", &machine, CORVREG_MACHINE_ONLY) == ERROR_SUCCESS && !machine.IsEmpty()) {
        RzUtilsExpandPath(machine);
        // CStringA equality is exact and case-sensitive: "C:\Exp" and "c:\exp" do not count as a
        // repeat.
        if (machine == user) {
            RzUtilsLog(kLogConfig, "Per-user export directory '%s' repeats the machine's; removed", user.GetString());
            DeleteUserExportDir();
            return;
        }
    }
    char profile[MAX_PATH] = {};
    // When the profile folder cannot be found, the other-profile test is skipped and the value
    // stays.
    if (SUCCEEDED(SHGetFolderPathA(nullptr, CSIDL_PROFILE, nullptr, SHGFP_TYPE_CURRENT, profile)) &&
        IsInOtherUsersProfile(user, profile)) {
        RzUtilsLog(kLogConfig, "Per-user export directory '%s' lies in another user's profile; removed",
                   user.GetString());
        DeleteUserExportDir();
    }
}

CStringA CurrentExportDir() {
    // Refreshed before each read. CheckExportDir calls this again after the dialog, so an entry
    // saved there is what it reads.
    RzUtilsRefreshExportDir();
    CStringA dir;
    RzUtilsGetExportDir(&dir, true);
    return dir;
}

// Creates the folder with its parents, trying again for a while (a network drive may come late);
// a path that can never become a folder is not tried again.
void CreateExportDir(const CStringA& dir) {
    const CStringA folder = WithoutTrailingBackslash(dir);
    if (!IsFullPath(folder)) {
        RzUtilsLog(kLogConfig, "Export directory '%s' is not a full path; not created", dir.GetString());
        return;
    }
    // The loop condition tests the path as given, so a folder that already exists gets no attempt
    // at all.
    for (int attempt = 1; attempt <= kCreateAttempts && !IsDirectory(dir); ++attempt) {
        RzUtilsCreateDirectoryPath(folder);
        // Stops retrying once the folder exists, when a file holds the name, or when the path is
        // MAX_PATH or longer; waiting changes none of these.
        if (IsDirectory(dir) || ExistsAsFile(folder) || folder.GetLength() >= MAX_PATH) break;
        // No pause after the last attempt.
        if (attempt < kCreateAttempts) Sleep(kCreateRetryMs);
    }
}

// A temporary file made, opened for writing and deleted in the folder.
bool CanWriteIn(const CStringA& dir) {
    char path[MAX_PATH + 1] = {};
    // With a unique number of 0, GetTempFileNameA creates the file itself, so success already
    // shows that the folder accepts a new file.
    if (!GetTempFileNameA(dir, "DOV", 0, path)) return false;
    HANDLE hFile = CreateFileA(path, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    bool opened = hFile != INVALID_HANDLE_VALUE;
    if (opened) CloseHandle(hFile);
    // DeleteFileA runs first, so the file is removed even when it could not be opened; both steps
    // must succeed.
    return DeleteFileA(path) && opened;
}

bool CheckExportDir() {
    DropUserExportDirOverride();
    CStringA dir = CurrentExportDir();
    // An empty setting is not created; it falls through to EXPORTDIR_NOT_SET.
    if (!dir.IsEmpty()) CreateExportDir(dir);
    if (IsDirectory(dir) && CanWriteIn(dir)) return true;

    // Example: "" gives NOT_SET; "E:\gone\" with no such folder gives MISSING; an existing folder
    // that failed the write test gives NOT_WRITABLE.
    ExportDirProblem problem = dir.IsEmpty()         ? EXPORTDIR_NOT_SET
                               : !IsDirectory(dir)   ? EXPORTDIR_MISSING
                                                     : EXPORTDIR_NOT_WRITABLE;
    CExportDirDlg dialog(problem, dir);
    // On cancel, dir keeps the failing value, which fails the test below unless the folder has
    // appeared in the meantime.
    if (dialog.DoModal(GetActiveWindow()) == IDOK) dir = CurrentExportDir();
    // After the dialog only the folder's existence is checked, not writing.
    if (IsDirectory(dir)) return true;
    RzUtilsLog(kLogConfig, "Invalid export directory: '%s'", dir.GetString());
    return false;
}

bool CheckConfiguration(HKEY hPublished) {
    MonitorProcess& monitor = TheMonitor();
    monitor.productCode = RzUtilsGetDOVProductCode();
    // Published before the product code is judged, so it is written even when the product turns
    // out to be unknown.
    if (hPublished) PublishLaunchCommand(hPublished);
    if (monitor.productCode == 0) {
        CStringA type;
        GetCorvRegStringValue("CVLSoftwareType", &type, CORVREG_USER_THEN_MACHINE);
        // Reached only when no product code was found. MakeUpper changes type in place, so "sw"
        // and "Sw" also give 'S'.
        if (type.MakeUpper() == "SW") monitor.productCode = 'S';
    }
    const char product = monitor.productCode;
    monitor.is98 = RzUtilsGetIs98();
    // Worked cases: 'C' without the test flag always polls; 'S' never polls; 'D' and 'E' always
    // poll; 'A' polls only when is98 is true.
    monitor.pollingEnabled = monitor.is98 && product != 'S';
    if (product == 'C' && !RzUtilsIsTestFlagSet(kTestFlagNoPolling)) monitor.pollingEnabled = true;
    if (product == 'D' || product == 'E') monitor.pollingEnabled = true;

    if (strcmp(ProdCodeToProdName(product), "Unknown") == 0) {
        // A zero code is logged as a space, so the message still has a character there.
        RzUtilsLog(kLogConfig, "Unrecognized product code '%c'", product ? product : ' ');
        return false;
    }
    RzUtilsGetCorvAppDataDir(&monitor.appDataDir);
    // Product 'S' skips the export-directory check entirely, because || short-circuits.
    return product == 'S' || CheckExportDir();
}

}  // namespace

bool ValidateConfiguration() {
    // May be null; then nothing is published and only the checks run.
    HKEY hPublished = OpenPublishedKey();
    bool ok = CheckConfiguration(hPublished);
    // Published after the export-directory check, pass or fail, so that the agency-management
    // system reads the directory now in use.
    if (hPublished) {
        PublishUserAppDir(hPublished);
        RegCloseKey(hPublished);
    }
    // One box covers every failure, including an export directory that the dialog did not repair.
    if (!ok)
        MonitorErrorBox(
            "The Corvanelink registry information is incomplete or corrupted; please re-install Corvanelink");
    return ok;
}
