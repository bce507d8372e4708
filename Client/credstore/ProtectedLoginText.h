// The session's login in the shared session mapping: a user name or password as NUL-terminated
// 8-bit text of at most 63 bytes in a 64-byte field (the rest zero), protected in place with the
// system's same-logon memory protection, so that any process of the same logon session can read
// it back and no key lives in the mapping. A field is read by unprotecting a copy of it.
//
// This file and ProtectedCarrierList are the only callers of the memory protection functions.
#pragma once

#include <windows.h>

#include <atlstr.h>

const int kLoginFieldSize = 64;

// Protects the text into the field. False, with the field untouched, when the text is longer than
// 63 bytes or holds a NUL (it would not read back whole), or the protection fails.
bool ProtectLoginText(const CStringA& text, BYTE (&field)[kLoginFieldSize]);

// Reads the field's text. False, with *text empty, when the protection cannot be undone or the
// unprotected bytes hold no NUL. The field itself is never changed.
bool UnprotectLoginText(const BYTE (&field)[kLoginFieldSize], CStringA* text);
