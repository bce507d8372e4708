/*
 * Formats, parses and compares the "LaterDate" day text. ParseLaterDate reads the fixed "day month
 * year" form through ReadNumber and the shared month table. IsLaterDateOver compares the parsed
 * day with now as FILETIME counts, so both times share one time base.
 */
#include "LaterDate.h"

#include <stdio.h>
#include <string.h>

namespace {

const char* const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

int DaysInMonth(int month, int year) {
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Gregorian rule: 2024 and 2000 are leap years, but 1900 is not.
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

// Reads exactly minDigits to maxDigits decimal digits.
bool ReadNumber(const char*& p, int minDigits, int maxDigits, int* pValue) {
    int value = 0, digits = 0;
    // Reading stops after maxDigits, and the check below refuses any further digit, so "123" with
    // at most 2 digits reads 12 and fails. *pValue is written even on failure.
    while (*p >= '0' && *p <= '9' && digits < maxDigits) {
        value = value * 10 + (*p++ - '0');
        ++digits;
    }
    *pValue = value;
    return digits >= minDigits && !(*p >= '0' && *p <= '9');
}

ULONGLONG FileTimeOf(const SYSTEMTIME& time) {
    FILETIME ft = {};
    // A failed conversion leaves ft zero, so the result is 0.
    SystemTimeToFileTime(&time, &ft);
    return (static_cast<ULONGLONG>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

}  // namespace

CStringA FormatLaterDate(const SYSTEMTIME& time) {
    CStringA text;
    if (time.wMonth < 1 || time.wMonth > 12) return text;
    // Only the month is range-checked; wDay and wYear print as given.
    text.Format("%02u %s %04u", time.wDay, kMonths[time.wMonth - 1], time.wYear);
    return text;
}

bool ParseLaterDate(const char* pszText, SYSTEMTIME* pDay) {
    if (!pszText || !pDay) return false;
    const char* p = pszText;
    int day = 0, year = 0, month = 0;
    if (!ReadNumber(p, 1, 2, &day) || *p++ != ' ') return false;
    for (int i = 0; i < 12; ++i) {
        // Only three letters are compared, so "January" matches "Jan", but the blank required
        // after it then fails.
        if (_strnicmp(p, kMonths[i], 3) == 0) {
            month = i + 1;
            break;
        }
    }
    if (month == 0) return false;
    p += 3;
    if (*p++ != ' ' || !ReadNumber(p, 4, 4, &year) || *p != '\0') return false;
    // 1601 is the first year a FILETIME can hold.
    if (year < 1601 || day < 1 || day > DaysInMonth(month, year)) return false;
    SYSTEMTIME result = {};
    result.wYear = static_cast<WORD>(year);
    result.wMonth = static_cast<WORD>(month);
    result.wDay = static_cast<WORD>(day);
    *pDay = result;
    return true;
}

SYSTEMTIME AddOneDay(const SYSTEMTIME& now) {
    // One day in 100-nanosecond units: 24 × 60 × 60 × 10,000,000 = 864,000,000,000.
    ULONGLONG value = FileTimeOf(now) + 24ULL * 60 * 60 * 10000000;
    FILETIME ft = {static_cast<DWORD>(value), static_cast<DWORD>(value >> 32)};
    SYSTEMTIME result = now;
    FileTimeToSystemTime(&ft, &result);
    return result;
}

bool IsLaterDateOver(const char* pszText, const SYSTEMTIME& now) {
    SYSTEMTIME day = {};
    if (!pszText || !*pszText || !ParseLaterDate(pszText, &day)) return true;
    // At exactly the day's start the postponement already counts as over.
    return FileTimeOf(now) >= FileTimeOf(day);
}
