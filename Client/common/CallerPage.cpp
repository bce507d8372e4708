/*
 * Decides whether a scriptable object's caller may be served by tracing its site to a page address
 * and comparing that address's origin with the configured server. Examine asks the browser first
 * and the document second, and looks for a host security manager only when neither gave an
 * address. ParseOrigin splits a URL into scheme, host and port, IsServedBy compares two such
 * origins, and Serves applies the rule to Examine's result.
 */
#include "CallerPage.h"

#include <exdisp.h>
#include <mshtml.h>
#include <servprov.h>
#include <shlguid.h>
#include <urlmon.h>

#include <atlbase.h>

#include "RzUtils.h"

#include <stdlib.h>
#include <string.h>

namespace {

// Each of the three sets *found when the site has the piece, whatever the address.
HRESULT UrlFromBrowser(IUnknown* site, BSTR* url, bool* found) {
    CComPtr<IServiceProvider> services;
    HRESULT hr = site->QueryInterface(IID_IServiceProvider, reinterpret_cast<void**>(&services));
    if (FAILED(hr)) return hr;
    CComPtr<IWebBrowser2> browser;
    hr = services->QueryService(SID_SWebBrowserApp, IID_IWebBrowser2, reinterpret_cast<void**>(&browser));
    if (FAILED(hr)) return hr;
    if (!browser) return E_NOINTERFACE;
    *found = true;
    // found is set before the address is read, so a browser whose address fails or is empty still
    // makes the site PageWithoutAddress rather than NotAPage.
    return browser->get_LocationURL(url);
}

HRESULT UrlFromDocument(IUnknown* site, BSTR* url, bool* found) {
    CComPtr<IOleClientSite> clientSite;
    HRESULT hr = site->QueryInterface(IID_IOleClientSite, reinterpret_cast<void**>(&clientSite));
    if (FAILED(hr)) return hr;
    CComPtr<IOleContainer> container;
    hr = clientSite->GetContainer(&container);
    if (FAILED(hr)) return hr;
    if (!container) return E_NOINTERFACE;
    CComPtr<IHTMLDocument2> document;
    hr = container->QueryInterface(IID_IHTMLDocument2, reinterpret_cast<void**>(&document));
    if (FAILED(hr)) return hr;
    *found = true;
    return document->get_URL(url);
}

void HostSecurityManager(IUnknown* site, bool* found) {
    CComPtr<IServiceProvider> services;
    if (FAILED(site->QueryInterface(IID_IServiceProvider, reinterpret_cast<void**>(&services)))) return;
    CComPtr<IInternetHostSecurityManager> manager;
    // Only a non-null manager counts; a failed query leaves *found as it was.
    if (SUCCEEDED(services->QueryService(SID_SInternetHostSecurityManager, IID_IInternetHostSecurityManager,
                                         reinterpret_cast<void**>(&manager))) &&
        manager)
        *found = true;
}

bool AllDigits(const CStringA& text) {
    if (text.IsEmpty()) return false;
    for (int i = 0; i < text.GetLength(); ++i)
        if (text[i] < '0' || text[i] > '9') return false;
    return true;
}

}  // namespace

CallerPage::Kind CallerPage::Examine(IUnknown* site, CStringA* url) {
    if (url) url->Empty();
    if (!site) return Kind::NotAPage;
    bool webHost = false;
    CComBSTR text;
    // An empty browser address falls back to the document just as a failed one does; text is
    // emptied first so the document call gets an empty BSTR to fill.
    if (FAILED(UrlFromBrowser(site, &text.m_str, &webHost)) || text.Length() == 0) {
        text.Empty();
        if (FAILED(UrlFromDocument(site, &text.m_str, &webHost))) text.Empty();
    }
    if (text.Length() != 0) {
        if (url) *url = CStringA(text.m_str, static_cast<int>(text.Length()));
        return Kind::Page;
    }
    // Reached only without an address; webHost may already be true from a browser or document that
    // gave none.
    HostSecurityManager(site, &webHost);
    return webHost ? Kind::PageWithoutAddress : Kind::NotAPage;
}

