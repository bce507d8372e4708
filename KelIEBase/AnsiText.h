// Texts of scripts in the calling thread's ANSI code page, and URLs as the log shows them.
#pragma once

#include <windows.h>

#include <atlstr.h>

// The text in the calling thread's ANSI code page: false when a character has no exact form in
// it (a URL, POST argument or title that could not be sent or matched as given). Null converts
// to an empty text.
bool ToThreadAnsi(const wchar_t* text, CStringA* result);

// A URL for a log line: best-fit ANSI text without its query and fragment.
CStringA LoggedUrlOf(const wchar_t* url);
