// Test helper: a single-threaded COM apartment for the life of a test (or a test's thread).
#pragma once

#include <windows.h>
#include <objbase.h>

namespace corvtest {

class Apartment {
public:
    Apartment() : m_hr(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
    ~Apartment() {
        if (SUCCEEDED(m_hr)) CoUninitialize();
    }
    Apartment(const Apartment&) = delete;
    Apartment& operator=(const Apartment&) = delete;

private:
    HRESULT m_hr;
};

}  // namespace corvtest
