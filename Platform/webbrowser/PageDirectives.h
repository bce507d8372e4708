// What the stand-in reads from a page: its title and the `<!--webstub VERB args-->` lines that
// tell it which browser events the page would cause (boxes, window requests, security state).
#pragma once

#include <string>
#include <vector>

namespace webstub {

struct PageDirective {
    std::wstring verb;  // lower case
    std::wstring args;  // the rest of the line, trimmed
};

// The text between <title> and </title> (any case), trimmed; empty when there is none.
std::wstring PageTitle(const std::wstring& page);
// Every directive of the page, in page order.
std::vector<PageDirective> PageDirectives(const std::wstring& page);
// A directive's number: decimal or 0x hexadecimal, kept to its low 32 bits (so 0xFFFFFFFF is -1);
// false when the text is not a number.
bool DirectiveNumber(const std::wstring& text, long* value);

}  // namespace webstub
