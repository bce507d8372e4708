// A GET as text: through WinHTTP, and when WinHTTP gets no answer at all, through MSXML's
// request object. Log lines show URLs and paths without their query.
#include <windows.h>
#include <winhttp.h>

#include <memory>
#include <new>
#include <string>

#include <atlbase.h>

#include "HttpHelpers.h"

namespace {

const char kName[] = "HTTPGetText";

struct WinHttpCloser {
    void operator()(HINTERNET h) const { WinHttpCloseHandle(h); }
};
using WinHttpHandle = std::unique_ptr<void, WinHttpCloser>;

// What one attempt brought back.
struct Answer {
    bool answered = false;  // the first availability query succeeded
    CStringA body;
};

// Logs a failed step with the error it left. The argument is made before the call, so that
// nothing between the step and here changes the error.
HRESULT LoggedFailure(const char* pszFormat, const char* pszArg = nullptr) {
    const DWORD dwError = GetLastError();
    if (pszArg)
        RzUtilsLogError(dwError, 0x80, pszFormat, kName, pszArg);
    else
        RzUtilsLogError(dwError, 0x80, pszFormat, kName);
    return HResultFromWin32Error(dwError);
}

// Reads the status code and text of an answer into what the caller wants; a failure is logged
// and does not stop the request.
void ReadStatus(HINTERNET request, int* pnStatus, CStringA* pstrStatusText) {
    if (pnStatus) {
        DWORD code = 0, size = sizeof code;
        if (WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                                WINHTTP_HEADER_NAME_BY_INDEX, &code, &size, WINHTTP_NO_HEADER_INDEX))
            *pnStatus = static_cast<int>(code);
        else
            RzUtilsLogError(GetLastError(), 0x80, "%s WinHttpQueryHeaders)", kName);
    }
    if (pstrStatusText) {
        DWORD size = 0;
        if (!WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_TEXT, WINHTTP_HEADER_NAME_BY_INDEX,
                                 WINHTTP_NO_OUTPUT_BUFFER, &size, WINHTTP_NO_HEADER_INDEX) &&
            GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
            RzUtilsLogError(GetLastError(), 0x80, "%s WinHttpQueryHeaders", kName);
            return;
        }
        std::wstring text(size / sizeof(wchar_t) + 1, L'\0');
        size = static_cast<DWORD>(text.size() * sizeof(wchar_t));
        if (WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_TEXT, WINHTTP_HEADER_NAME_BY_INDEX, &text[0], &size,
                                WINHTTP_NO_HEADER_INDEX))
            *pstrStatusText = text.c_str();
        else
            RzUtilsLogError(GetLastError(), 0x80, "%s WinHttpQueryHeaders", kName);
    }
}

const char kQueryDataAvailable[] = "%s WinHttpQueryDataAvailable";

// Reads the body in the chunks WinHTTP reports available. The answer counts once the first
// availability query succeeds.
HRESULT ReadBody(HINTERNET request, Answer* pAnswer) {
    DWORD available = 0;
    if (!WinHttpQueryDataAvailable(request, &available)) return LoggedFailure(kQueryDataAvailable);
    pAnswer->answered = true;
    while (available > 0) {
        std::unique_ptr<char[]> chunk(new (std::nothrow) char[available]);
        if (!chunk) return E_OUTOFMEMORY;
        DWORD read = 0;
        if (!WinHttpReadData(request, chunk.get(), available, &read)) return LoggedFailure("%s WinHttpReadData");
        if (read == 0) break;
        pAnswer->body.Append(chunk.get(), static_cast<int>(read));
        // A body cut off here must not pass for a whole one.
        if (!WinHttpQueryDataAvailable(request, &available)) return LoggedFailure(kQueryDataAvailable);
    }
    return S_OK;
}

// "https://host?query" has an empty path, which is "/". Wine's WinHttpCrackUrl loses the query of
// such a URL (and the request goes to "/" without it), so the "/" is written out.
CStringA WithRootPath(const char* pszURL) {
    CStringA url(pszURL);
    const int scheme = url.Find("://");
    if (scheme < 0) return url;
    int end = scheme + 3;
    while (end < url.GetLength() && url[end] != '/' && url[end] != '?' && url[end] != '#') ++end;
    if (end < url.GetLength() && url[end] != '/') url.Insert(end, '/');
    return url;
}

