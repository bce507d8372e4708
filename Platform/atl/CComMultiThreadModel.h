// ATL's threading model for objects that several threads may call at once (the class objects
// of an in-process server, which every apartment of the process shares).
#pragma once

#include <windows.h>

namespace ATL {

class CComMultiThreadModel {
public:
    static ULONG WINAPI Increment(LPLONG p) noexcept { return static_cast<ULONG>(InterlockedIncrement(p)); }
    static ULONG WINAPI Decrement(LPLONG p) noexcept { return static_cast<ULONG>(InterlockedDecrement(p)); }
    typedef CComMultiThreadModel ThreadModelNoCS;
};

}  // namespace ATL
