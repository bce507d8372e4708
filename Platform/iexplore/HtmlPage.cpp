/*
 * Turns a page's bytes into text and a flat list of start tags. The bytes are decoded as UTF-8 or
 * code page 1252, then a single left-to-right scan skips comments, declarations and end tags and
 * reads each start tag's name and attributes. The contents of script, style, title and textarea
 * are treated as raw text. Forms and select lists are tracked by the element index of the one
 * still open, so later elements point back to it until a matching end tag clears it. Attribute
 * values and the text of options, titles and text areas pass through DecodeEntities.
 */
#include "HtmlPage.h"

#include <windows.h>

#include <algorithm>
#include <cwctype>

namespace {

bool IsNameChar(wchar_t c) { return std::iswalnum(c) || c == L'-' || c == L':' || c == L'_'; }
bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n' || c == L'\f'; }

// Where "</name" starts, compared without case, from position i (npos: nowhere).
size_t FindEndTag(const std::wstring& lower, const std::wstring& name, size_t i) {
    // The caller passes the lower-cased page and a lower-case name, so this plain find compares
    // without case.
    return lower.find(L"</" + name, i);
}

std::wstring CollapseBlanks(const std::wstring& text) {
    std::wstring out;
    bool blank = false;
    for (wchar_t c : text) {
        if (IsBlank(c)) {
            // A run of blanks becomes one space only if something came before it and a non-blank
            // follows, so leading and trailing blanks vanish: "  a \n b  " gives "a b".
            blank = !out.empty();
            continue;
        }
        if (blank) out += L' ';
        blank = false;
        out += c;
    }
    return out;
}

}  // namespace

std::wstring LowerCase(std::wstring text) {
    for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(c));
    return text;
}

std::wstring HtmlElement::Attribute(const wchar_t* name, bool* present) const {
    for (const auto& a : attributes) {
        // Names are compared exactly, so callers pass lower-case names. If an attribute is
        // repeated, the first one wins.
        if (a.first == name) {
            if (present) *present = true;
            return a.second;
        }
    }
    if (present) *present = false;
    return std::wstring();
}

namespace {

bool HasUtf8Mark(const std::string& bytes) {
    return bytes.size() >= 3 && static_cast<unsigned char>(bytes[0]) == 0xEF &&
           static_cast<unsigned char>(bytes[1]) == 0xBB && static_cast<unsigned char>(bytes[2]) == 0xBF;
}

}  // namespace

UINT PageCodePage(const std::string& bytes) {
    if (HasUtf8Mark(bytes)) return CP_UTF8;
    const int size = static_cast<int>(bytes.size());
    bool ascii = true;
    // A byte of 0x80 or more marks the text as non-ASCII. Only then is it tried as strict UTF-8,
    // where MB_ERR_INVALID_CHARS makes any invalid sequence return 0.
    for (char c : bytes) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (!ascii && MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(), size, nullptr, 0) > 0)
        return CP_UTF8;
    return 1252;  // also for plain ASCII, as browsers read a page that names no character set
}

