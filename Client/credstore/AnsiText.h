// BSTR arguments as 8-bit text in the thread's ANSI code page, for the values that must survive
// the conversion unchanged (master logins): a character that the code page cannot hold would
// otherwise become "?" or a look-alike letter and match another text.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <atlstr.h>

// The whole BSTR (a NULL BSTR is empty). False, with *text empty, when a character has no exact
// counterpart in the code page or the text holds a NUL.
bool ToAnsiExactly(BSTR wide, CStringA* text);