bool CallerPage::ParseOrigin(const CStringA& url, CStringA* scheme, CStringA* host, unsigned* port) {
    // No blanks or control characters (a zero inside would end the host early).
    for (int i = 0; i < url.GetLength(); ++i)
        if (static_cast<unsigned char>(url[i]) <= ' ' || url[i] == 0x7F) return false;
    int colon = url.Find(':');
    // The scheme must be non-empty and followed by "//", so "mailto:x" and ":/x" both fail here.
    if (colon <= 0 || url.Mid(colon + 1, 2) != "//") return false;
    CStringA schemeText = url.Left(colon);
    schemeText.MakeLower();
    for (int i = 0; i < schemeText.GetLength(); ++i) {
        char c = schemeText[i];
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.')) return false;
    }

    // The authority ends at the path, query or fragment; browsers take "\" for "/" here.
    int start = colon + 3;
    int end = start;
    while (end < url.GetLength() && strchr("/\\?#", url[end]) == nullptr) ++end;
    CStringA authority = url.Mid(start, end - start);
    int at = authority.ReverseFind('@');
    // The last "@" ends any user information, so the authority "a@b@host" leaves "host".
    if (at >= 0) authority = authority.Mid(at + 1);

    CStringA hostText, portText;
    bool hasPort = false;
    // A bracketed IPv6 literal keeps its brackets and only ":" may follow the "]": "[::1]:8443"
    // gives host "[::1]" and port text "8443", while "[::1]x" fails.
    if (!authority.IsEmpty() && authority[0] == '[') {
        int close = authority.Find(']');
        if (close < 0) return false;
        hostText = authority.Left(close + 1);
        CStringA rest = authority.Mid(close + 1);
        if (!rest.IsEmpty()) {
            if (rest[0] != ':') return false;
            hasPort = true;
            portText = rest.Mid(1);
        }
    } else {
        // Without brackets the first ":" starts the port, so "host:80:1" gives port text "80:1",
        // which then fails the digit check.
        int portColon = authority.Find(':');
        hostText = portColon >= 0 ? authority.Left(portColon) : authority;
        if (portColon >= 0) {
            hasPort = true;
            portText = authority.Mid(portColon + 1);
        }
    }
    if (hostText.IsEmpty()) return false;

    unsigned portNumber = schemeText == "https" ? 443 : schemeText == "http" ? 80 : 0;
    if (hasPort && !portText.IsEmpty()) {
        // Five digits at most keeps atoi in range: "00000" parses to 0 and is refused, and "65536"
        // passes the length check but fails the range check.
        if (!AllDigits(portText) || portText.GetLength() > 5) return false;
        portNumber = static_cast<unsigned>(atoi(portText));
        if (portNumber == 0 || portNumber > 65535) return false;
    }
    if (scheme) *scheme = schemeText;
    if (host) *host = hostText;
    if (port) *port = portNumber;
    return true;
}

bool CallerPage::IsServedBy(const CStringA& pageUrl, const CStringA& serviceUrl) {
    CStringA pageScheme, pageHost, serviceScheme, serviceHost;
    unsigned pagePort = 0, servicePort = 0;
    if (!ParseOrigin(pageUrl, &pageScheme, &pageHost, &pagePort)) return false;
    if (!ParseOrigin(serviceUrl, &serviceScheme, &serviceHost, &servicePort)) return false;
    return pageScheme == "https" && serviceScheme == "https" && pageHost.CompareNoCase(serviceHost) == 0 &&
           pagePort == servicePort;
}

bool CallerPage::Serves(IUnknown* site, CStringA* page) {
    CStringA url;
    switch (Examine(site, &url)) {
        case Kind::NotAPage:
            // A site with nothing of a page behind it, as from a script host, is served without
            // reading the server setting.
            return true;
        case Kind::Page: {
            CStringA server;
            RzUtilsGetCorvServerURL(&server);
            if (IsServedBy(url, server)) return true;
            break;
        }
        case Kind::PageWithoutAddress:
            // A web host that gave no address is refused, and *page receives the empty url that
            // Examine left.
            break;
    }
    if (page) *page = url;
    return false;
}
