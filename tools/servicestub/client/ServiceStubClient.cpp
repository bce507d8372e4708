/*
 * Test-side client for the service stub. The constructor reads the stub's two base URLs from the
 * environment and derives their ports. Control turns every control call (Reset, SetAnswer, Count,
 * ...) into a request to "<http url>/__control/<verb>?<query>" sent through the static Send. Send
 * performs one synchronous WinHTTP exchange and reports the failing step's error code in
 * HttpResponse.error. UrlEncode builds each query value, so arguments may hold spaces, colons or
 * ampersands.
 */
#include "ServiceStubClient.h"

#include <winhttp.h>

#include <cstdlib>
#include <memory>

namespace corvtest {
namespace {

// Deleter that lets unique_ptr close WinHTTP handles on every early return. Send declares them
// session, connection, request, so they close in the reverse order.
struct InternetCloser {
    void operator()(HINTERNET h) const { WinHttpCloseHandle(h); }
};
using InternetHandle = std::unique_ptr<void, InternetCloser>;

// Returns an empty string both when the variable is unset (n is 0) and when it needs 1024
// characters or more. In that case n is the required size, not a copied length.
std::string Environment(const char* name) {
    char buffer[1024];
    const DWORD n = GetEnvironmentVariableA(name, buffer, sizeof(buffer));
    return n > 0 && n < sizeof(buffer) ? std::string(buffer, n) : std::string();
}

// Two passes: the first call, with no buffer, returns the character count n, and the second fills
// a string of exactly n characters. The explicit input length means no terminator is counted.
std::wstring Widen(const std::string& text) {
    if (text.empty()) {
        return std::wstring();
    }
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                      nullptr, 0);
    std::wstring wide(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &wide[0], n);
    return wide;
}

std::string Narrow(const std::wstring& text) {
    if (text.empty()) {
        return std::string();
    }
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                      nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &narrow[0], n,
                        nullptr, nullptr);
    return narrow;
}

int PortOf(const std::string& url) {
    const size_t colon = url.rfind(':');
    return colon == std::string::npos ? 0 : std::atoi(url.c_str() + colon + 1);
}

// The first call has no buffer; it is expected to fail with ERROR_INSUFFICIENT_BUFFER and store
// the needed size in bytes. Any other outcome yields an empty string.
std::wstring QueryText(HINTERNET request, DWORD what) {
    DWORD size = 0;
    WinHttpQueryHeaders(request, what, WINHTTP_HEADER_NAME_BY_INDEX, WINHTTP_NO_OUTPUT_BUFFER,
                        &size, WINHTTP_NO_HEADER_INDEX);
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || size == 0) {
        return std::wstring();
    }
    // size is in bytes, hence the division by sizeof(wchar_t). The extra character leaves room for
    // the terminator, and the resize trims to the bytes the second call reports.
    std::wstring text(size / sizeof(wchar_t) + 1, L'\0');
    if (!WinHttpQueryHeaders(request, what, WINHTTP_HEADER_NAME_BY_INDEX, &text[0], &size,
                             WINHTTP_NO_HEADER_INDEX)) {
        return std::wstring();
    }
    text.resize(size / sizeof(wchar_t));
    return text;
}

}  // namespace

ServiceStubClient::ServiceStubClient()
    : httpUrl_(Environment("CORV_STUB_HTTP_URL")), httpsUrl_(Environment("CORV_STUB_HTTPS_URL")) {
    // Both URLs are required; with either missing, whyNot_ says why and both ports stay 0.
    if (!IsAvailable()) {
        whyNot_ = "CORV_STUB_HTTP_URL/CORV_STUB_HTTPS_URL are not set: register the test with "
                  "corv_use_service_stub()";
        return;
    }
    httpPort_ = PortOf(httpUrl_);
    httpsPort_ = PortOf(httpsUrl_);
}

// Keeps letters, digits, "-_.~" and "/" so paths keep their slashes; every other byte becomes %XX,
// e.g. "X: y" gives "X%3A%20y". Going through unsigned char keeps c >> 4 within 0..15 for bytes
// above 127.
std::string ServiceStubClient::UrlEncode(const std::string& text) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            c == '-' || c == '_' || c == '.' || c == '~' || c == '/') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// Returns true only when the transport succeeded and the stub answered 200. answer receives the
// body even when the status is not 200. Without URLs it returns false and sends nothing.
bool ServiceStubClient::Control(const std::string& verb, const std::string& query,
                                const std::string& body, std::string* answer) const {
    if (!IsAvailable()) {
        return false;
    }
    // Verbs that change the stub's state go as POST; count, wait, last, upload and any other verb
    // go as GET.
    const bool post = verb == "reset" || verb == "clear" || verb == "answer" || verb == "account";
    std::string url = httpUrl_ + "/__control/" + verb;
    if (!query.empty()) {
        url += "?" + query;
    }
    HttpOptions options;
    options.headers.push_back("Content-Type: application/octet-stream");
    const HttpResponse r = Send(post ? "POST" : "GET", url, body, options);
    if (answer) {
        *answer = r.body;
    }
    return r.error == 0 && r.status == 200;
}

