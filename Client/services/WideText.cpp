/*
 * Converts between wide strings and code-page bytes through Convert and FromCodePage, each of
 * which calls the Windows API once to size the result and once to fill it.
 */
#include "WideText.h"

namespace {

std::string Convert(UINT codePage, DWORD flags, const std::wstring& text, BOOL* usedDefault) {
    if (text.empty()) return std::string();
    const int length = static_cast<int>(text.size());
    int n = WideCharToMultiByte(codePage, flags, text.data(), length, nullptr, 0, nullptr, usedDefault);
    // An empty string stands for both empty input and a failed conversion, so callers that must
    // tell the two apart check the input.
    if (n <= 0) return std::string();
    std::string bytes(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(codePage, flags, text.data(), length, &bytes[0], n, nullptr, usedDefault);
    return bytes;
}

}  // namespace

bool ToCodePageExactly(UINT codePage, const std::wstring& text, std::string* bytes) {
    BOOL usedDefault = FALSE;
    std::string converted = Convert(codePage, WC_NO_BEST_FIT_CHARS, text, &usedDefault);
    // Without best fit, a character that has no form of its own takes the default character.
    if (usedDefault || (converted.empty() && !text.empty())) return false;
    *bytes = std::move(converted);
    return true;
}

std::string ToUtf8(const std::wstring& text) { return Convert(CP_UTF8, 0, text, nullptr); }

std::string ToAnsi(const std::wstring& text) { return Convert(CP_ACP, 0, text, nullptr); }

bool FromCodePage(UINT codePage, const BYTE* bytes, size_t count, std::wstring* text, bool strict) {
    text->clear();
    if (count == 0) return true;
    // The API takes an int length, so counts above 0x7FFFFFFF are refused.
    if (count > 0x7FFFFFFF) return false;
    const char* data = reinterpret_cast<const char*>(bytes);
    const int length = static_cast<int>(count);
    // Strict decoding fails on invalid bytes; without it, the API substitutes characters for them.
    const DWORD flags = strict ? MB_ERR_INVALID_CHARS : 0;
    int n = MultiByteToWideChar(codePage, flags, data, length, nullptr, 0);
    if (n <= 0) return false;
    text->resize(static_cast<size_t>(n));
    return MultiByteToWideChar(codePage, flags, data, length, &(*text)[0], n) == n;
}
