// Conversions between UTF-16 text and the bytes of a code page, for exports and key files.
#pragma once

#include <windows.h>

#include <string>

// The text in the code page, only when every character converts exactly (no best-fit or
// default character). An empty text converts to no bytes.
bool ToCodePageExactly(UINT codePage, const std::wstring& text, std::string* bytes);

std::string ToUtf8(const std::wstring& text);

// The bytes as text of the code page; strict refuses bytes that are not valid in it.
bool FromCodePage(UINT codePage, const BYTE* bytes, size_t count, std::wstring* text, bool strict);

inline std::wstring FromAnsi(const char* text) {
    std::wstring wide;
    FromCodePage(CP_ACP, reinterpret_cast<const BYTE*>(text), text ? strlen(text) : 0, &wide, false);
    return wide;
}

// The characters as they convert to the system code page (best fit; for log lines and paths).
std::string ToAnsi(const std::wstring& text);
