#include "PlaybackServerRule.h"

#include "CallerPage.h"

namespace {

bool HasScheme(const CStringA& url) {
    int i = 0;
    if (url.IsEmpty() || !isalpha(static_cast<unsigned char>(url[0]))) return false;
    while (i < url.GetLength() && (isalnum(static_cast<unsigned char>(url[i])) || url[i] == '+' || url[i] == '-' ||
                                   url[i] == '.'))
        ++i;
    return url.Mid(i, 3) == "://";
}

}  // namespace

bool IsServiceServerArgument(const std::wstring& value, const CStringA& serviceUrl) {
    CStringA url;
    for (wchar_t c : value) {
        // URL parsers disagree on where "\" and "@" end the host; neither belongs in the server's
        // address, so neither is let through.
        if (c <= L' ' || c >= 0x7F || c == L'\\' || c == L'@') return false;
        url += static_cast<char>(c);
    }
    if (!HasScheme(url)) url = "https://" + url;
    return CallerPage::IsServedBy(url, serviceUrl);
}
