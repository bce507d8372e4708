// The arguments of a form fill and the comparisons that decide which controls they fill.
// Texts are 8-bit, in the calling thread's ANSI code page.
#pragma once

#include <windows.h>

#include <atlstr.h>

#include <vector>

struct FormFillEntry {
    CStringA name;
    CStringA value;  // white space already turned into "+"
};

// The lines of bargs (separated by line feeds) as entries: the name before the first "=", the
// value after it (a line without "=" is a name with an empty value); a carriage return stays in
// its entry. Null gives no entries; an empty text one entry with an empty name. False (and no
// entries) when a character has no exact form in the code page or the text holds a NUL.
bool ParseFormFillArgs(BSTR bargs, std::vector<FormFillEntry>* entries);

// Every white-space character (space, tab, CR, LF, VT, FF) becomes "+".
CStringA PlusForWhiteSpace(CStringA text);

// An element's name or value in the code page; false when it has no exact form there (it then
// matches nothing).
bool ElementText(const wchar_t* text, CStringA* result);

// The value comparison: the element's value, with its white space as "+", equals the entry's.
bool FormValueEquals(const CStringA& entryValue, const wchar_t* elementValue);

// Entry values that check any check box: "T", "True", "Y", "Checked" (exact case).
bool IsCheckWord(const CStringA& value);

// The text as a BSTR through the code page (for writing an entry's value into a control).
BSTR ThreadAnsiToBstr(const CStringA& text);
