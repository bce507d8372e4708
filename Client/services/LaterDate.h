// The day until which the user postponed an update ("LaterDate"), written as "%d %b %Y" with
// English month names whatever the user's locale ("07 Jan 2027").
#pragma once

#include <windows.h>

#include <atlstr.h>

// The text of the day of *pTime.
CStringA FormatLaterDate(const SYSTEMTIME& time);

// The start (00:00) of the day the text names: a day of 1 or 2 digits that exists in the month,
// an English month abbreviation (any case), a four-digit year, single blanks between. False for
// anything else.
bool ParseLaterDate(const char* pszText, SYSTEMTIME* pDay);

// The day after *pNow, same time of day.
SYSTEMTIME AddOneDay(const SYSTEMTIME& now);

// Whether a postponement given as "LaterDate" text is over at local time now: an empty text or
// one that is not such a date counts as over; else now must not be earlier than that day's start.
bool IsLaterDateOver(const char* pszText, const SYSTEMTIME& now);
