// The clock of the benchmark programs: milliseconds from the performance counter.
#pragma once

#include <windows.h>

#include <string>

namespace corvbench {

inline double NowMs() {
    static const LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    return double(counter.QuadPart) * 1000.0 / double(frequency.QuadPart);
}

// The record key of site number i in the credential-store benchmarks.
inline std::string SiteKey(int i) {
    char key[32];
    _snprintf(key, sizeof key, "carrier-site-%05d", i);
    key[sizeof key - 1] = 0;
    return key;
}

}  // namespace corvbench
