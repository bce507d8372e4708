/*
 * Reads a page as plain text, with no HTML parsing. PageTitle takes the first title element,
 * PageDirectives collects the webstub comments, and DirectiveNumber turns a directive's argument
 * into a long. Case-insensitive matching goes through Lower, which maps each character on its own,
 * so a position found in the lowered copy also indexes the original text.
 */
#include "PageDirectives.h"

#include <cwctype>
#include <cstdlib>

namespace webstub {
namespace {

std::wstring Lower(std::wstring text) {
    for (auto& c : text) c = static_cast<wchar_t>(std::towlower(c));
    return text;
}

std::wstring Trim(const std::wstring& text) {
    size_t begin = 0, end = text.size();
    while (begin < end && std::iswspace(text[begin])) ++begin;
    while (end > begin && std::iswspace(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

}  // namespace

std::wstring PageTitle(const std::wstring& page) {
    const std::wstring lower = Lower(page);
    const size_t open = lower.find(L"<title>");
    if (open == std::wstring::npos) return std::wstring();
    // 7 is the length of "<title>".
    const size_t begin = open + 7;
    const size_t close = lower.find(L"</title>", begin);
    if (close == std::wstring::npos) return std::wstring();
    // The title is cut from the original page, not the lowered copy, so it keeps its case.
    return Trim(page.substr(begin, close - begin));
}

std::vector<PageDirective> PageDirectives(const std::wstring& page) {
    static const std::wstring kOpen = L"<!--webstub ";
    std::vector<PageDirective> directives;
    // Each search resumes after the previous "-->". An opener with no closer ends the scan and
    // drops that directive.
    for (size_t at = page.find(kOpen); at != std::wstring::npos; at = page.find(kOpen, at)) {
        const size_t begin = at + kOpen.size();
        const size_t end = page.find(L"-->", begin);
        if (end == std::wstring::npos) break;
        const std::wstring line = Trim(page.substr(begin, end - begin));
        // For example, "Width  0x20" gives the verb "width" and the args "0x20". When there is no
        // blank, the whole line becomes the verb and args stay empty.
        const size_t blank = line.find_first_of(L" \t\r\n");
        PageDirective d;
        d.verb = Lower(line.substr(0, blank));
        if (blank != std::wstring::npos) d.args = Trim(line.substr(blank));
        directives.push_back(d);
        at = end + 3;
    }
    return directives;
}

bool DirectiveNumber(const std::wstring& text, long* value) {
    if (text.empty()) return false;
    wchar_t* end = nullptr;
    // Base 0 reads a 0x prefix as hexadecimal.
    const long long n = std::wcstoll(text.c_str(), &end, 0);
    // Any character left after the number, even a space, makes the text not a number.
    if (!end || *end) return false;
    *value = static_cast<long>(static_cast<unsigned long>(static_cast<unsigned long long>(n) & 0xFFFFFFFFull));
    return true;
}

}  // namespace webstub
