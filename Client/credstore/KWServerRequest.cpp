/*
 * Builds the login server's page addresses and its login query, waits for the session mapping's
 * proxy lookup, and sends the login GET. PostLoginCVLML runs the steps in order: it waits on the
 * mapping's proxy state, reads the proxy and bypass fields, appends the percent-encoded query to
 * the page URL and calls HTTPGetText. The URL holding the password and the answer text are wiped
 * when the call ends. Only the page URL and the answer's length reach the log.
 */
#include "KWServerRequest.h"

#include <string.h>

#include "ClientConfig.h"
#include "HttpHelpers.h"
#include "RzUtils.h"
#include "SecretText.h"

namespace {

const CorvLogLevel kLogFailure = 0x00000001;
const CorvLogLevel kLogRequest = 0x30000002;
const char kName[] = "PostLoginCVLML";

const DWORD kProxyPollMs = 100;

// Bytes in this set pass through PercentEncode unchanged; every other byte becomes %XX.
bool IsUnreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

// The client's version, read once per process.
const CStringA& InstalledVersion() {
    // A function-local static is initialized once, even with several threads. An empty result
    // stays cached for the whole process, and the client version is then never sent.
    static const CStringA version = [] {
        CStringA text;
        RzUtilsGetInstalledVersion(&text, false);
        return text;
    }();
    return version;
}

DWORD ProxyWaitBound() {
    // When the registry read gives 0, the bound falls back to kProxyWaitMs (30000 ms).
    const unsigned long configured = GetCorvRegDWORDValue(kProxyWaitValue, CORVREG_USER_ONLY);
    return configured != 0 ? configured : kProxyWaitMs;
}

}  // namespace

CStringA KWServerPageURL(bool secure, const char* page) {
    CStringA server, url;
    GetCorvRegStringValue("CVLMServer", &server, CORVREG_USER_THEN_MACHINE);
    // With no server configured the URL is empty, and PostLoginCVLML then fails with E_FAIL
    // without sending a request.
    if (server.IsEmpty()) return url;
    if (secure)
        GenerateURL(&url, URLSCHEME_HTTPS, "CVLMWeb", server, 0, nullptr);
    else
        GenerateURL(&url, URLSCHEME_HTTP, "CVLM", server, static_cast<int>(RzUtilsGetKWServerPort()), nullptr);
    if (!url.IsEmpty()) url += page;
    return url;
}

CStringA PercentEncode(const CStringA& text) {
    CStringA encoded;
    for (int i = 0; i < text.GetLength(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (IsUnreserved(c))
            encoded += static_cast<char>(c);
        else
            encoded.AppendFormat("%%%02X", c);
    }
    return encoded;
}

CStringA KWLoginQuery(const CStringA& userName, const CStringA& password, ULONGLONG serverVersion) {
    CStringA encodedPassword = PercentEncode(password);
    CStringA query = "?username=" + PercentEncode(userName) + "&pwd=" + encodedPassword;
    // The encoded copy is wiped once it has been copied into the query.
    WipeText(encodedPassword);
    // kNoServerVersion is not 0, so it also gets the client version.
    if (serverVersion != 0 && !InstalledVersion().IsEmpty()) query += "&clientversion=" + PercentEncode(InstalledVersion());
    return query;
}

void WaitForProxyLookup(SessionSharedMemory* view) {
    if (!view) return;
    const DWORD bound = ProxyWaitBound();
    const DWORD started = GetTickCount();
    // A compare-exchange of 2 with 2 is an atomic read: it only writes 2 where 2 already is.
    while (InterlockedCompareExchange(&view->proxyState, 2, 2) == 2) {
        // Unsigned subtraction keeps the elapsed time right when GetTickCount wraps.
        const DWORD waited = GetTickCount() - started;
        if (waited >= bound) {
            // The process that looks may have ended before it could say it is done.
            if (InterlockedCompareExchange(&view->proxyState, 1, 2) == 2)
                RzUtilsLog(kLogFailure, "KW Server proxy lookup unfinished after %lu ms: going on without it",
                           static_cast<unsigned long>(waited));
            return;
        }
        // Polls every 100 ms, with a shorter last sleep: for bound 30000 and waited 29950, it
        // sleeps 50.
        const DWORD left = bound - waited;
        Sleep(left < kProxyPollMs ? left : kProxyPollMs);
    }
}

CStringA ReadProxyField(const char (&field)[128]) {
    // Only the first 127 bytes are searched. A field with no NUL there gives 127 bytes, and the
    // last byte is never read.
    const void* end = memchr(field, 0, sizeof field - 1);
    const int length = end ? static_cast<int>(static_cast<const char*>(end) - field) : static_cast<int>(sizeof field - 1);
    return CStringA(field, length);
}

bool PostLoginCVLML(SessionSharedMemory* view, const CStringA& pageURL, const CStringA& userName,
                    const CStringA& password, ULONGLONG serverVersion, CStringA* answer) {
    WaitForProxyLookup(view);
    CStringA proxy, bypass;
    if (view) {
        proxy = ReadProxyField(view->proxy);
        bypass = ReadProxyField(view->proxyBypass);
    }
    CStringA url = pageURL + KWLoginQuery(userName, password, serverVersion);
    ScopedWipe wipeUrl(url);
    RzUtilsLog(kLogRequest, "%s downloading %s", kName, pageURL.GetString());

    CStringA text, statusText;
    ScopedWipe wipeText(text);
    int status = -1;
    // An empty page URL skips the request; E_FAIL is then logged by LogRequestResult.
    const HRESULT hr = pageURL.IsEmpty() ? E_FAIL
                                         : HTTPGetText(url, proxy, bypass, &text, &status, &statusText,
                                                       HTTPGET_WINHTTP_ONLY);
    const CStringA description = "download of " + pageURL;
    // On failure *answer is left untouched.
    if (!LogRequestResult(hr, kName, description, status, statusText)) return false;
    RzUtilsLog(kLogRequest, "%s answer came back, %d characters", kName, text.GetLength());
    *answer = text;
    return true;
}
