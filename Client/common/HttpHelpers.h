// The network layer of the client: the proxy for a URL, a GET as text (WinHTTP, else MSXML's
// request object), the one-line result of such a request, downloads through URL monikers with a
// time-out window, the upload of a file by PUT (WinINet), and the wipe of a file before it is
// deleted. Text arguments and results are 8-bit in the thread's ANSI code page.
//
// winhttp.h and wininet.h cannot share a translation unit, so this header includes neither.
#pragma once

#include <windows.h>

#include <memory>

#include <atlstr.h>

#include "LoggedUrl.h"

#include "MsxmlUuids.h"
#include "RzUtils.h"

// The agent text of the WinHTTP sessions.
inline constexpr wchar_t kCorvWinHttpAgent[] = L"Corvanelink Client/6.0";

// Where FindURLProxy found the proxy.
enum URLPROXYSOURCE {
    URLPROXY_WINHTTP_DEFAULT = 0,  // WinHTTP's default configuration
    URLPROXY_AUTO_DETECT = 1,      // automatic detection (WPAD)
    URLPROXY_IE_PROXY = 2,         // a specific proxy in the user's Internet Explorer settings
    URLPROXY_IE_SCRIPT = 3,        // the configuration script named in those settings
};

// The proxy and bypass lists for pszURL (empty when none). E_POINTER without the URL or an out
// text; else S_OK, or the HRESULT of the last step that failed (a proxy may still be returned).
HRESULT FindURLProxy(const char* pszURL, CStringA* pstrProxy, CStringA* pstrBypass, int* pnSource = nullptr);

// Whether HTTPGetText may fall back to MSXML's request object.
enum HTTPGETFALLBACK {
    HTTPGET_XMLHTTP_FALLBACK = 0,
    // WinHTTP only: MSXML's request object goes through WinINet, which keeps the URL and the
    // answer in the user's browser cache; requests that carry secrets never take that way.
    HTTPGET_WINHTTP_ONLY = 1,
};

// GETs pszURL as text through the proxy list (none: WinHTTP's default access); when WinHTTP gets
// no answer, through MSXML's request object without a proxy (unless told not to). A status
// other than 200 is no failure here: the caller judges it with LogRequestResult. On failure
// pstrText is unchanged.
HRESULT HTTPGetText(const char* pszURL, const char* pszProxy, const char* pszBypass, CStringA* pstrText,
                    int* pnStatus = nullptr, CStringA* pstrStatusText = nullptr,
                    HTTPGETFALLBACK fallback = HTTPGET_XMLHTTP_FALLBACK);

// Logs the result line of a request; true when hr succeeded and the status is 200. Callers set
// the status to -1 before the request, so that one that never got a status is reported by hr.
bool LogRequestResult(HRESULT hr, const char* pszName, const char* pszDescription, int nStatus,
                      const char* pszStatusText);

// Downloads pszURL to the file pszPath. A download that is slow for longer than the time-out
// shows the download window; Retry starts it again, Cancel ends it with E_ABORT. An HTTP answer
// other than 2xx fails with INET_E_DOWNLOAD_FAILURE.
HRESULT InternetDownloadToFile(const char* pszURL, const char* pszPath);

// The time-out of InternetDownloadToFile before the download window shows, in milliseconds.
inline constexpr unsigned long kDownloadTimeoutMs = 60000;
// Per-user REG_DWORD that replaces kDownloadTimeoutMs when it is not 0 (for tests).
inline constexpr char kDownloadTimeoutValue[] = "TestDownloadTimeoutMs";

// Downloads pszURL into memory by way of a temporary file "CVT*.tmp" that is always deleted.
// The buffer holds the bytes and a terminating zero; *pnLength the number of bytes. Null (and
// a length of 0) on any failure.
std::unique_ptr<char[]> InternetDownloadToBuffer(int* pnLength, const char* pszURL);

// PUTs the existing file pszLocalFile to pszRequestPath on the scheme, host and port of pszURL
// (http or https). 1 when the file was sent, 0 when a step failed. A missing file sends nothing.
int HttpSendReqEx(const char* pszRequestPath, const char* pszURL, const char* pszLocalFile);

// Overwrites the whole of an open file (read and write access) with 0x00, 0xFF, 0xAA, 0x55 and
// random bytes, flushing after each pass. The file keeps its size, stays open and in place.
void WipeFile(HANDLE hFile);

// MSXML's request object from one ProgID.
HRESULT CreateXmlHttpRequest(LPCOLESTR pszProgID, IXMLHTTPRequest** ppRequest);

// The HRESULT of a failed Win32 call's error code; E_FAIL when the call left no code.
inline HRESULT HResultFromWin32Error(DWORD dwError) {
    return dwError != ERROR_SUCCESS ? HRESULT_FROM_WIN32(dwError) : E_FAIL;
}
