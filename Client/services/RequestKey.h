// RequestKey: the name of one queued request. "X" (an XML request) or "L" (an AL3 request), a new
// GUID as 36 upper-case characters, then ".nr.xml": the key file's name in the export directory.
// Pages pass the key base, the key without ".nr.xml".
#pragma once

#include <windows.h>

#include <atlstr.h>

inline constexpr char kKeyFileSuffix[] = ".nr.xml";

// A new key for an XML or an AL3 request; empty when no GUID could be made.
CStringA NewRequestKey(bool xml);

// True for a key base: "X" or "L" followed by a GUID in its 8-4-4-4-12 hexadecimal form.
bool IsRequestKeyBase(const wchar_t* text, size_t length);
