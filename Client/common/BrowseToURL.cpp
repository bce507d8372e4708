// Opening a URL in the user's browser.
#include <windows.h>
#include <shellapi.h>

#include <string>
#include <vector>

#include "IEFrame.h"
#include "CatchAtBoundary.h"
#include "LoggedUrl.h"
#include "RzUtils.h"
#include "WindowsVersion.h"

namespace {

const char kName[] = "BrowseToURL";
const CorvLogLevel kDetail = 0x30000000;
// The protected-mode attempt logs under its own category.
const CorvLogLevel kProtectedModeTrace = 0x30000010;

// HRESULT_FROM_WIN32(0) is S_OK, so a failure that left no error code would read as success; it
// becomes E_FAIL instead.
HRESULT FromLastError(DWORD error) { return error ? HRESULT_FROM_WIN32(error) : E_FAIL; }

// The URL with every character that would end a command-line argument percent-encoded: blanks,
// double quotation marks and control characters.
CStringA OneArgument(const char* pszURL) {
    CStringA text;
    for (const char* p = pszURL; *p; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        // Left unquoted after the program name, a blank would split the URL into two arguments and
        // a quote would start quoting, so "a b" becomes "a%20b".
        if (c == ' ' || c == '"' || c < 0x20 || c == 0x7F)
            text.AppendFormat("%%%02X", c);
        else
            text += static_cast<char>(c);
    }
    return text;
}

// The shell opens "microsoft-edge:" + URL. No error box: an unknown scheme must fail, not wait
// for a user who may never see the box.
HRESULT OpenAsEdgeLink(CorvLogLevel level, const char* pszURL, const CStringA& strLogged) {
    CStringA file = CStringA("microsoft-edge:") + pszURL;
    SHELLEXECUTEINFOA info = {};
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_FLAG_NO_UI;
    info.lpFile = file;
    info.nShow = SW_SHOWNORMAL;
    // Cleared first, so a failure that sets no error code reaches FromLastError as 0.
    SetLastError(ERROR_SUCCESS);
    // ShellExecuteEx can return TRUE yet report failure with an hInstApp of 32 or less, so both
    // are checked.
    if (ShellExecuteExA(&info) && reinterpret_cast<INT_PTR>(info.hInstApp) > 32) {
        RzUtilsLog(level | kDetail, "%s ShellExecuteEx() success", kName);
        return S_OK;
    }
    DWORD error = GetLastError();
    RzUtilsLogError(error, level, "%s ShellExecuteEx(%s)", kName, strLogged.GetString());
    return FromLastError(error);
}

HRESULT OpenWithProtectedModeLauncher(CorvLogLevel level, const char* pszURL, const CStringA& strLogged) {
    RzUtilsLog(kProtectedModeTrace, "%s IELaunchURL(%s)", kName, strLogged.GetString());
    int n = MultiByteToWideChar(CP_ACP, 0, pszURL, -1, nullptr, 0);
    // A failed conversion leaves a one-character string holding only the terminator, so the
    // launcher gets an empty URL rather than a null pointer.
    std::wstring wide(n > 0 ? n : 1, L'\0');
    if (n > 0) MultiByteToWideChar(CP_ACP, 0, pszURL, -1, &wide[0], n);
    PROCESS_INFORMATION process = {};
    IELAUNCHURLINFO launch = {sizeof launch, 0, 0};
    HRESULT hr = CallIELaunchURL(wide.c_str(), &process, &launch);
    if (FAILED(hr)) {
        RzUtilsLog(level, "%s IELaunchURL(%s) failed, hr=0x%08lx", kName, strLogged.GetString(), hr);
        return hr;
    }
    // On success the launcher's thread and process handles belong to the caller to close, and they
    // are not needed here.
    if (process.hThread) CloseHandle(process.hThread);
    if (process.hProcess) CloseHandle(process.hProcess);
    return hr;
}

// Internet Explorer started by its registered path, the URL as its one argument. The browser
// inherits no handle of the caller's.
HRESULT StartInternetExplorer(CorvLogLevel level, const char* pszURL) {
    const CStringA program = GetIEPath();
    const CStringA argument = OneArgument(pszURL);
    // The program is quoted and the URL is not; the log line uses the UrlWithoutQuery form of the
    // argument instead of the full URL.
    const CStringA commandLine = "\"" + program + "\" " + argument;
    const CStringA logged = "\"" + program + "\" " + UrlWithoutQuery(argument);
    RzUtilsLog(level | kDetail, "%s - createprocess: %s %s", kName, program.GetString(), logged.GetString());

    // CreateProcessA takes the command line as a writable char*, so a copy that includes its
    // terminator is passed rather than the CStringA.
    std::vector<char> buffer(commandLine.GetString(), commandLine.GetString() + commandLine.GetLength() + 1);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessA(program, buffer.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
        DWORD error = GetLastError();
        RzUtilsLogError(error, level, "%s CreateProcess(%s %s)", kName, program.GetString(), logged.GetString());
        return FromLastError(error);
    }
    RzUtilsLog(level | kDetail, "%s created process ID %d", kName, static_cast<int>(process.dwProcessId));
    // The new process keeps running; only this process's handles to it are closed.
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return S_OK;
}

}  // namespace

HRESULT BrowseToURL(CorvLogLevel level, const char* pszURL, const char* pszCaller) {
    return CatchAtComBoundary("BrowseToURL", [&]() -> HRESULT {
        // A null URL fails before anything is logged.
        if (!pszURL) return E_INVALIDARG;
        const CStringA logged = UrlWithoutQuery(pszURL);
        RzUtilsLog(level | kDetail, "%s(%s, %s)", kName, pszCaller ? pszCaller : "", logged.GetString());
        // On Vista or later the Edge link is tried first, then the protected-mode launcher. If
        // both fail, and always on older systems, Internet Explorer is started by its path, and
        // that result is returned.
        if (RzUtilsIsVistaOrLater()) {
            if (SUCCEEDED(OpenAsEdgeLink(level, pszURL, logged))) return S_OK;
            HRESULT hr = OpenWithProtectedModeLauncher(level, pszURL, logged);
            if (SUCCEEDED(hr)) return hr;
        }
        return StartInternetExplorer(level, pszURL);
    });
}
