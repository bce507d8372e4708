// Whether an attribute value, as an element reports it, matches the text a script looks for.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <atlstr.h>

// A string matches when its 8-bit text (calling thread's ANSI code page) equals wanted byte for
// byte; a 32-bit integer when its decimal text begins with wanted (so "" matches every integer
// and "1" matches 1, 12 and 100); anything else never matches.
bool AttributeMatches(const VARIANT& value, const CStringA& wanted);
