/*
 * Writes the diary content for a product and starts that product's import program. WriteDiaryFile
 * gets a path from DiaryFilePath, writes it with WriteWhole, and for 'H' renames the temporary
 * file to ".al3". A failure removes the file written so far and returns an HRESULT built from the
 * last Win32 error. StartDiaryImport reads the DiaryProgram registry value, builds the product's
 * command line and launches it. When nothing starts, it logs and shows an error message.
 */
#include "DiaryFile.h"

#include "PathUtils.h"
#include "RzUtils.h"
#include "ScopedHandle.h"
#include "ShowErrorMessage.h"

namespace diary {

const char kUploadFolder[] = "C:\\VORAX\\UPLOAD";

namespace {

const CorvLogLevel kLogError = 0x00000020;
const CorvLogLevel kLogTrace = 0x30000020;
const char kClose[] = "CRequest::LogRequestClose";

// HRESULT_FROM_WIN32(0) is S_OK, so a zero last error becomes ERROR_GEN_FAILURE and a failure is
// never reported as success.
HRESULT LastErrorResult() {
    const DWORD error = GetLastError();
    return HRESULT_FROM_WIN32(error ? error : ERROR_GEN_FAILURE);
}

// The file under its final name for 'A' and 'B'; for 'H' a new temporary name in the upload
// folder (GetTempFileName creates the empty file).
HRESULT DiaryFilePath(char product, const CStringA& exportDir, CStringA* path, bool* created) {
    *created = false;
    // Every product other than 'H' writes diary.al3 in the export directory, replacing any earlier
    // one.
    if (product != 'H') {
        *path = exportDir + "diary.al3";
        return S_OK;
    }
    char temp[MAX_PATH + 1] = {};
    // With uUnique 0, GetTempFileName creates an empty file with a ".tmp" extension, which is why
    // created must be set and the file removed on later failure.
    if (!GetTempFileNameA(kUploadFolder, "CVD", 0, temp)) {
        const HRESULT hr = LastErrorResult();
        RzUtilsLogError(GetLastError(), kLogError, "%s GetTempFileName(%s)", kClose, kUploadFolder);
        return hr;
    }
    *path = temp;
    *created = true;
    return S_OK;
}

// Every ".tmp" of the path turned into ".al3".
CStringA Al3Name(const CStringA& tempPath) {
    CStringA name = tempPath;
    // Replaces every occurrence: "...\CVD1A2B.tmp" becomes "...\CVD1A2B.al3".
    name.Replace(".tmp", ".al3");
    return name;
}

// Writes and flushes the whole content; on failure the file is deleted as it closes.
HRESULT WriteWhole(const CStringA& path, const std::string& content) {
    // DELETE access is required for the disposition set on failure below. CREATE_ALWAYS truncates
    // an existing file, and share mode 0 keeps other openers out while writing.
    CScopedHandle file(CreateFileA(path, GENERIC_WRITE | DELETE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.IsValid()) {
        const HRESULT hr = LastErrorResult();
        RzUtilsLogError(GetLastError(), kLogError, "%s create of diary file '%s'", kClose, path.GetString());
        return hr;
    }
    DWORD written = 0;
    // A short write counts as a failure, the same as a failed WriteFile or flush.
    if (WriteFile(file.Get(), content.data(), static_cast<DWORD>(content.size()), &written, nullptr) &&
        written == content.size() && FlushFileBuffers(file.Get()))
        return S_OK;
    const HRESULT hr = LastErrorResult();
    RzUtilsLogError(GetLastError(), kLogError, "%s write of diary file '%s'", kClose, path.GetString());
    // Marks the file for deletion. It disappears when CScopedHandle closes the handle at the end
    // of the function.
    FILE_DISPOSITION_INFO dispose = {TRUE};
    SetFileInformationByHandle(file.Get(), FileDispositionInfo, &dispose, sizeof dispose);
    return hr;
}

}  // namespace

bool ProductHasDiary(char product) { return product == 'A' || product == 'B' || product == 'H'; }

HRESULT WriteDiaryFile(char product, const CStringA& exportDir, const std::string& content, CStringA* path) {
    bool created = false;
    CStringA target;
    HRESULT hr = DiaryFilePath(product, exportDir, &target, &created);
    if (FAILED(hr)) return hr;
    hr = WriteWhole(target, content);
    if (FAILED(hr)) {
        // Needed when CreateFile itself failed on the temporary file, which GetTempFileName had
        // already created. A failed write is removed by WriteWhole's disposition.
        if (created) DeleteFileA(target);
        return hr;
    }
    if (product == 'H') {
        const CStringA al3 = Al3Name(target);
        // Without MOVEFILE_REPLACE_EXISTING, an existing ".al3" of the same name makes the rename
        // fail, and the temporary file is then deleted.
        if (!MoveFileExA(target, al3, MOVEFILE_WRITE_THROUGH)) {
            hr = LastErrorResult();
            RzUtilsLogError(GetLastError(), kLogError, "%s rename of '%s' to '%s'", kClose, target.GetString(),
                            al3.GetString());
            DeleteFileA(target);
            return hr;
        }
        target = al3;
    }
    *path = target;
    return S_OK;
}

CStringA DiaryImportCommandLine(char product, const CStringA& program, const CStringA& diaryPath) {
    // 'A' runs with fixed arguments and ignores diaryPath. 'B' gets the quoted diary path. Any
    // other product, 'H' included, gets an empty line, and no import is started.
    if (product == 'A') return "\"" + program + "\" -t al3 -v corvanelink -p ciintfrm.asp";
    if (product == 'B') return "\"" + program + "\" \"" + diaryPath + "\"";
    return CStringA();
}

bool StartDiaryImport(char product, const CStringA& diaryPath) {
    CStringA program;
    GetCorvRegStringValue("DiaryProgram", &program, CORVREG_USER_THEN_MACHINE);
    RzUtilsExpandPath(program);
    CStringA command = DiaryImportCommandLine(product, program, diaryPath);
    if (command.IsEmpty()) return false;
    // The length plus one copies the terminating null, giving CreateProcessA a writable,
    // terminated buffer.
    std::string line(command.GetString(), static_cast<size_t>(command.GetLength()) + 1);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    // An empty DiaryProgram value skips CreateProcessA and goes straight to the error path below.
    PROCESS_INFORMATION info = {};
    // The import program gets none of this process's handles (the browser's or the agent's).
    if (!program.IsEmpty() &&
        CreateProcessA(program, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) {
        RzUtilsLog(kLogTrace, "%s diary-import launch success: %s", kClose, command.GetString());
        CloseHandle(info.hThread);
        CloseHandle(info.hProcess);
        return true;
    }
    // Reached both when no program is configured and when the launch fails. The user sees the
    // command that was attempted.
    RzUtilsLogError(GetLastError(), kLogError, "%s CreateProcess(%s)", kClose, command.GetString());
    ShowErrorMessage("Diary import command failed:\n  " + command +
                     "\nPlease check your management system configuration.");
    return false;
}

}  // namespace diary
