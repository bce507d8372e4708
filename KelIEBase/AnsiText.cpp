#include "AnsiText.h"

#include "LoggedUrl.h"

bool ToThreadAnsi(const wchar_t* text, CStringA* result) {
    result->Empty();
    const int length = text ? lstrlenW(text) : 0;
    if (length == 0) return true;
    BOOL usedDefault = FALSE;
    int n = WideCharToMultiByte(CP_THREAD_ACP, WC_NO_BEST_FIT_CHARS, text, length, nullptr, 0, nullptr, &usedDefault);
    if (n <= 0 || usedDefault) return false;
    char* buffer = result->GetBuffer(n);
    WideCharToMultiByte(CP_THREAD_ACP, WC_NO_BEST_FIT_CHARS, text, length, buffer, n, nullptr, &usedDefault);
    result->ReleaseBuffer(n);
    return !usedDefault;
}

CStringA LoggedUrlOf(const wchar_t* url) {
    const int length = url ? lstrlenW(url) : 0;
    if (length == 0) return CStringA();
    CStringA text;
    int n = WideCharToMultiByte(CP_ACP, 0, url, length, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return CStringA();
    char* buffer = text.GetBuffer(n);
    WideCharToMultiByte(CP_ACP, 0, url, length, buffer, n, nullptr, nullptr);
    text.ReleaseBuffer(n);
    return UrlWithoutQuery(text);
}