HRESULT GetWithWinHttp(const char* pszURL, const char* pszProxy, const char* pszBypass, Answer* pAnswer,
                       int* pnStatus, CStringA* pstrStatusText) {
    const CStringA logUrl = UrlWithoutQuery(pszURL);
    const CComBSTR url(WithRootPath(pszURL)), proxy(pszProxy ? pszProxy : ""), bypass(pszBypass ? pszBypass : "");
    const bool named = proxy.Length() > 0;
    const wchar_t* bypassList = bypass.Length() > 0 ? static_cast<const wchar_t*>(bypass) : WINHTTP_NO_PROXY_BYPASS;

    WinHttpHandle session(named ? WinHttpOpen(kCorvWinHttpAgent, WINHTTP_ACCESS_TYPE_NAMED_PROXY, proxy, bypassList, 0)
                                : WinHttpOpen(kCorvWinHttpAgent, WINHTTP_ACCESS_TYPE_DEFAULT_PROXY,
                                              WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
    if (!session) return LoggedFailure("%s WinHttpOpen");
    if (named) {
        WINHTTP_PROXY_INFO info = {WINHTTP_ACCESS_TYPE_NAMED_PROXY, proxy.m_str, const_cast<wchar_t*>(bypassList)};
        WinHttpSetOption(session.get(), WINHTTP_OPTION_PROXY, &info, sizeof info);
    }

    URL_COMPONENTS parts = {};
    parts.dwStructSize = sizeof parts;
    // -1: point into the URL instead of copying
    parts.dwSchemeLength = parts.dwHostNameLength = static_cast<DWORD>(-1);
    parts.dwUrlPathLength = parts.dwExtraInfoLength = static_cast<DWORD>(-1);
    if (!WinHttpCrackUrl(url, 0, 0, &parts)) return LoggedFailure("%s WinHttpCrackUrl(%s)", logUrl);
    const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
    const std::wstring path(parts.lpszUrlPath, parts.dwUrlPathLength);
    const std::wstring target = path + std::wstring(parts.lpszExtraInfo, parts.dwExtraInfoLength);
    const CStringA hostText(host.c_str()), pathText(path.c_str());

    WinHttpHandle connection(WinHttpConnect(session.get(), host.c_str(), parts.nPort, 0));
    if (!connection) return LoggedFailure("%s WinHttpConnect(%s)", hostText);

    WinHttpHandle request(WinHttpOpenRequest(connection.get(), L"GET", target.c_str(), nullptr, WINHTTP_NO_REFERER,
                                             WINHTTP_DEFAULT_ACCEPT_TYPES,
                                             parts.nScheme == INTERNET_SCHEME_HTTPS ? WINHTTP_FLAG_SECURE : 0));
    if (!request) return LoggedFailure("%s WinHttpOpenRequest(%s)", pathText);

    if (!WinHttpSendRequest(request.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0))
        return LoggedFailure("%s WinHttpSendRequest(%s)", logUrl);
    RzUtilsLog(0x30000080, "%s WinHttpSendRequest(%s) succeeded", kName, logUrl.GetString());

    if (!WinHttpReceiveResponse(request.get(), nullptr)) return LoggedFailure("%s WinHttpReceiveResponse");
    ReadStatus(request.get(), pnStatus, pstrStatusText);
    HRESULT hr = ReadBody(request.get(), pAnswer);
    // A connection that closes before the announced length is a cut answer, not a short one.
    DWORD announced = 0, size = sizeof announced;
    if (SUCCEEDED(hr) &&
        WinHttpQueryHeaders(request.get(), WINHTTP_QUERY_CONTENT_LENGTH | WINHTTP_QUERY_FLAG_NUMBER,
                            WINHTTP_HEADER_NAME_BY_INDEX, &announced, &size, WINHTTP_NO_HEADER_INDEX) &&
        static_cast<DWORD>(pAnswer->body.GetLength()) < announced) {
        RzUtilsLog(0x80, "%s the answer of %s ended after %d of %lu bytes", kName, logUrl.GetString(),
                   pAnswer->body.GetLength(), static_cast<unsigned long>(announced));
        hr = HRESULT_FROM_WIN32(ERROR_WINHTTP_INVALID_SERVER_RESPONSE);
    }
    return hr;
}

// The fallback: MSXML's request object, without the proxy arguments. When none can be created
// the WinHTTP failure stands.
HRESULT GetWithXmlHttp(const char* pszURL, HRESULT hrWinHttp, Answer* pAnswer, int* pnStatus,
                       CStringA* pstrStatusText) {
    static const wchar_t* const kProgIDs[] = {L"MSXML2.XMLHTTP.6.0", L"MSXML2.XMLHTTP.4.0", L"MSXML2.XMLHTTP.3.0",
                                              L"MSXML2.XMLHTTP"};
    CComPtr<IXMLHTTPRequest> request;
    for (const wchar_t* progID : kProgIDs) {
        request.Release();
        if (SUCCEEDED(CreateXmlHttpRequest(progID, &request)) && request) break;
    }
    if (!request) return hrWinHttp;

    const CComVariant synchronous(false), empty(L"");
    HRESULT hr = request->open(CComBSTR(L"GET"), CComBSTR(pszURL), synchronous, empty, empty);
    if (SUCCEEDED(hr)) hr = request->send(empty);
    if (FAILED(hr)) return hr;

    if (pnStatus) {
        long status = 0;
        hr = request->get_status(&status);
        if (SUCCEEDED(hr)) *pnStatus = static_cast<int>(status);
    }
    if (pstrStatusText) {
        CComBSTR text;
        hr = request->get_statusText(&text);
        if (SUCCEEDED(hr)) *pstrStatusText = text.m_str;
    }
    CComBSTR body;
    hr = request->get_responseText(&body);
    if (SUCCEEDED(hr)) {
        pAnswer->answered = true;
        pAnswer->body = body.m_str;
    }
    return hr;
}

}  // namespace

HRESULT HTTPGetText(const char* pszURL, const char* pszProxy, const char* pszBypass, CStringA* pstrText, int* pnStatus,
                    CStringA* pstrStatusText, HTTPGETFALLBACK fallback) {
    if (!pszURL || !pstrText) return E_POINTER;
    Answer answer;
    HRESULT hr = GetWithWinHttp(pszURL, pszProxy, pszBypass, &answer, pnStatus, pstrStatusText);
    if (!answer.answered && fallback == HTTPGET_XMLHTTP_FALLBACK) {
        RzUtilsLog(0x30000080, "%s falling back to IXMLHTTPRequest", kName);
        hr = GetWithXmlHttp(pszURL, hr, &answer, pnStatus, pstrStatusText);
    }
    if (SUCCEEDED(hr)) *pstrText = answer.body;
    return hr;
}
