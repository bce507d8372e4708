// A store of the database tests' own, on a scratch application-data folder.
#pragma once

#include <gtest/gtest.h>

#include "CredentialRecords.h"
#include "StoreTestSupport.h"

namespace storetest {

// A store of its own: a scratch application-data folder and a store-change tick of its own.
struct TestStore {
    ScratchFolder folder;
    volatile DWORD tick = CMSESE::kUnsetTick;
    CMSESE store{folder.path()};
    CredentialRecords records{&store};

    TestStore() {
        store.LoadEseLibrary();
        records.SetStoreChangeTick(&tick);
    }
    int Open() {
        CStringA path;
        return records.OpenSSODB('A', &path);
    }
    long Insert(const wchar_t* key, const wchar_t* value, long length = 1000) {
        long status = 12345;
        CComBSTR k(key), v(value);
        EXPECT_EQ(S_OK, records.PrivInsertRecord(k, v, length, &status));
        return status;
    }
    Contents Stored() { return storetest::ReadContents(store); }
};

}  // namespace storetest
