// The clear content of a request key file and its bytes.
//
// The content is "<xml>\r\n", the elements ClientVersion, CustomerKey and ExportTime (each
// "<name>value</name>\r\n"), the payload, and "</xml>". An XML request's payload is
// "<RequestXML>\r\n" + text + "</RequestXML>\r\n", after which every <?ACORD version="1.0.0" ?>
// is removed from all of it and each "\r\n\r\n" becomes "\r\n" (one left-to-right pass); an AL3
// request's payload is "<AL3>\r\n<![CDATA[" + text + "]]>\r\n</AL3>\r\n".
//
// Bytes: the system code page when every character converts exactly, else UTF-8 behind the
// mark EF BB BF; reading decodes by that mark.
#pragma once

#include <windows.h>

#include <string>

// "Wed Dec 16 15:00:32 2026": English weekday and month, two-digit day, 24-hour time, year.
std::string ExportTimeText(const SYSTEMTIME& time);

std::wstring RequestKeyFileText(const std::wstring& clientVersion, const std::wstring& key,
                                const std::wstring& exportTime, const std::wstring& text, bool xml);

std::string KeyFileBytes(const std::wstring& text);

// The text of key-file bytes; false when they do not decode.
bool KeyFileText(const BYTE* bytes, size_t count, std::wstring* text);
