// Test-side client of the service stand-in (tools/servicestub): its addresses, its control API
// and a plain WinHTTP request helper. Tests registered with corv_use_service_stub() get the
// stand-in's addresses in CORV_STUB_HTTP_URL and CORV_STUB_HTTPS_URL.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

namespace corvtest {

// One answer of the stand-in for a path (see tools/servicestub/README.md).
struct StubAnswer {
    int status = 200;
    std::string reason;                // status text; empty: the standard one
    std::vector<std::string> headers;  // "Name: value"
    std::string body;
    int delayMs = 0;       // before the status line
    int bodyDelayMs = 0;   // between the headers and the body
    int chunkSize = 0;     // body written in slices of this size (0: at once)
    int chunkDelayMs = 0;  // pause between slices
    bool chunked = false;  // Transfer-Encoding: chunked
    bool drop = false;     // close the connection without answering
    int contentLength = -1;  // announced whatever the body is (a shorter body: a truncated answer)
    std::string method;                // answer only this method; empty: any
    std::optional<std::string> query;  // answer only this exact query (without "?")
    std::string handler;               // a built-in behaviour ("playback", "upload", ...); empty: none
};

struct HttpResponse {
    DWORD error = 0;  // 0, or the WinHTTP/Win32 error of the step that failed
    DWORD status = 0;
    std::string statusText;
    std::string headers;  // raw response headers, CR LF separated
    std::string body;
};

struct HttpOptions {
    std::vector<std::string> headers;  // "Name: value"
    DWORD timeoutMs = 0;               // connect/send/receive time-out; 0: WinHTTP's defaults
    // Named proxy; empty: none. Name the stand-in as "127.0.0.1:port": Wine's WinHTTP ignores
    // a proxy whose host name is the target's host name (both "localhost").
    std::string proxy;
};

class ServiceStubClient {
public:
    ServiceStubClient();

    // False when the test was started without the stand-in; WhyNot() says what is missing.
    bool IsAvailable() const { return !httpUrl_.empty() && !httpsUrl_.empty(); }
    const std::string& WhyNot() const { return whyNot_; }

    // "http://localhost:PORT" and "https://localhost:PORT", without a trailing "/".
    const std::string& HttpUrl() const { return httpUrl_; }
    const std::string& HttpsUrl() const { return httpsUrl_; }
    int HttpPort() const { return httpPort_; }
    int HttpsPort() const { return httpsPort_; }

    // Built-in answers back (or none), and no record, uploads or accounts.
    bool Reset(bool defaults = true) const;
    // Forgets the recorded requests and uploads.
    bool Clear() const;
    // Sets the answer of a path ("/x", or "/x/*" for everything below); with append the answer
    // joins the path's list, served one per request (the last one repeats).
    bool SetAnswer(const std::string& path, const StubAnswer& answer, bool append = false) const;
    // An account of the login server's pages.
    bool AddAccount(const std::string& user, const std::string& pwd, const std::string& role,
                    const std::string& carriers) const;

    // Requests recorded for a path (and method); -1 when the control request failed.
    int Count(const std::string& path, const std::string& method = std::string()) const;
    // Waits until the path has seen count requests; how many it has seen, -1 on failure.
    int WaitForCount(const std::string& path, int count, int timeoutMs) const;
    // One part of the last request to the path: "method", "target", "path", "query", "body",
    // "scheme", "headers", "header:NAME", "proxied", "completed", "answer_status".
    bool LastRequest(const std::string& path, const std::string& part, std::string* value) const;
    // The body of the last PUT to the path.
    bool Upload(const std::string& path, std::string* bytes) const;

    // One request through WinHTTP (no proxy unless named).
    static HttpResponse Send(const std::string& method, const std::string& url,
                             const std::string& body = std::string(),
                             const HttpOptions& options = HttpOptions());

    static std::string UrlEncode(const std::string& text);

private:
    bool Control(const std::string& verb, const std::string& query, const std::string& body,
                 std::string* answer) const;

    std::string httpUrl_;
    std::string httpsUrl_;
    int httpPort_ = 0;
    int httpsPort_ = 0;
    std::string whyNot_;
};

}  // namespace corvtest
