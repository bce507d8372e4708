/*
 * Packs up to four dot-separated parts into 16 bits each, with the first part highest: '1.2' gives
 * 1*65536^3 + 2*65536^2. Text that is empty or holds any character other than digits and dots
 * gives 0.
 */
#include "ClientConfig.h"

#include <string.h>

unsigned long long ParseVersionNumber(const char* pszVersion) {
    if (!pszVersion || !*pszVersion || strspn(pszVersion, "0123456789.") != strlen(pszVersion)) return 0;
    // Missing parts count as 0.
    CStringA text = pszVersion;
    if (text[text.GetLength() - 1] != '.') text += '.';
    text += "0.0.0.0.";

    unsigned long long value = 0;
    const char* p = text;
    for (int part = 0; part < 4; ++part) {
        unsigned long long number = 0;
        for (; *p != '.'; ++p) number = number * 10 + static_cast<unsigned>(*p - '0');
        ++p;
        value = value * 65536 + number;
    }
    return value;
}
