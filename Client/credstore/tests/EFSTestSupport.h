// Helpers of the tests that create the credential manager: a COM apartment, the object itself by
// its class id (CorvCli.dll as the prefix registers it), the thread's error object, and the
// product's store, which the object always opens in the profile's application-data folder.
#pragma once

#include <windows.h>
#include <objbase.h>
#include <oleauto.h>

#include <gtest/gtest.h>

#include <atlbase.h>
#include <atlstr.h>

#include <string>

#include "CMSESE.h"
#include "CorvCli.h"
#include "CredentialRecords.h"
#include "RegistrySandbox.h"

namespace efstest {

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

inline CComPtr<IEFS> CreateEFS() {
    CComPtr<IEFS> efs;
    EXPECT_EQ(S_OK, efs.CoCreateInstance(CLSID_EFS, nullptr, CLSCTX_INPROC_SERVER));
    return efs;
}

template <class Q>
CComPtr<Q> As(IUnknown* object) {
    CComPtr<Q> q;
    if (object) {
        EXPECT_EQ(S_OK, object->QueryInterface(__uuidof(Q), reinterpret_cast<void**>(&q)));
    }
    return q;
}

inline std::string Narrow(const wchar_t* text) { return text ? std::string(CStringA(text).GetString()) : std::string(); }

// The thread's error object, taken (GetErrorInfo clears it).
struct ThreadError {
    bool present = false;
    GUID guid = GUID_NULL;
    std::string source, description;

    static ThreadError Take() {
        ThreadError e;
        CComPtr<IErrorInfo> info;
        if (GetErrorInfo(0, &info) != S_OK || !info) return e;
        e.present = true;
        info->GetGUID(&e.guid);
        CComBSTR source, description;
        info->GetSource(&source);
        info->GetDescription(&description);
        e.source = Narrow(source);
        e.description = Narrow(description);
        return e;
    }
};

inline unsigned long LastError(IEFS* efs) {
    SSOERRORCODE code = SSOERR_OK;
    EXPECT_EQ(S_OK, efs->LastError(&code));
    return static_cast<unsigned long>(code);
}

inline long LastErrorCode(IEFS* efs) {
    long code = -1;
    EXPECT_EQ(S_OK, efs->LastErrorCode(&code));
    return code;
}

// Record keys of this run, so that a store left by an earlier run never gets in the way.
inline std::wstring UniqueKey(const wchar_t* stem) {
    static LONG counter = 0;
    wchar_t key[64];
    _snwprintf(key, 64, L"%ls-%lu-%lu-%ld", stem, GetCurrentProcessId(), GetTickCount(), InterlockedIncrement(&counter));
    key[63] = 0;
    return key;
}

// Makes sure the product's store file exists, as the login code does before it uses the store
// (OpenSSODB): the object's record methods find a missing file empty and write nothing to it.
inline void EnsureProductStore() {
    CMSESE store;
    ASSERT_TRUE(store.LoadEseLibrary());
    CredentialRecords records(&store);
    CStringA path;
    ASSERT_EQ(0, records.OpenSSODB('A', &path));
}

// Both configuration keys start empty and are put back afterwards; one apartment per test.
class EFSTest : public corvtest::ConfigTest {
protected:
    Apartment m_apartment;
};

}  // namespace efstest