std::wstring DecodePageBytes(const std::string& bytes) {
    const char* data = bytes.data();
    int size = static_cast<int>(bytes.size());
    const UINT codePage = PageCodePage(bytes);
    // The mark is removed before conversion so that it does not become a U+FEFF character at the
    // start of the text.
    if (HasUtf8Mark(bytes)) {
        data += 3;
        size -= 3;
    }
    // MultiByteToWideChar fails on a zero length, so empty input, or a bare mark, returns here.
    if (size == 0) return std::wstring();
    // The first call measures the result and the second fills a string of exactly that length.
    int n = MultiByteToWideChar(codePage, 0, data, size, nullptr, 0);
    std::wstring text(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(codePage, 0, data, size, &text[0], n);
    return text;
}

std::wstring DecodeEntities(const std::wstring& text) {
    static const struct { const wchar_t* name; wchar_t value; } kNamed[] = {
        {L"amp", L'&'}, {L"lt", L'<'}, {L"gt", L'>'}, {L"quot", L'"'}, {L"apos", L'\''}, {L"nbsp", 0xA0},
        {L"copy", 0xA9}, {L"reg", 0xAE}, {L"euro", 0x20AC}, {L"eacute", 0xE9}, {L"uuml", 0xFC}};
    std::wstring out;
    for (size_t i = 0; i < text.size(); ++i) {
        // A reference is taken only up to the nearest ';' no more than ten characters past the
        // '&'. For "&amp;", semi - i is 4.
        size_t semi = text[i] == L'&' ? text.find(L';', i) : std::wstring::npos;
        if (semi == std::wstring::npos || semi - i > 10) {
            out += text[i];
            continue;
        }
        std::wstring name = text.substr(i + 1, semi - i - 1);
        unsigned long code = 0;
        bool known = false;
        // Numeric references are read in decimal for "&#233;" and in hex for "&#x20AC;". All the
        // rest must be digits, and the value must lie in 1..0x10FFFF.
        if (name.size() > 1 && name[0] == L'#') {
            wchar_t* end = nullptr;
            bool hex = name[1] == L'x' || name[1] == L'X';
            code = std::wcstoul(name.c_str() + (hex ? 2 : 1), &end, hex ? 16 : 10);
            known = end && *end == L'\0' && code > 0 && code < 0x110000;
        } else {
            for (const auto& entity : kNamed) {
                if (name == entity.name) {
                    code = entity.value;
                    known = true;
                }
            }
        }
        // For an unknown reference only the '&' is copied, and the scan goes on from the next
        // character, so the name passes through unchanged.
        if (!known) {
            out += text[i];
            continue;
        }
        // Code points beyond the basic plane become a UTF-16 surrogate pair. For 0x1F600,
        // subtracting 0x10000 leaves 0xF600, which gives 0xD800+0x3D = 0xD83D and 0xDC00+0x200 =
        // 0xDE00.
        if (code >= 0x10000) {
            code -= 0x10000;
            out += static_cast<wchar_t>(0xD800 + (code >> 10));
            out += static_cast<wchar_t>(0xDC00 + (code & 0x3FF));
        } else {
            out += static_cast<wchar_t>(code);
        }
        // i lands on the ';', and the loop's ++i steps past it.
        i = semi;
    }
    return out;
}

HtmlPage HtmlPage::Parse(const std::string& bytes) {
    HtmlPage page;
    page.text = DecodePageBytes(bytes);
    const std::wstring& s = page.text;
    // Lower-casing keeps every character in place, so positions found in this copy are valid in s
    // as well.
    const std::wstring lower = LowerCase(s);
    const size_t n = s.size();
    bool haveTitle = false;
    // An index of -1 means no form or list is open.
    int openForm = -1;
    int openSelect = -1;
    size_t i = 0;
    while (i < n) {
        if (s[i] != L'<') {
            ++i;
            continue;
        }
        // An unclosed comment hides the rest of the page.
        if (s.compare(i, 4, L"<!--") == 0) {
            size_t end = s.find(L"-->", i + 4);
            i = end == std::wstring::npos ? n : end + 3;
            continue;
        }
        // Declarations, processing instructions and end tags are skipped up to the next '>'. Only
        // "</form" and "</select" change the parser's state.
        if (i + 1 < n && (s[i + 1] == L'!' || s[i + 1] == L'?' || s[i + 1] == L'/')) {
            // A form or list ends with its end tag (or the end of the page).
            if (lower.compare(i, 6, L"</form") == 0) openForm = -1;
            if (lower.compare(i, 8, L"</select") == 0) openSelect = -1;
            size_t end = s.find(L'>', i + 1);
            i = end == std::wstring::npos ? n : end + 1;
            continue;
        }
        // A tag starts only where a letter follows the '<'.
        if (i + 1 >= n || !std::iswalpha(s[i + 1])) {
            ++i;  // a stray "<" is text
            continue;
        }
        HtmlElement element;
        // The tag name is stored in lower case and ends at the first character that is not a name
        // character.
        size_t j = i + 1;
        while (j < n && IsNameChar(s[j])) element.tag += static_cast<wchar_t>(std::towlower(s[j++]));
        while (j < n && s[j] != L'>') {
            // Blanks, and the '/' of a self-closing tag, are skipped between attributes.
            if (IsBlank(s[j]) || s[j] == L'/') {
                ++j;
                continue;
            }
            std::wstring name;
            // An attribute name ends at a blank, '=', '>' or '/'.
            while (j < n && !IsBlank(s[j]) && s[j] != L'=' && s[j] != L'>' && s[j] != L'/')
                name += static_cast<wchar_t>(std::towlower(s[j++]));
            while (j < n && IsBlank(s[j])) ++j;
            std::wstring value;
            if (j < n && s[j] == L'=') {
                ++j;
                while (j < n && IsBlank(s[j])) ++j;
                // A quoted value may contain blanks and '>'. An unclosed quote runs to the end of
                // the page.
                if (j < n && (s[j] == L'"' || s[j] == L'\'')) {
                    wchar_t quote = s[j++];
                    size_t end = s.find(quote, j);
                    if (end == std::wstring::npos) end = n;
                    value = s.substr(j, end - j);
                    j = end < n ? end + 1 : n;
                } else {
                    while (j < n && !IsBlank(s[j]) && s[j] != L'>') value += s[j++];
                }
            }
            // An attribute without '=', such as "checked", is kept with an empty value.
            if (!name.empty()) element.attributes.emplace_back(name, DecodeEntities(value));
        }
        // Scanning resumes after the tag's '>'.
        i = j < n ? j + 1 : n;
        const std::wstring tag = element.tag;
        // This is the index the element will have once it is pushed below.
        const int index = static_cast<int>(page.elements.size());
        if (tag == L"form") {
            // A form gets no form index of its own. Elements in a nested form point to the outer
            // form, and the first "</form" clears it.
            if (openForm < 0) openForm = index;  // a form inside a form is no form
        } else {
            element.form = openForm;
        }
        // A new list replaces the open one, so lists do not nest.
        if (tag == L"select") openSelect = index;
        if (tag == L"option") {
            element.select = openSelect;
            // An option's text runs to the next '<', whether or not an "</option>" follows.
            size_t end = s.find(L'<', i);
            element.text = CollapseBlanks(DecodeEntities(s.substr(i, (end == std::wstring::npos ? n : end) - i)));
        }
        if (tag == L"textarea") {
            size_t end = FindEndTag(lower, tag, i);
            std::wstring content = s.substr(i, (end == std::wstring::npos ? n : end) - i);
            // One leading line break of a text area is dropped.
            if (content.compare(0, 2, L"\r\n") == 0) content.erase(0, 2);
            else if (content.compare(0, 1, L"\n") == 0) content.erase(0, 1);
            element.text = DecodeEntities(content);
        }
        page.elements.push_back(std::move(element));
        // Raw text: nothing inside these is markup.
        if (tag == L"script" || tag == L"style" || tag == L"title" || tag == L"textarea") {
            // Scanning jumps to the end tag, so nothing inside is parsed. The end-tag branch then
            // skips the end tag itself.
            size_t end = FindEndTag(lower, tag, i);
            if (end == std::wstring::npos) end = n;
            if (tag == L"script") {
                HtmlElement& script = page.elements.back();
                script.text = s.substr(i, end - i);
                // Counting the '\n' characters before the source gives its line from 0: a script
                // opened on the page's third line gets 2.
                script.line = static_cast<int>(std::count(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(i), L'\n'));
            }
            // Only the first title counts.
            if (tag == L"title" && !haveTitle) {
                page.title = CollapseBlanks(DecodeEntities(s.substr(i, end - i)));
                haveTitle = true;
            }
            i = end;
        }
    }
    return page;
}
