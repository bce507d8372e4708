// The unforced update check runs only when more than a third of a day has passed since the
// last one (exactly 8 hours is not enough). Times are FILETIME ticks of the local time.
#pragma once

#include <windows.h>

inline constexpr ULONGLONG kUpdateCheckIntervalTicks = 8ULL * 3600ULL * 10000000ULL;

inline ULONGLONG LocalTimeTicks() {
    SYSTEMTIME now;
    GetLocalTime(&now);
    FILETIME ticks;
    SystemTimeToFileTime(&now, &ticks);
    return (static_cast<ULONGLONG>(ticks.dwHighDateTime) << 32) | ticks.dwLowDateTime;
}

inline bool IsUpdateCheckDue(ULONGLONG lastCheckTicks, ULONGLONG nowTicks) {
    return nowTicks > lastCheckTicks && nowTicks - lastCheckTicks > kUpdateCheckIntervalTicks;
}
