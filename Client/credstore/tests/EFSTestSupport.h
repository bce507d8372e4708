// Helpers of the tests that create the credential manager: a COM apartment, the object itself by
// its class id (CorvCli.dll as the prefix registers it), the thread's error object, the product's
// store, which the object always opens in the profile's application-data folder, and the user's
// shared session.
#pragma once

#include <windows.h>
#include <objbase.h>
#include <oleauto.h>

#include <gtest/gtest.h>

#include <atlbase.h>
#include <atlstr.h>

#include <string>

#include "CMSESE.h"
#include "ComApartment.h"
#include "CorvCli.h"
#include "CredentialRecords.h"
#include "RegistrySandbox.h"
#include "RzUtils.h"
#include "SessionSharedMemory.h"

namespace efstest {

using Apartment = corvtest::Apartment;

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

inline CStringA ProductStorePath() {
    CStringA folder;
    RzUtilsGetCorvAppDataDir(&folder);
    return folder + "KelSSO.DAT";
}

// Every process of the user reloads its record cache before its next lookup.
inline void UnsetStoreChangeTick(SessionMapping& mapping) {
    if (mapping.View()) mapping.View()->storeChangeTick = SessionSharedMemory::kNoTick;
}

// Ends the user's shared session as a log-out does, whoever's it is.
inline void EndSharedSession(SessionMapping& mapping) {
    SessionSharedMemory* view = mapping.View();
    if (!view) return;
    InterlockedExchange(&view->sessionHandle, 0);
    memset(view->sessionId, 0, sizeof view->sessionId);
    memset(view->sessionUserName, 0, sizeof view->sessionUserName);
    memset(view->sessionPassword, 0, sizeof view->sessionPassword);
    view->activityTick = view->reserved1 = view->downloadTick = SessionSharedMemory::kNoTick;
}

// The profile's credential database, put aside for the test's life and back afterwards; the test
// starts without one. Holds the user's session mapping open meanwhile, so that the session and
// the store-change tick outlive the test's objects.
class ProductStoreAside {
public:
    ProductStoreAside() : m_path(ProductStorePath()) {
        char aside[64];
        _snprintf(aside, sizeof aside, ".aside-%lu", GetCurrentProcessId());
        aside[sizeof aside - 1] = 0;
        m_aside = m_path + aside;
        m_hadStore = MoveFileExA(m_path, m_aside, MOVEFILE_REPLACE_EXISTING) != FALSE;
        EXPECT_TRUE(m_hadStore || GetLastError() == ERROR_FILE_NOT_FOUND || GetLastError() == ERROR_PATH_NOT_FOUND)
            << "cannot put " << m_path.GetString() << " aside: error " << GetLastError();
        EXPECT_TRUE(m_mapping.Map());
        EndSharedSession(m_mapping);
        UnsetStoreChangeTick(m_mapping);
    }
    ~ProductStoreAside() {
        EndSharedSession(m_mapping);
        DeleteFileA(m_path);
        if (m_hadStore) MoveFileExA(m_aside, m_path, MOVEFILE_REPLACE_EXISTING);
        UnsetStoreChangeTick(m_mapping);
    }
    ProductStoreAside(const ProductStoreAside&) = delete;
    ProductStoreAside& operator=(const ProductStoreAside&) = delete;

    const CStringA& path() const { return m_path; }
    bool StoreExists() const { return GetFileAttributesA(m_path) != INVALID_FILE_ATTRIBUTES; }
    SessionMapping& mapping() { return m_mapping; }
    SessionSharedMemory* session() { return m_mapping.View(); }

private:
    CStringA m_path;
    CStringA m_aside;
    bool m_hadStore = false;
    SessionMapping m_mapping;
};

// A test of the login: registry emptied (SSO option 'A' set), no store, no session, and an object
// made after that.
class LoginTest : public EFSTest {
protected:
    void SetUp() override {
        user.SetString("SSOOption", "A");
        efs = CreateEFS();
        priv = As<IEFSPriv>(efs);
    }
    void TearDown() override {
        priv.Release();
        efs.Release();
    }

    // Creates the store with this master login and logs in: the session handle (0 on failure).
    long CreateAndLogin(IEFS* efs, const wchar_t* userName, const wchar_t* password) {
        EXPECT_EQ(S_OK, efs->SSOCreateDB(CComBSTR(userName), CComBSTR(password), nullptr));
        long handle = 0;
        EXPECT_EQ(S_OK, efs->SSOLogin(CComBSTR(userName), CComBSTR(password), &handle));
        EXPECT_NE(0, handle);
        return handle;
    }

    ProductStoreAside m_store;
    CComPtr<IEFS> efs;
    CComPtr<IEFSPriv> priv;
};

}  // namespace efstest
