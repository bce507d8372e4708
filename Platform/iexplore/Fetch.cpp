/*
 * Runs one blocking HTTP or HTTPS request over WinINet and gathers the status, two headers, the
 * final URL and the whole body into a FetchResult. The session handle is shared under m_lock with
 * Cancel, which another thread may call: closing the session makes pending WinINet calls on its
 * child handles fail. Nothing here resets m_cancelled, so after Cancel every later Run on the same
 * object ends at once.
 */
#include "Fetch.h"

#include <wininet.h>

#include <vector>

namespace {

const wchar_t kUserAgent[] = L"Mozilla/4.0 (compatible; MSIE 7.0; Windows NT 6.1; Trident/7.0)";

// Both "::1" and "[::1]" are listed, so the test holds with or without brackets.
bool IsLoopback(const std::wstring& host) {
    return _wcsicmp(host.c_str(), L"localhost") == 0 || host == L"127.0.0.1" || host == L"::1" || host == L"[::1]";
}

// HTTP_QUERY_CUSTOM reads the name of the header from the buffer and writes the value over it; a
// missing header, or one too long for the buffer, gives an empty string.
std::wstring QueryHeader(HINTERNET request, const wchar_t* name) {
    std::vector<wchar_t> buffer(1024, L'\0');
    wcsncpy(buffer.data(), name, buffer.size() - 1);
    DWORD size = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
    if (!HttpQueryInfoW(request, HTTP_QUERY_CUSTOM, buffer.data(), &size, nullptr)) return std::wstring();
    return std::wstring(buffer.data());
}

}  // namespace

void Fetch::Cancel() {
    std::lock_guard<std::mutex> hold(m_lock);
    m_cancelled = true;
    if (m_session) {
        InternetCloseHandle(m_session);
        m_session = nullptr;
    }
}

FetchResult Fetch::Run(const FetchRequest& request) {
    FetchResult result;
    URL_COMPONENTSW parts = {};
    parts.dwStructSize = sizeof(parts);
    // The fixed buffers cap the host at 255 characters and the path and the extra part at 4095
    // each; a longer part makes InternetCrackUrlW fail, and that ends as the unrecognised-scheme
    // error.
    wchar_t host[256] = {}, path[4096] = {}, extra[4096] = {};
    parts.lpszHostName = host;
    parts.dwHostNameLength = 256;
    parts.lpszUrlPath = path;
    parts.dwUrlPathLength = 4096;
    parts.lpszExtraInfo = extra;
    parts.dwExtraInfoLength = 4096;
    if (!InternetCrackUrlW(request.url.c_str(), 0, 0, &parts) ||
        (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS)) {
        result.error = ERROR_INTERNET_UNRECOGNIZED_SCHEME;
        return result;
    }
    const bool direct = IsLoopback(host) || request.proxyPort == 0;
    const std::wstring proxy = L"http=127.0.0.1:" + std::to_wstring(request.proxyPort);
    HINTERNET session = InternetOpenW(kUserAgent, direct ? INTERNET_OPEN_TYPE_DIRECT : INTERNET_OPEN_TYPE_PROXY,
                                      direct ? nullptr : proxy.c_str(), nullptr, 0);
    if (!session) {
        result.error = GetLastError();
        return result;
    }
    {
        // The session is registered only if Cancel hasn't already run, since an earlier Cancel
        // found no handle to close and would not stop this request.
        std::lock_guard<std::mutex> hold(m_lock);
        if (m_cancelled) {
            InternetCloseHandle(session);
            result.error = ERROR_INTERNET_OPERATION_CANCELLED;
            return result;
        }
        m_session = session;
    }
    HINTERNET connection = InternetConnectW(session, host, parts.nPort, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0);
    // extra holds the query and fragment, so the request target keeps the query string.
    std::wstring target = std::wstring(path) + extra;
    if (target.empty()) target = L"/";
    // RELOAD skips cached copies and NO_CACHE_WRITE keeps the answer out of the cache, so every
    // request reaches the network; NO_UI keeps WinINet from showing dialogs of its own.
    DWORD flags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_NO_UI;
    if (parts.nScheme == INTERNET_SCHEME_HTTPS) flags |= INTERNET_FLAG_SECURE;
    HINTERNET http = connection ? HttpOpenRequestW(connection, request.post ? L"POST" : L"GET", target.c_str(),
                                                   nullptr, nullptr, nullptr, flags, 0)
                                : nullptr;
    if (http && HttpSendRequestW(http, request.headers.empty() ? nullptr : request.headers.c_str(),
                                 static_cast<DWORD>(request.headers.size()),
                                 request.body.empty() ? nullptr : const_cast<char*>(request.body.data()),
                                 static_cast<DWORD>(request.body.size()))) {
        DWORD status = 0, size = sizeof(status);
        // If the status can't be read it stays 0.
        HttpQueryInfoW(http, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size, nullptr);
        result.status = status;
        result.standIn = QueryHeader(http, L"X-Stand-In");
        result.authenticate = QueryHeader(http, L"WWW-Authenticate");
        std::vector<wchar_t> url(8192, L'\0');
        DWORD urlSize = static_cast<DWORD>(url.size() * sizeof(wchar_t));
        // INTERNET_OPTION_URL gives the URL after redirects; if it can't be read, the requested
        // URL stands.
        result.finalUrl = InternetQueryOptionW(http, INTERNET_OPTION_URL, url.data(), &urlSize) ? url.data() : request.url;
        // Reading stops when WinINet reports zero bytes or fails, e.g. when Cancel closes the
        // session mid-body, and what arrived so far is kept.
        char chunk[16384];
        DWORD read = 0;
        while (InternetReadFile(http, chunk, sizeof(chunk), &read) && read > 0) result.body.append(chunk, read);
    } else {
        result.error = GetLastError();
    }
    if (http) InternetCloseHandle(http);
    if (connection) InternetCloseHandle(connection);
    // The session is closed here unless Cancel has already closed it and cleared m_session.
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_session) {
        InternetCloseHandle(m_session);
        m_session = nullptr;
    }
    // A cancel that comes after a status arrived leaves error at 0 and keeps the partial result.
    if (m_cancelled && result.status == 0) result.error = ERROR_INTERNET_OPERATION_CANCELLED;
    return result;
}
