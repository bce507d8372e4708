// Script strings as page text and back: page text is 8-bit text in the calling thread's ANSI code
// page, and a string crosses in either direction up to its first NUL.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <atlstr.h>

#include <string>

namespace scengine {

// The length in bytes of the 8-bit text of a script's string (null: 0), and that text written to
// `out`, which holds `length` bytes. Large pages are converted straight into their buffer: under
// Wine every megabyte allocated costs several milliseconds.
int PageTextLength(BSTR text) noexcept;
void WritePageText(BSTR text, char* out, int length) noexcept;

// The 8-bit text of a script's string; E_OUTOFMEMORY when memory runs out.
HRESULT PageTextOf(BSTR text, std::string* result) noexcept;

// A new BSTR of the bytes' text up to the first NUL byte (an empty string for none).
HRESULT BstrOfPageText(const std::string& bytes, BSTR* result) noexcept;

// The 8-bit form of a file name: false when it is empty or has a character the code page cannot
// hold exactly (such a name counts as a file that cannot be opened).
bool FileNameOf(BSTR name, CStringA* result);

}  // namespace scengine
