/*
 * Builds the clear text of a request key file and converts it to and from bytes.
 * RequestKeyFileText assembles the wrapper elements and the payload, and ExportTimeText supplies
 * the time value. KeyFileBytes encodes the result in the system code page, or as marked UTF-8 when
 * the code page would lose a character. KeyFileText reverses that choice by checking the first
 * three bytes.
 */
#include "RequestKeyFile.h"

#include <stdio.h>

#include "WideText.h"

namespace {

const char kUtf8Mark[] = "\xEF\xBB\xBF";

void AppendElement(std::wstring* content, const wchar_t* name, const std::wstring& value) {
    content->append(L"<").append(name).append(L">").append(value).append(L"</").append(name).append(L">\r\n");
}

void RemoveAll(std::wstring* text, const std::wstring& part) {
    // Searching again from the erase point also finds a match that now starts exactly there after
    // the removal.
    for (size_t at = text->find(part); at != std::wstring::npos; at = text->find(part, at)) text->erase(at, part.size());
}

// Every "\r\n\r\n" becomes "\r\n", matches taken left to right without overlapping.
std::wstring CollapseBlankLines(const std::wstring& text) {
    static const std::wstring kDouble = L"\r\n\r\n";
    std::wstring result;
    result.reserve(text.size());
    size_t from = 0;
    // For example, the six characters "\r\n\r\n\r\n" give "\r\n\r\n": the first four form one
    // match, and the last two no longer match.
    for (size_t at = text.find(kDouble); at != std::wstring::npos; at = text.find(kDouble, from)) {
        result.append(text, from, at - from);
        result += L"\r\n";
        from = at + kDouble.size();
    }
    result.append(text, from, std::wstring::npos);
    return result;
}

}  // namespace

std::string ExportTimeText(const SYSTEMTIME& time) {
    static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char text[32] = {};
    // (wMonth + 11) % 12 maps months 1 to 12 to indexes 0 to 11, and both modulo operations keep
    // an out-of-range field inside the tables; snprintf cuts off any text longer than 31
    // characters.
    snprintf(text, sizeof text, "%s %s %02u %02u:%02u:%02u %04u", kDays[time.wDayOfWeek % 7],
             kMonths[(time.wMonth + 11) % 12], time.wDay, time.wHour, time.wMinute, time.wSecond, time.wYear);
    return text;
}

std::wstring RequestKeyFileText(const std::wstring& clientVersion, const std::wstring& key,
                                const std::wstring& exportTime, const std::wstring& text, bool xml) {
    std::wstring content;
    content.reserve(text.size() + 256);
    content = L"<xml>\r\n";
    AppendElement(&content, L"ClientVersion", clientVersion);
    AppendElement(&content, L"CustomerKey", key);
    AppendElement(&content, L"ExportTime", exportTime);
    if (xml) {
        content.append(L"<RequestXML>\r\n").append(text).append(L"</RequestXML>\r\n");
        RemoveAll(&content, L"<?ACORD version=\"1.0.0\" ?>");
        content = CollapseBlankLines(content);
    } else {
        content.append(L"<AL3>\r\n<![CDATA[").append(text).append(L"]]>\r\n</AL3>\r\n");
    }
    return content.append(L"</xml>");
}

std::string KeyFileBytes(const std::wstring& text) {
    std::string bytes;
    if (ToCodePageExactly(CP_ACP, text, &bytes)) return bytes;
    return kUtf8Mark + ToUtf8(text);
}

bool KeyFileText(const BYTE* bytes, size_t count, std::wstring* text) {
    if (count >= 3 && memcmp(bytes, kUtf8Mark, 3) == 0)
        return FromCodePage(CP_UTF8, bytes + 3, count - 3, text, true);
    return FromCodePage(CP_ACP, bytes, count, text, false);
}
