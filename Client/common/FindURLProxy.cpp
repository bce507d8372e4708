// The proxy for a URL: WinHTTP's default configuration, else automatic detection, else the
// user's Internet Explorer settings (a named proxy, or the proxy its configuration script gives).
#include <windows.h>
#include <winhttp.h>

#include <memory>

#include <atlbase.h>

#include "HttpHelpers.h"

namespace {

const char kName[] = "FindURLProxy";

// Closes a WinHTTP handle when it leaves scope, so the session is released on every path.
struct WinHttpCloser {
    void operator()(HINTERNET h) const { WinHttpCloseHandle(h); }
};
using WinHttpHandle = std::unique_ptr<void, WinHttpCloser>;

// The strings WinHTTP hands out are the caller's to free with GlobalFree.
struct GlobalFreer {
    void operator()(wchar_t* p) const { GlobalFree(p); }
};
using WinHttpString = std::unique_ptr<wchar_t, GlobalFreer>;

// A missing string reads as empty text, so formatting and the out strings never get a null.
const wchar_t* TextOf(const WinHttpString& s) { return s ? s.get() : L""; }
// Present but empty counts as no proxy, so an empty answer lets the search go on.
bool HasText(const WinHttpString& s) { return s && *s; }

// The search's state: what was found, where, and the last failure.
struct ProxySearch {
    CComBSTR url;
    CStringA logUrl;
    WinHttpString proxy, bypass;
    // Null when the caller wants no source; then successes are neither logged nor reported.
    int* pnSource;
    // Keeps the last failure, so it is S_OK only when no step failed.
    HRESULT hr = S_OK;

    // Logs a failed step with the system's error; a later step's success does not clear it.
    void Failed(DWORD dwError) { hr = HResultFromWin32Error(dwError); }

    // Takes ownership of both strings WinHTTP put into info; the reset frees whatever an earlier
    // step left.
    void Found(WINHTTP_PROXY_INFO& info, URLPROXYSOURCE source, const char* pszFormat) {
        proxy.reset(info.lpszProxy);
        bypass.reset(info.lpszProxyBypass);
        Report(source, pszFormat);
    }
    void Report(URLPROXYSOURCE source, const char* pszFormat) {
        if (!pnSource) return;
        CStringA line;
        line.Format("%s %s%ls", kName, pszFormat, TextOf(proxy));
        RzUtilsLog(0x30000080, "%s", line.GetString());
        *pnSource = source;
    }
};

void FromDefaultConfiguration(ProxySearch& s) {
    WINHTTP_PROXY_INFO info = {};
    if (WinHttpGetDefaultProxyConfiguration(&info))
        s.Found(info, URLPROXY_WINHTTP_DEFAULT, "WinHttpGetDefaultProxyConfiguration setting default proxy to ");
    else
        s.Failed(RzUtilsLogError(GetLastError(), 0x80, "%s WinHttpGetDefaultProxyConfiguration", kName));
}

void FromAutoDetection(ProxySearch& s, HINTERNET session) {
    WINHTTP_AUTOPROXY_OPTIONS detect = {};
    detect.dwFlags = WINHTTP_AUTOPROXY_AUTO_DETECT;
    // Detection tries both DHCP and DNS.
    detect.dwAutoDetectFlags = WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A;
    WINHTTP_PROXY_INFO info = {};
    if (WinHttpGetProxyForUrl(session, s.url, &detect, &info))
        s.Found(info, URLPROXY_AUTO_DETECT, "WinHttpGetProxyForUrl setting auto proxy to ");
    else
        s.Failed(RzUtilsLogError(GetLastError(), 0x80, "%s Auto-Proxy WinHttpGetProxyForUrl(%s)", kName,
                                 s.logUrl.GetString()));
}

void FromBrowserSettings(ProxySearch& s, HINTERNET session) {
    WINHTTP_CURRENT_USER_IE_PROXY_CONFIG ie = {};
    if (!WinHttpGetIEProxyConfigForCurrentUser(&ie)) {
        s.Failed(RzUtilsLogError(GetLastError(), 0x80, "%s WinHttpGetIEProxyConfigForCurrentUser", kName));
        return;
    }
    // All three strings are owned at once, so each is freed whatever branch runs; a moved one
    // passes to s.
    WinHttpString script(ie.lpszAutoConfigUrl), proxy(ie.lpszProxy), bypass(ie.lpszProxyBypass);
    // A named proxy is taken only with no script set; without a bypass of its own, the bypass an
    // earlier step left stays.
    if (!HasText(script) && HasText(proxy)) {
        s.proxy = std::move(proxy);
        if (bypass) s.bypass = std::move(bypass);
        s.Report(URLPROXY_IE_PROXY, "WinHttpGetProxyForUrl setting IE-based specific proxy to ");
    } else if (HasText(script) && !HasText(proxy)) {
        WINHTTP_AUTOPROXY_OPTIONS config = {};
        config.dwFlags = WINHTTP_AUTOPROXY_CONFIG_URL;
        config.lpszAutoConfigUrl = script.get();
        WINHTTP_PROXY_INFO info = {};
        if (WinHttpGetProxyForUrl(session, s.url, &config, &info))
            s.Found(info, URLPROXY_IE_SCRIPT, "WinHttpGetProxyForUrl setting IE-based config URL proxy to ");
        else
            s.Failed(RzUtilsLogError(GetLastError(), 0x80, "%s IE Auto-config URL WinHttpGetProxyForUrl(%s)", kName,
                                     s.logUrl.GetString()));
    }
    // A script together with a specific proxy: neither is used, and no proxy is found.
}

}  // namespace

HRESULT FindURLProxy(const char* pszURL, CStringA* pstrProxy, CStringA* pstrBypass, int* pnSource) {
    if (!pszURL || !pstrProxy || !pstrBypass) return E_POINTER;

    ProxySearch s;
    s.url = pszURL;
    s.logUrl = UrlWithoutQuery(pszURL);
    s.pnSource = pnSource;

    FromDefaultConfiguration(s);
    // Later sources run only while no proxy text is known; a default configuration with an empty
    // proxy still goes on.
    if (!HasText(s.proxy)) {
        // The session carries the bypass the default configuration gave, if any.
        WinHttpHandle session(WinHttpOpen(kCorvWinHttpAgent, WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                                          s.bypass ? s.bypass.get() : WINHTTP_NO_PROXY_BYPASS, 0));
        if (!session) {
            s.Failed(RzUtilsLogError(GetLastError(), 0x80, "%s WinHttpOpen", kName));
        } else {
            FromAutoDetection(s, session.get());
            // Browser settings are read only when detection failed or found nothing.
            if (!HasText(s.proxy)) FromBrowserSettings(s, session.get());
        }
    }

    *pstrProxy = TextOf(s.proxy);
    *pstrBypass = TextOf(s.bypass);
    // Can be a failure even with a proxy found, for example when the default configuration failed
    // but detection succeeded.
    return s.hr;
}
