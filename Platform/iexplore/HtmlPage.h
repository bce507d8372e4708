// The stand-in's HTML reading: tolerant of unquoted and empty attributes, stray, unclosed and
// implied tags, comments, script and entities. It keeps the start tags in document order with
// their attributes, the title, the scripts' sources and the decoded text of the page.
#pragma once

#include <windows.h>

#include <string>
#include <utility>
#include <vector>

struct HtmlElement {
    std::wstring tag;  // lower case
    std::vector<std::pair<std::wstring, std::wstring>> attributes;  // names lower case, values decoded
    int form = -1;      // the element index of the form it stands in (-1: none)
    int select = -1;    // an option: the element index of its list (-1: none)
    std::wstring text;  // an option's text (blanks collapsed), a text area's content or a script's source
    int line = 0;       // a script: the page's line (from 0) where its source begins

    // The value of an attribute (empty when missing; *present tells the two apart).
    std::wstring Attribute(const wchar_t* name, bool* present = nullptr) const;
};

struct HtmlPage {
    std::wstring text;   // the page's characters
    std::wstring title;  // the first title, blanks collapsed
    std::vector<HtmlElement> elements;

    static HtmlPage Parse(const std::string& bytes);
};

// The code page DecodePageBytes reads the bytes in: CP_UTF8 behind a byte-order mark or for valid
// UTF-8 beyond ASCII, else 1252.
UINT PageCodePage(const std::string& bytes);

// Bytes as UTF-8 (behind a byte-order mark or when they are valid UTF-8), else as code page 1252.
std::wstring DecodePageBytes(const std::string& bytes);
// Character references: named ones of HTML's common set and numeric ones.
std::wstring DecodeEntities(const std::wstring& text);
std::wstring LowerCase(std::wstring text);
