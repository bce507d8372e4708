// A download to a file through URL monikers, watched by CBSCTimeout: a slow download shows the
// download window, whose Retry starts the download again and whose Cancel ends it.
#include <windows.h>
#include <shlwapi.h>
#include <urlmon.h>
#include <wininet.h>

#include <new>

#include "CBSCTimeout.h"
#include "CorvRegValues.h"
#include "HttpHelpers.h"

namespace {

unsigned long DownloadTimeoutMs() {
    unsigned long ms = ReadCorvRegDWORD(kDownloadTimeoutValue, CORVREG_USER_ONLY, 0);
    return ms != 0 ? ms : kDownloadTimeoutMs;
}

bool IsHttpSuccess(DWORD dwStatus) { return dwStatus == 0 || (dwStatus >= 200 && dwStatus < 300); }

}  // namespace

HRESULT InternetDownloadToFile(const char* pszURL, const char* pszPath) {
    if (!pszURL || !pszPath) return E_POINTER;
    const CStringA logUrl = UrlWithoutQuery(pszURL);
    RzUtilsLog(0x30000080, "InternetDownloadToFile: downloading '%s' to '%s'", logUrl.GetString(), pszPath);

    // Owned by its references: URL monikers hold it while they bind, and it holds the window's
    // thread, which ends before the object is gone.
    CComObjectNoLock<CBSCTimeout>* pTimeout = new (std::nothrow) CComObjectNoLock<CBSCTimeout>;
    if (!pTimeout) return E_OUTOFMEMORY;
    CComPtr<IBindStatusCallback> callback;
    pTimeout->QueryInterface(__uuidof(IBindStatusCallback), reinterpret_cast<void**>(&callback));
    pTimeout->SetTimeout(DownloadTimeoutMs());
    char host[257] = {};
    DWORD cchHost = sizeof host;
    if (SUCCEEDED(UrlGetPartA(pszURL, host, &cchHost, URL_PART_HOSTNAME, 0))) pTimeout->SetHostName(host);

    pTimeout->SetNoCacheWrite(true);
    DeleteUrlCacheEntryA(pszURL);
    pTimeout->SetRetry(true);

    // Cancel, or an abort by URL monikers themselves, ends the loop with E_ABORT; Retry starts
    // the download again.
    HRESULT hr = E_ABORT;
    while (hr == E_ABORT && pTimeout->RetryRequested()) {
        pTimeout->SetRetry(false);  // only a Retry during this attempt asks for another
        hr = URLDownloadToFileA(nullptr, pszURL, pszPath, 0, callback);
        if (SUCCEEDED(hr) && !IsHttpSuccess(pTimeout->HttpStatus())) {
            RzUtilsLog(0x80, "InternetDownloadToFile(%s) HTTP status %lu", logUrl.GetString(), pTimeout->HttpStatus());
            hr = INET_E_DOWNLOAD_FAILURE;
        } else if (SUCCEEDED(hr) && pTimeout->EndedShort()) {
            RzUtilsLog(0x80, "InternetDownloadToFile(%s) the answer ended before its announced length",
                       logUrl.GetString());
            hr = INET_E_DOWNLOAD_FAILURE;
        }
    }
    if (hr != S_OK)
        RzUtilsLog(0x80, "InternetDownloadToFile(%s) failed, hr=0x%08x", logUrl.GetString(), static_cast<unsigned>(hr));
    return hr;
}
