/*
 * Starts a caller's upload script under wscript.exe. RunUploadScript refuses host options in the
 * parameters, then checks the file against the export-directory rule and confirms that it exists.
 * It writes the script text under a fresh temporary name in the export directory and runs
 * wscript.exe on it with the parameters appended unchanged. It returns without waiting for the
 * script.
 */
#include "UploadScript.h"

#include <shellapi.h>

#include <string>

#include "ExportDirPath.h"
#include "HttpHelpers.h"
#include "ScopedHandle.h"

namespace {

// The script host reads every argument that begins with "//" as one of its own options
// ("//E:", "//H:", "//Job:"), wherever it stands.
bool HasHostOption(BSTR parameters) {
    if (!parameters || SysStringLen(parameters) == 0) return false;
    // "x " fills the program-name slot, which CommandLineToArgvW parses by other rules, so the
    // real parameters are read from index 1 as the script host will see them. A line that cannot
    // be parsed counts as holding an option.
    std::wstring line = L"x " + std::wstring(parameters, SysStringLen(parameters));
    int count = 0;
    LPWSTR* args = CommandLineToArgvW(line.c_str(), &count);
    if (!args) return true;
    bool found = false;
    for (int i = 1; i < count && !found; ++i) found = wcsncmp(args[i], L"//", 2) == 0;
    LocalFree(args);
    return found;
}

CStringA Narrow(BSTR text) { return CStringA(text, text ? static_cast<int>(SysStringLen(text)) : 0); }

}  // namespace

HRESULT RunUploadScript(const UploadScriptCaller& caller, BSTR file, BSTR script, BSTR parameters) {
    if (HasHostOption(parameters)) return E_INVALIDARG;
    const CStringA path = Narrow(file);
    const HRESULT rule = ValidateExportDirPath(path);
    if (FAILED(rule)) return rule;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(path, &found);
    if (search == INVALID_HANDLE_VALUE) return rule;
    FindClose(search);

    CStringA exportDir;
    RzUtilsGetExportDir(&exportDir, true);
    char temp[MAX_PATH + 1] = {};
    if (!GetTempFileNameA(exportDir, caller.tempPrefix, 0, temp)) return HResultFromWin32Error(GetLastError());
    // GetTempFileNameA creates the .tmp file to reserve its name; that file is deleted, and only
    // the name with ".js" added is used.
    DeleteFileA(temp);
    const CStringA scriptPath = CStringA(temp) + ".js";
    {
        // OPEN_ALWAYS may open an existing file, and SetEndOfFile at offset 0 empties it before
        // the write.
        CScopedHandle out(CreateFileA(scriptPath, GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!out.IsValid()) return HResultFromWin32Error(GetLastError());
        const CStringA text = Narrow(script);
        DWORD written = 0;
        if (!SetEndOfFile(out.Get()) ||
            !WriteFile(out.Get(), text.GetString(), static_cast<DWORD>(text.GetLength()), &written, nullptr)) {
            const DWORD error = GetLastError();
            out.Close();
            DeleteFileA(scriptPath);
            return HResultFromWin32Error(error);
        }
    }

    // By this point the block above has closed the unshared write handle, so wscript.exe can open
    // the script.
    const CStringA host = GetWScriptExePath();
    CStringA commandLine = "\"" + host + "\" \"" + scriptPath + "\" " + Narrow(parameters);
    RzUtilsLog(caller.category | 0x30000000, "%s - createprocess: %s %s", caller.name, host.GetString(),
               commandLine.GetString());
    // CreateProcessA may change the command-line buffer it is given, so it gets commandLine's
    // writable buffer, which is released on both paths before the string is read again.
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    // The script inherits nothing of its caller's: a page's process holds pipes and files that
    // must end when the page lets them go.
    if (!CreateProcessA(host, commandLine.GetBuffer(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process)) {
        const DWORD error = GetLastError();
        commandLine.ReleaseBuffer();
        RzUtilsLogError(error, caller.category, "%s CreateProcess(%s %s)", caller.name, host.GetString(),
                        commandLine.GetString());
        DeleteFileA(scriptPath);
        return HResultFromWin32Error(error);
    }
    commandLine.ReleaseBuffer();
    RzUtilsLog(caller.category | 0x30000000, "%s - created new process %lu", caller.name, process.dwProcessId);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return S_OK;
}
