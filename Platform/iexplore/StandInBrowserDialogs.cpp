// The dialogs a page brings up by itself: the one its answer names ("X-Stand-In: dialog=...",
// shown once the page is interactive and holding it there until it closes) and the logon box of
// a 401 answer that asks for Basic authentication ("X-Stand-In: logon=LAYOUT", vista by default).
// "OK" sends the request again with "Authorization: Basic"; "Cancel" shows the 401 answer's body.
#include "StandInBrowser.h"

#include <wincrypt.h>
#include <wininet.h>

#include "DomState.h"
#include "HtmlDocument.h"
#include "Journal.h"
#include "StandInDialogs.h"

namespace {

// "Authorization: Basic <user:password in the ANSI code page, Base64>" CR LF; empty when the
// text cannot be encoded.
std::wstring AuthorizationHeader(const std::wstring& user, const std::wstring& password) {
    const std::wstring logon = user + L":" + password;
    const int n = WideCharToMultiByte(CP_ACP, 0, logon.c_str(), static_cast<int>(logon.size()), nullptr, 0, nullptr, nullptr);
    std::string bytes(n > 0 ? n : 0, '\0');
    if (n > 0) WideCharToMultiByte(CP_ACP, 0, logon.c_str(), static_cast<int>(logon.size()), &bytes[0], n, nullptr, nullptr);
    const DWORD flags = CRYPT_STRING_BASE64 | CRYPT_STRING_NOCRLF;
    DWORD size = 0;
    if (bytes.empty()) return L"Authorization: Basic Og==\r\n";
    if (!CryptBinaryToStringW(reinterpret_cast<const BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size()), flags,
                              nullptr, &size))
        return std::wstring();
    std::wstring encoded(size, L'\0');
    if (!CryptBinaryToStringW(reinterpret_cast<const BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size()), flags,
                              &encoded[0], &size))
        return std::wstring();
    encoded.resize(size);
    return L"Authorization: Basic " + encoded + L"\r\n";
}

// The request's headers without an Authorization line.
std::wstring WithoutAuthorization(const std::wstring& headers) {
    std::wstring kept;
    size_t start = 0;
    while (start < headers.size()) {
        size_t end = headers.find(L"\r\n", start);
        end = end == std::wstring::npos ? headers.size() : end + 2;
        const std::wstring line = headers.substr(start, end - start);
        if (_wcsnicmp(line.c_str(), L"Authorization:", 14) != 0) kept += line;
        start = end;
    }
    return kept;
}

std::wstring HostOf(const std::wstring& url) {
    wchar_t host[256] = {};
    URL_COMPONENTSW parts = {};
    parts.dwStructSize = sizeof(parts);
    parts.lpszHostName = host;
    parts.dwHostNameLength = 256;
    return InternetCrackUrlW(url.c_str(), 0, 0, &parts) ? std::wstring(host) : url;
}

}  // namespace

bool StandInBrowser::AskForLogon(const FetchRequest& request, const FetchResult& result) {
    if (_wcsnicmp(result.authenticate.c_str(), L"Basic", 5) != 0) return false;
    const PageScript script = PageScript::Parse(result.standIn);
    LogonLayout layout = LogonLayout::Vista;
    if (!script.logon.empty() && !ParseLogonLayout(script.logon, &layout)) return false;
    Journal("logon", script.logon.empty() ? L"vista" : script.logon);
    const unsigned navigation = m_navigation;
    Ref<StandInBrowser> hold = Ref<StandInBrowser>::Share(this);
    std::wstring user, password;
    const bool typed = RunLogonDialog(Windows().frame, layout, HostOf(request.url), &user, &password);
    if (navigation != m_navigation) return true;  // the browser went elsewhere meanwhile
    if (!typed) return false;
    const std::wstring authorization = AuthorizationHeader(user, password);
    if (authorization.empty()) return false;
    Go(request.url, request.body, WithoutAuthorization(request.headers) + authorization, request.post);
    return true;
}

bool StandInBrowser::ShowPageDialog() {
    const unsigned navigation = m_navigation;
    Ref<StandInBrowser> hold = Ref<StandInBrowser>::Share(this);
    std::wstring pressed;
    RunButtonDialog(Windows().frame, L"Message from webpage", DialogButtons::Parse(m_script.dialog), &pressed);
    return navigation == m_navigation && m_document;
}

void OpenClickDialog(HtmlDocument& document, size_t index) {
    bool present = false;
    const std::wstring spec = document.Dom().Element(index).Attribute(L"data-stand-in-dialog", &present);
    StandInBrowser* browser = document.Browser();
    if (!present || !browser) return;
    Ref<StandInBrowser> hold = Ref<StandInBrowser>::Share(browser);
    std::wstring pressed;
    RunButtonDialog(browser->Windows().frame, L"Message from webpage", DialogButtons::Parse(spec), &pressed);
}
