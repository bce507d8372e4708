/*
 * Starts a downloaded program only after its Authenticode signature verifies. StartVerifiedProgram
 * widens the path and opens the file with read-only sharing. It then has VerifyFileSignature check
 * the file through that handle and creates the process while the handle is still open; the handle
 * closes when the function returns.
 */
#include "UpdateProgram.h"

#include <softpub.h>
#include <wintrust.h>

#include <string>

#include "HttpHelpers.h"
#include "RzUtils.h"
#include "ScopedHandle.h"

namespace {

const CorvLogLevel kErrorLevel = 0x100;
const CorvLogLevel kThreadLevel = 0x30000100;

std::wstring Widened(const char* text) {
    int n = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    // n counts the terminator: for "ab", n is 3, so the buffer gets 3 characters and is cut back
    // to 2. A failed or empty conversion gives an empty string.
    std::wstring wide(n > 1 ? static_cast<size_t>(n) : 1, L'\0');
    if (n > 1) MultiByteToWideChar(CP_ACP, 0, text, -1, &wide[0], n);
    wide.resize(n > 1 ? static_cast<size_t>(n - 1) : 0);
    return wide;
}

}  // namespace

LONG VerifyFileSignature(HANDLE hFile, const wchar_t* pwszPath) {
    WINTRUST_FILE_INFO file = {};
    file.cbStruct = sizeof file;
    file.pcwszFilePath = pwszPath;
    file.hFile = hFile;
    WINTRUST_DATA data = {};
    data.cbStruct = sizeof data;
    data.dwUIChoice = WTD_UI_NONE;
    data.fdwRevocationChecks = WTD_REVOKE_NONE;
    data.dwUnionChoice = WTD_CHOICE_FILE;
    data.pFile = &file;
    data.dwStateAction = WTD_STATEACTION_VERIFY;
    GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    LONG result = WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
    data.dwStateAction = WTD_STATEACTION_CLOSE;
    // The second call, with WTD_STATEACTION_CLOSE, releases the state that the verify call kept;
    // its own result is ignored.
    WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
    return result;
}

HRESULT StartVerifiedProgram(const char* pszPath) {
    if (!pszPath || !*pszPath) return E_INVALIDARG;
    const std::wstring path = Widened(pszPath);
    // Held without write or delete sharing until the program has started: what was verified
    // is what runs.
    CScopedHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.IsValid())
        return HResultFromWin32Error(
            RzUtilsLogError(GetLastError(), kErrorLevel, "CSSOScript::UpdateThreadProc CreateFile()"));

    LONG trust = VerifyFileSignature(file.Get(), path.c_str());
    if (trust != ERROR_SUCCESS) {
        // The handle was opened without delete sharing, so it must be closed first or DeleteFileW
        // would fail.
        file.Reset();
        DeleteFileW(path.c_str());
        RzUtilsLogError(static_cast<unsigned long>(trust), kErrorLevel, "CSSOScript::UpdateThreadProc WinVerifyTrust()");
        // Positive results are Win32 codes and get wrapped as HRESULTs; negative ones already are
        // HRESULTs and pass through unchanged.
        return trust > 0 ? HRESULT_FROM_WIN32(static_cast<unsigned long>(trust)) : static_cast<HRESULT>(trust);
    }

    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info = {};
    if (!CreateProcessW(path.c_str(), nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info))
        return HResultFromWin32Error(
            RzUtilsLogError(GetLastError(), kErrorLevel, "CSSOScript::UpdateThreadProc CreateProcess()"));
    RzUtilsLog(kThreadLevel, "CSSOScript::UpdateThreadProc - createprocess:success");
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    return S_OK;
}
