/*
 * Runs one HTTP or HTTPS request with WinINet on a detached thread and fills the shared PageFetch.
 * Fetch sends the request and reads the body; StartPageFetch starts the thread and posts the
 * completion message. The thread holds its own shared_ptr, so the fetch stays valid after the
 * control lets go of it. Besides the completion message, the cancelled flag is the only field both
 * threads use while the request runs.
 */
#include "PageFetch.h"

#include <wininet.h>

#include <thread>

namespace webstub {
namespace {

// Closes the handle when it goes out of scope, so each early return in Fetch frees what was
// already opened. Session, connection and request are declared in that order and close in reverse.
class InternetHandle {
public:
    explicit InternetHandle(HINTERNET h) noexcept : m_h(h) {}
    ~InternetHandle() {
        if (m_h) InternetCloseHandle(m_h);
    }
    InternetHandle(const InternetHandle&) = delete;
    InternetHandle& operator=(const InternetHandle&) = delete;
    operator HINTERNET() const noexcept { return m_h; }

private:
    HINTERNET m_h;
};

DWORD Fetch(PageFetch& f) {
    URL_COMPONENTSW parts = {};
    parts.dwStructSize = sizeof parts;
    // These buffers are handed to InternetCrackUrlW; a URL part longer than its buffer makes that
    // call fail.
    wchar_t host[256] = {}, path[4096] = {}, extra[4096] = {};
    parts.lpszHostName = host;
    parts.dwHostNameLength = ARRAYSIZE(host);
    parts.lpszUrlPath = path;
    parts.dwUrlPathLength = ARRAYSIZE(path);
    parts.lpszExtraInfo = extra;
    parts.dwExtraInfoLength = ARRAYSIZE(extra);
    if (!InternetCrackUrlW(f.url.c_str(), 0, 0, &parts)) return GetLastError();
    const bool https = parts.nScheme == INTERNET_SCHEME_HTTPS;
    // Any scheme other than http or https is refused before a session is opened.
    if (!https && parts.nScheme != INTERNET_SCHEME_HTTP) return ERROR_INTERNET_UNRECOGNIZED_SCHEME;

    InternetHandle session(InternetOpenW(L"Mozilla/4.0 (compatible; MSIE 7.0; Windows NT 6.1; Trident/7.0)",
                                         INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0));
    if (!session) return GetLastError();
    InternetHandle connection(
        InternetConnectW(session, host, parts.nPort, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0));
    if (!connection) return GetLastError();
    // The path and the query string (the extra info) together name the object to request.
    const std::wstring object = std::wstring(path) + extra;
    // Every request goes to the server, and the answer is not written to the cache.
    DWORD flags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_NO_UI;
    if (https) flags |= INTERNET_FLAG_SECURE;
    // Any post data turns the request into a POST.
    InternetHandle request(HttpOpenRequestW(connection, f.postData.empty() ? L"GET" : L"POST", object.c_str(),
                                            nullptr, nullptr, nullptr, flags, 0));
    if (!request) return GetLastError();
    // A headers length of -1 tells WinINet the header text is null-terminated.
    if (!HttpSendRequestW(request, f.headers.empty() ? nullptr : f.headers.c_str(),
                          f.headers.empty() ? 0 : static_cast<DWORD>(-1),
                          f.postData.empty() ? nullptr : f.postData.data(), static_cast<DWORD>(f.postData.size())))
        return GetLastError();
    DWORD status = 0, size = sizeof status;
    // The status stays 0 when it cannot be read.
    if (HttpQueryInfoW(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size, nullptr))
        f.status = status;
    char buffer[8192];
    DWORD read = 0;
    while (!f.cancelled && InternetReadFile(request, buffer, sizeof buffer, &read) && read) f.body.append(buffer, read);
    return 0;
}

}  // namespace

bool StartPageFetch(const std::shared_ptr<PageFetch>& fetch) {
    try {
        // If the thread cannot start, the constructor throws and the function returns false.
        std::thread([fetch] {
            fetch->error = Fetch(*fetch);
            // A cancelled fetch posts nothing, so a control that dropped it gets no message for
            // it.
            if (!fetch->cancelled) PostMessageW(fetch->notifyWindow, fetch->doneMessage, fetch->id, 0);
        }).detach();
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace webstub
