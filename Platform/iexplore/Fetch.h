// One page request over WinINet, as the browser makes it: redirects followed, cookies kept, the
// body and headers sent as given. Loopback hosts are reached directly, any other host through the
// loopback proxy of the settings (the service stand-in, which serves the blank-page host).
#pragma once

#include <windows.h>

#include <memory>
#include <mutex>
#include <string>

struct FetchRequest {
    std::wstring url;
    std::string body;      // sent as is; a request with a body is a POST
    std::wstring headers;  // extra request headers, "Name: value\r\n" lines
    bool post = false;
    DWORD proxyPort = 0;
};

struct FetchResult {
    DWORD status = 0;  // HTTP status; 0 when no answer came
    DWORD error = 0;   // WinINet or system error when no answer came
    std::wstring finalUrl;
    std::string body;
    std::wstring standIn;  // the answer's X-Stand-In header
    std::wstring authenticate;  // the answer's WWW-Authenticate header
};

// A request that another thread can cut short (Stop, a new navigation, Quit).
class Fetch {
public:
    FetchResult Run(const FetchRequest& request);
    void Cancel();

private:
    std::mutex m_lock;
    void* m_session = nullptr;  // HINTERNET
    bool m_cancelled = false;
};
