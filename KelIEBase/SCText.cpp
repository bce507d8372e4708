/*
 * Converts between script strings and 8-bit page text in the thread's ANSI code page, both ways.
 * Conversion stops at the first NUL: lstrlenW stops there on the way in, and memchr on the way
 * out.
 */
#include "SCText.h"

#include <string.h>

#include <new>

#include "AnsiText.h"

namespace scengine {

int PageTextLength(BSTR text) noexcept {
    const int length = text ? lstrlenW(text) : 0;
    // Characters the code page lacks are written as its default character; no flag here refuses
    // them.
    return length ? WideCharToMultiByte(CP_THREAD_ACP, 0, text, length, nullptr, 0, nullptr, nullptr) : 0;
}

void WritePageText(BSTR text, char* out, int length) noexcept {
    // The length must come from PageTextLength for the same string, since the conversion is sized
    // by lstrlenW again.
    if (length > 0) WideCharToMultiByte(CP_THREAD_ACP, 0, text, lstrlenW(text), out, length, nullptr, nullptr);
}

HRESULT PageTextOf(BSTR text, std::string* result) noexcept {
    const int length = PageTextLength(text);
    try {
        result->resize(length);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    WritePageText(text, &(*result)[0], length);
    return S_OK;
}

HRESULT BstrOfPageText(const std::string& bytes, BSTR* result) noexcept {
    // For page text holding a NUL, only the bytes before it are converted.
    const void* nul = memchr(bytes.data(), 0, bytes.size());
    const int length = static_cast<int>(nul ? static_cast<const char*>(nul) - bytes.data() : bytes.size());
    const int n = length ? MultiByteToWideChar(CP_THREAD_ACP, 0, bytes.data(), length, nullptr, 0) : 0;
    *result = SysAllocStringLen(nullptr, n);
    if (!*result) return E_OUTOFMEMORY;
    if (n) MultiByteToWideChar(CP_THREAD_ACP, 0, bytes.data(), length, *result, n);
    return S_OK;
}

bool FileNameOf(BSTR name, CStringA* result) { return ToThreadAnsi(name, result) && !result->IsEmpty(); }

}  // namespace scengine
