// The upload of a local file by HTTP PUT through WinINet, streamed in 1,024-byte blocks.
#include <windows.h>
#include <wininet.h>

#include <memory>

#include "HttpHelpers.h"
#include "ScopedHandle.h"

namespace {

// Deleter that closes each WinINet handle when its holder leaves scope. The holders are declared
// session, connection, request, so they are destroyed in reverse order and the request is closed
// first.
struct InternetCloser {
    void operator()(HINTERNET h) const { InternetCloseHandle(h); }
};
using InternetHandle = std::unique_ptr<void, InternetCloser>;

// 120,000 ms, two minutes, used for both the connect timeout and the data-send timeout of the
// session.
const DWORD kTimeoutMs = 120000;
const DWORD kBlockBytes = 1024;
// The caller buffers of the URL's parts; a longer part does not crack.
const DWORD kPartChars = 64;

// Logs the step with the thread's last error and yields 0, so each failure path can end in a
// single return statement.
int Failed(const char* pszStep) {
    RzUtilsLogError(GetLastError(), 0x80, "%s", pszStep);
    return 0;
}

}  // namespace

int HttpSendReqEx(const char* pszRequestPath, const char* pszURL, const char* pszLocalFile) {
    // Any null argument gives 0 at once, before anything is opened or logged.
    if (!pszRequestPath || !pszURL || !pszLocalFile) return 0;

    InternetHandle session(InternetOpenA("Corvanelink", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0));
    if (!session) return Failed("HttpSendReqEx, InternetOpen");
    DWORD timeout = kTimeoutMs;
    InternetSetOptionA(session.get(), INTERNET_OPTION_CONNECT_TIMEOUT, &timeout, sizeof timeout);
    InternetSetOptionA(session.get(), INTERNET_OPTION_DATA_SEND_TIMEOUT, &timeout, sizeof timeout);

    // Each length field is set to the size of its buffer, which tells InternetCrackUrl how much it
    // may copy into that part.
    char scheme[kPartChars] = {}, host[kPartChars] = {}, path[kPartChars] = {};
    URL_COMPONENTSA parts = {};
    parts.dwStructSize = sizeof parts;
    parts.lpszScheme = scheme;
    parts.dwSchemeLength = kPartChars;
    parts.lpszHostName = host;
    parts.dwHostNameLength = kPartChars;
    parts.lpszUrlPath = path;
    parts.dwUrlPathLength = kPartChars;
    if (!InternetCrackUrlA(pszURL, 0, 0, &parts)) return Failed("HttpSendReqEx, InternetCrackUrl");
    // Only HTTP and HTTPS URLs go on; an ftp URL, for example, is logged and gives 0.
    if (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS) {
        RzUtilsLog(0x10000080, "HttpSendReqEx, scheme is not INTERNET_SCHEME_HTTP");
        return 0;
    }

    // Closing the session closes the connection too; the request goes first.
    InternetHandle connection(
        InternetConnectA(session.get(), host, parts.nPort, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0));
    if (!connection) return Failed("HttpSendReqEx, InternetConnect");
    const bool secure = parts.nScheme == INTERNET_SCHEME_HTTPS;
    // NO_CACHE_WRITE keeps the upload out of the WinINet cache, and HTTPS also asks for a secure
    // connection.
    const DWORD flags = INTERNET_FLAG_NO_CACHE_WRITE | (secure ? INTERNET_FLAG_SECURE : 0);
    InternetHandle request(
        HttpOpenRequestA(connection.get(), "PUT", pszRequestPath, nullptr, nullptr, nullptr, flags, 0));
    if (!request) return Failed("HttpSendReqEx, HttpOpenRequest");

    // Read-only and only an existing file: an upload never creates or changes the caller's file.
    RzUtilsLog(0x30000080, "HttpSendReqEx, about to create file");
    CScopedHandle file(CreateFileA(pszLocalFile, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.IsValid()) return Failed("HttpSendReqEx, CreateFile");
    // Only the low 32 bits of the size are taken, and this becomes the body length announced to
    // the server.
    const DWORD size = GetFileSize(file.Get(), nullptr);
    RzUtilsLog(0x30000080, "HttpSendReqEx, CreateFile success, file size is -- %d", static_cast<int>(size));

    INTERNET_BUFFERSA buffers = {};
    buffers.dwStructSize = sizeof buffers;
    // The total is announced with HSR_INITIATE, so the body can then be streamed with
    // InternetWriteFile instead of being passed in one buffer.
    buffers.dwBufferTotal = size;
    if (!HttpSendRequestExA(request.get(), &buffers, nullptr, HSR_INITIATE, 0)) return Failed("HttpSendRequestEx");

    char block[kBlockBytes];
    DWORD read = 0;
    BOOL wrote = FALSE;
    // Reads up to 1,024 bytes and writes what was read, going on while the write succeeds and a
    // full block came. A 2,500-byte file goes as 1,024, 1,024 and 452. A file of exactly 2,048
    // bytes ends with a read of 0 and a zero-length write.
    do {
        RzUtilsLog(0x30000080, "HttpSendReqEx, Performing Read");
        if (!ReadFile(file.Get(), block, kBlockBytes, &read, nullptr)) break;
        RzUtilsLog(0x30000080, "HttpSendReqEx, Performing InternetWriteFile");
        DWORD written = 0;
        wrote = InternetWriteFile(request.get(), block, read, &written);
    } while (wrote && read == kBlockBytes);

    RzUtilsLog(0x30000080, "HttpSendReqEx, HttpEndRequest");
    // Ends the request. Once the request was initiated, the function returns 1 whatever the loop
    // or this call report.
    HttpEndRequestA(request.get(), nullptr, 0, 0);
    return 1;
}
