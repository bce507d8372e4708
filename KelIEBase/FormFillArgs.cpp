/*
 * Parses the line-separated name=value text into entries. It also supplies the conversions and
 * comparisons the form filler uses, all through CP_THREAD_ACP.
 */
#include "FormFillArgs.h"

#include <cwchar>

#include "AnsiText.h"

bool ParseFormFillArgs(BSTR bargs, std::vector<FormFillEntry>* entries) {
    entries->clear();
    if (!bargs) return true;
    const UINT length = SysStringLen(bargs);
    // A BSTR may hold NULs within its length. The check uses SysStringLen, so such text is refused
    // rather than converted.
    if (std::wmemchr(bargs, L'\0', length)) return false;
    CStringA text;
    if (!ToThreadAnsi(bargs, &text)) return false;
    int start = 0;
    for (;;) {
        int end = text.Find('\n', start);
        // Example: "a=x y\nb" gives {a, "x+y"} and {b, ""}. A trailing line feed adds one more
        // entry with an empty name and value. "a=1\r\n" keeps the carriage return in a's value, as
        // "+".
        CStringA line = text.Mid(start, (end < 0 ? text.GetLength() : end) - start);
        FormFillEntry entry;
        int eq = line.Find('=');
        if (eq < 0) {
            entry.name = line;
        } else {
            entry.name = line.Left(eq);
            entry.value = PlusForWhiteSpace(line.Mid(eq + 1));
        }
        entries->push_back(entry);
        if (end < 0) break;
        start = end + 1;
    }
    return true;
}

CStringA PlusForWhiteSpace(CStringA text) {
    const int length = text.GetLength();
    char* p = text.GetBuffer(length);
    for (int i = 0; i < length; ++i) {
        switch (p[i]) {
            case ' ': case '\t': case '\r': case '\n': case '\v': case '\f': p[i] = '+'; break;
            default: break;
        }
    }
    text.ReleaseBuffer(length);
    return text;
}

bool ElementText(const wchar_t* text, CStringA* result) { return ToThreadAnsi(text, result); }

bool FormValueEquals(const CStringA& entryValue, const wchar_t* elementValue) {
    CStringA value;
    if (!ElementText(elementValue, &value)) return false;
    return PlusForWhiteSpace(value) == entryValue;
}

bool IsCheckWord(const CStringA& value) {
    return value == "T" || value == "True" || value == "Y" || value == "Checked";
}

BSTR ThreadAnsiToBstr(const CStringA& text) {
    const int length = text.GetLength();
    // An empty text gives an empty BSTR, not null, so callers that treat null as failure still
    // write an empty value.
    if (length == 0) return SysAllocStringLen(L"", 0);
    // The length is found in a first pass. The result is null when the text does not convert.
    int n = MultiByteToWideChar(CP_THREAD_ACP, 0, text.GetString(), length, nullptr, 0);
    if (n <= 0) return nullptr;
    BSTR result = SysAllocStringLen(nullptr, static_cast<UINT>(n));
    if (result) MultiByteToWideChar(CP_THREAD_ACP, 0, text.GetString(), length, result, n);
    return result;
}
