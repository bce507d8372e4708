/*
 * Builds an HTTP or HTTPS URL from a base URL, an optional path, port and extra text, using
 * WinINet to crack the base and compose the result. A base with no recognised scheme is cracked
 * again with the requested scheme put in front (http for the default). Only the base's scheme,
 * host and port carry over; its own path is replaced.
 */
#include <windows.h>
#include <wininet.h>

#include <string.h>

#include "ClientConfig.h"
#include "HttpHelpers.h"

namespace {

const char kName[] = "GenerateURL";
const CorvLogLevel kLevel = 0x800;
// Character buffers for the cracked parts; a part longer than its buffer makes the crack fail.
const DWORD kSchemeChars = 32, kHostChars = 256, kPathChars = 2048;
const DWORD kUrlChars = 2084;

struct CrackedUrl {
    char scheme[kSchemeChars];
    char host[kHostChars];
    char path[kPathChars];
    URL_COMPONENTSA parts;

    // The scheme stays INTERNET_SCHEME_UNKNOWN when none is recognised.
    bool Crack(const char* pszURL) {
        // Reset on every call, since InternetCrackUrlA writes the real lengths back into the
        // length fields and a second crack would reuse them.
        parts = URL_COMPONENTSA();
        parts.dwStructSize = sizeof parts;
        parts.lpszScheme = scheme;
        parts.dwSchemeLength = kSchemeChars;
        parts.lpszHostName = host;
        parts.dwHostNameLength = kHostChars;
        parts.lpszUrlPath = path;
        parts.dwUrlPathLength = kPathChars;
        parts.nScheme = INTERNET_SCHEME_UNKNOWN;
        return InternetCrackUrlA(pszURL, 0, ICU_DECODE | ICU_ESCAPE, &parts) != FALSE;
    }
    // INTERNET_SCHEME_UNKNOWN and INTERNET_SCHEME_DEFAULT both lie at or below the comparison, so
    // only a real scheme passes.
    bool KnowsScheme() const { return parts.nScheme > INTERNET_SCHEME_DEFAULT; }
};

}  // namespace

HRESULT GenerateURL(CStringA* pstrURL, int nScheme, const char* pszPath, const char* pszBaseURL, int nPort,
                    const char* pszExtra) {
    if (!pstrURL || !pszBaseURL) return E_POINTER;
    pstrURL->Empty();
    if (!*pszBaseURL || (nScheme != URLSCHEME_DEFAULT && nScheme != URLSCHEME_HTTP && nScheme != URLSCHEME_HTTPS))
        return E_INVALIDARG;

    CrackedUrl url;
    bool cracked = url.Crack(pszBaseURL);
    if (!cracked && !url.KnowsScheme()) {
        CStringA withScheme = nScheme == URLSCHEME_HTTPS ? "https://" : "http://";
        withScheme += pszBaseURL;
        cracked = url.Crack(withScheme);
    }
    if (!cracked) return HResultFromWin32Error(RzUtilsLogError(GetLastError(), kLevel, "%s InternetCrackUrl", kName));
    // A base that cracks with another scheme, such as ftp, is refused here.
    if (url.parts.nScheme != INTERNET_SCHEME_HTTP && url.parts.nScheme != INTERNET_SCHEME_HTTPS) {
        RzUtilsLog(kLevel, "%s, scheme is not HTTP or HTTPS", kName);
        return E_FAIL;
    }

    CStringA path;
    if (pszPath) {
        // "cfg" becomes "/cfg"; "/cfg" stays as it is.
        if (*pszPath != '/') path = "/";
        path += pszPath;
    }
    URL_COMPONENTSA parts = {};
    parts.dwStructSize = sizeof parts;
    parts.nScheme = url.parts.nScheme;
    parts.lpszHostName = url.host;
    // A port of 0 keeps the base's port, which is the scheme's default when the base names none.
    parts.nPort = static_cast<INTERNET_PORT>(nPort != 0 ? nPort : url.parts.nPort);
    // With no path, the composed URL has none either.
    parts.lpszUrlPath = pszPath ? const_cast<char*>(path.GetString()) : nullptr;
    parts.lpszExtraInfo = const_cast<char*>(pszExtra);
    char composed[kUrlChars + 1] = {};
    DWORD cch = kUrlChars;
    if (!InternetCreateUrlA(&parts, 0, composed, &cch))
        return HResultFromWin32Error(RzUtilsLogError(GetLastError(), kLevel, "%s InternetCreateUrl", kName));
    *pstrURL = composed;
    return S_OK;
}