bool ServiceStubClient::Reset(bool defaults) const {
    return Control("reset", defaults ? "defaults=1" : "defaults=0", std::string(), nullptr);
}

bool ServiceStubClient::Clear() const {
    return Control("clear", std::string(), std::string(), nullptr);
}

// The answer's fields become query parameters, while its body travels as the request body. For
// path "/a" with defaults:
// "path=/a&status=200&delay_ms=0&body_delay_ms=0&chunk_size=0&chunk_delay_ms=0".
bool ServiceStubClient::SetAnswer(const std::string& path, const StubAnswer& a,
                                  bool append) const {
    std::string q = "path=" + UrlEncode(path) + "&status=" + std::to_string(a.status);
    if (!a.reason.empty()) {
        q += "&reason=" + UrlEncode(a.reason);
    }
    for (const std::string& h : a.headers) {
        q += "&header=" + UrlEncode(h);
    }
    q += "&delay_ms=" + std::to_string(a.delayMs) +
         "&body_delay_ms=" + std::to_string(a.bodyDelayMs) +
         "&chunk_size=" + std::to_string(a.chunkSize) +
         "&chunk_delay_ms=" + std::to_string(a.chunkDelayMs);
    q += a.chunked ? "&chunked=1" : "";
    q += a.drop ? "&drop=1" : "";
    // The default -1 sends no content_length parameter at all.
    if (a.contentLength >= 0) {
        q += "&content_length=" + std::to_string(a.contentLength);
    }
    if (!a.method.empty()) {
        q += "&method=" + UrlEncode(a.method);
    }
    // An engaged but empty optional still sends "&query=", which keeps it distinct from sending no
    // query restriction.
    if (a.query) {
        q += "&query=" + UrlEncode(*a.query);
    }
    if (!a.handler.empty()) {
        q += "&handler=" + UrlEncode(a.handler);
    }
    q += append ? "&append=1" : "";
    return Control("answer", q, a.body, nullptr);
}

bool ServiceStubClient::AddAccount(const std::string& user, const std::string& pwd,
                                   const std::string& role, const std::string& carriers) const {
    return Control("account", "username=" + UrlEncode(user) + "&pwd=" + UrlEncode(pwd) +
                                  "&role=" + UrlEncode(role) +
                                  "&carriers=" + UrlEncode(carriers),
                   std::string(), nullptr);
}

// The reply body is the count in decimal text. -1 marks a failed control request, so it is
// distinct from a real 0.
int ServiceStubClient::Count(const std::string& path, const std::string& method) const {
    std::string q = "path=" + UrlEncode(path);
    if (!method.empty()) {
        q += "&method=" + UrlEncode(method);
    }
    std::string answer;
    return Control("count", q, std::string(), &answer) ? std::atoi(answer.c_str()) : -1;
}

// Returns the count the stub's reply reports, which may be below count; the caller compares the
// two.
int ServiceStubClient::WaitForCount(const std::string& path, int count, int timeoutMs) const {
    std::string answer;
    const std::string q = "path=" + UrlEncode(path) + "&count=" + std::to_string(count) +
                          "&timeout_ms=" + std::to_string(timeoutMs);
    return Control("wait", q, std::string(), &answer) ? std::atoi(answer.c_str()) : -1;
}

bool ServiceStubClient::LastRequest(const std::string& path, const std::string& part,
                                    std::string* value) const {
    return Control("last", "path=" + UrlEncode(path) + "&part=" + UrlEncode(part), std::string(),
                   value);
}

bool ServiceStubClient::Upload(const std::string& path, std::string* bytes) const {
    return Control("upload", "path=" + UrlEncode(path), std::string(), bytes);
}

