// ATL's threading model for objects that live in one single-threaded apartment.
#pragma once

#include <windows.h>

namespace ATL {

class CComSingleThreadModel {
public:
    static ULONG WINAPI Increment(LPLONG p) noexcept { return ++(*p); }
    static ULONG WINAPI Decrement(LPLONG p) noexcept { return --(*p); }
    typedef CComSingleThreadModel ThreadModelNoCS;
};

}  // namespace ATL