// HTTP error statuses are not failures here. error is non-zero only when a WinHTTP step failed;
// otherwise status, status text, raw headers and the whole body are filled, whatever the status.
HttpResponse ServiceStubClient::Send(const std::string& method, const std::string& url,
                                     const std::string& body, const HttpOptions& options) {
    HttpResponse r;
    const std::wstring wideUrl = Widen(url);
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof(parts);
    // Lengths of -1 make WinHttpCrackUrl return pointers into wideUrl, so host and target are
    // copied out while wideUrl is alive.
    parts.dwHostNameLength = static_cast<DWORD>(-1);
    parts.dwUrlPathLength = static_cast<DWORD>(-1);
    parts.dwExtraInfoLength = static_cast<DWORD>(-1);
    if (!WinHttpCrackUrl(wideUrl.c_str(), 0, 0, &parts)) {
        r.error = GetLastError();
        return r;
    }
    const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
    std::wstring target(parts.lpszUrlPath, parts.dwUrlPathLength);
    // The target is the path plus the extra info, i.e. the query with its "?", so "/a?v=1" reaches
    // the server unchanged.
    target.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);

    const std::wstring proxy = Widen(options.proxy);
    InternetHandle session(WinHttpOpen(
        L"CorvServiceStubClient",
        proxy.empty() ? WINHTTP_ACCESS_TYPE_NO_PROXY : WINHTTP_ACCESS_TYPE_NAMED_PROXY,
        proxy.empty() ? WINHTTP_NO_PROXY_NAME : proxy.c_str(), WINHTTP_NO_PROXY_BYPASS, 0));
    if (!session) {
        r.error = GetLastError();
        return r;
    }
    if (options.timeoutMs != 0) {
        const int t = static_cast<int>(options.timeoutMs);
        WinHttpSetTimeouts(session.get(), t, t, t, t);
    }
    InternetHandle connection(WinHttpConnect(session.get(), host.c_str(), parts.nPort, 0));
    if (!connection) {
        r.error = GetLastError();
        return r;
    }
    const std::wstring verb = Widen(method);
    // The secure flag follows the URL's scheme; no certificate checks are relaxed anywhere in this
    // request.
    InternetHandle request(WinHttpOpenRequest(
        connection.get(), verb.c_str(), target.c_str(), nullptr, WINHTTP_NO_REFERER,
        WINHTTP_DEFAULT_ACCEPT_TYPES, parts.nScheme == INTERNET_SCHEME_HTTPS ? WINHTTP_FLAG_SECURE : 0));
    if (!request) {
        r.error = GetLastError();
        return r;
    }
    if (options.timeoutMs != 0) {
        // Wine applies only this option to the wait for the answer, not WinHttpSetTimeouts.
        DWORD timeout = options.timeoutMs;
        WinHttpSetOption(request.get(), WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &timeout,
                         sizeof(timeout));
    }
    std::wstring headers;
    for (const std::string& h : options.headers) {
        headers += Widen(h) + L"\r\n";
    }
    // The whole body goes out in this one call, with total length equal to its size, so no
    // WinHttpWriteData follows.
    const DWORD size = static_cast<DWORD>(body.size());
    if (!WinHttpSendRequest(request.get(), headers.empty() ? WINHTTP_NO_ADDITIONAL_HEADERS : headers.c_str(),
                            static_cast<DWORD>(headers.size()),
                            size ? const_cast<char*>(body.data()) : WINHTTP_NO_REQUEST_DATA, size,
                            size, 0) ||
        !WinHttpReceiveResponse(request.get(), nullptr)) {
        r.error = GetLastError();
        return r;
    }
    DWORD status = 0;
    DWORD statusSize = sizeof(status);
    WinHttpQueryHeaders(request.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                        WINHTTP_HEADER_NAME_BY_INDEX, &status, &statusSize, WINHTTP_NO_HEADER_INDEX);
    r.status = status;
    r.statusText = Narrow(QueryText(request.get(), WINHTTP_QUERY_STATUS_TEXT));
    r.headers = Narrow(QueryText(request.get(), WINHTTP_QUERY_RAW_HEADERS_CRLF));
    // Stops when WinHTTP reports zero bytes available, the end of the body. Each pass appends only
    // the bytes actually read.
    for (;;) {
        DWORD available = 0;
        if (!WinHttpQueryDataAvailable(request.get(), &available)) {
            r.error = GetLastError();
            return r;
        }
        if (available == 0) {
            break;
        }
        std::string chunk(available, '\0');
        DWORD read = 0;
        if (!WinHttpReadData(request.get(), &chunk[0], available, &read)) {
            r.error = GetLastError();
            return r;
        }
        r.body.append(chunk.data(), read);
    }
    return r;
}

}  // namespace corvtest
