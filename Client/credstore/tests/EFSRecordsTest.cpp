// The record methods of IEFSPriv through the object, over the product's store (the database
// layer's own tests cover the record cases in depth), and the object's share of the store-change
// tick in the user's session mapping.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EFSTestSupport.h"
#include "SessionSharedMemory.h"

namespace {

using efstest::As;
using efstest::CreateEFS;
using efstest::Narrow;
using efstest::UniqueKey;

const long kNotFound = static_cast<long>(SSOERR_SITE_NOT_FOUND);

class EFSRecords : public efstest::EFSTest {
protected:
    void SetUp() override {
        efstest::EnsureProductStore();
        efs = CreateEFS();
        priv = As<IEFSPriv>(efs);
    }
    void TearDown() override {
        for (const std::wstring& key : written) {
            long status = 0;
            if (priv) priv->PrivDeleteRecord(CComBSTR(key.c_str()), &status);
        }
    }

    long Insert(IEFSPriv* through, const std::wstring& key, const wchar_t* value) {
        written.push_back(key);
        long status = 12345;
        EXPECT_EQ(S_OK, through->PrivInsertRecord(CComBSTR(key.c_str()), CComBSTR(value), 1000, &status));
        return status;
    }
    // The value found, or "<status N>" for a lookup that found none.
    std::string Lookup(IEFSPriv* through, const std::wstring& key) {
        CComBSTR value;
        long status = 12345;
        EXPECT_EQ(S_OK, through->PrivLookupRecord(CComBSTR(key.c_str()), &value, &status));
        if (status != 0) {
            EXPECT_EQ(nullptr, value.m_str);
            return "<status " + std::to_string(status) + ">";
        }
        return Narrow(value);
    }

    CComPtr<IEFS> efs;
    CComPtr<IEFSPriv> priv;
    std::vector<std::wstring> written;
};

TEST_F(EFSRecords, RecordMethodsThroughTheObject) {
    const std::wstring key = UniqueKey(L"Site");
    std::wstring variant = L"  " + key + L" ";
    for (wchar_t& c : variant) c = static_cast<wchar_t>(towupper(c));
    const std::wstring missing = UniqueKey(L"Missing");
    long status = 0;

    EXPECT_EQ(0, Insert(priv, key, L"first"));
    EXPECT_EQ(-1, Insert(priv, variant, L"again"));  // blanks and case name the same record
    EXPECT_EQ("first", Lookup(priv, variant));

    EXPECT_EQ(S_OK, priv->PrivReplaceRecord(CComBSTR(variant.c_str()), CComBSTR(L"second"), 1000, &status));
    EXPECT_EQ(0, status);
    EXPECT_EQ("second", Lookup(priv, key));
    EXPECT_EQ(S_OK, priv->PrivReplaceRecord(CComBSTR(missing.c_str()), CComBSTR(L"x"), 1, &status));
    EXPECT_EQ(kNotFound, status);
    EXPECT_EQ("<status " + std::to_string(kNotFound) + ">", Lookup(priv, missing));

    CComBSTR untouched(L"untouched");
    EXPECT_EQ(S_OK, priv->PrivLookupRecord(CComBSTR(missing.c_str()), &untouched, &status));
    EXPECT_EQ("untouched", Narrow(untouched));
    EXPECT_EQ(E_POINTER, priv->PrivLookupRecord(CComBSTR(key.c_str()), nullptr, &status));
    EXPECT_EQ(E_POINTER, priv->PrivLookupRecord(CComBSTR(key.c_str()), &untouched, nullptr));

    EXPECT_EQ(S_OK, priv->PrivDeleteRecord(CComBSTR(key.c_str()), &status));
    EXPECT_EQ(0, status);
    EXPECT_EQ(S_OK, priv->PrivDeleteRecord(CComBSTR(key.c_str()), &status));
    EXPECT_EQ(1, status);
    EXPECT_EQ("<status " + std::to_string(kNotFound) + ">", Lookup(priv, key));

    EXPECT_EQ(S_OK, efs->DisconnectESE());
}

TEST_F(EFSRecords, SSOInitKeyLengthSplitsTheRecords) {
    const std::wstring longKey = UniqueKey(L"A-key-of-more-than-thirty-two-chars");
    ASSERT_GT(longKey.size(), 32u);
    long status = 0;
    ASSERT_EQ(S_OK, efs->SSOInit(CComBSTR(L"<KeyLen>32</KeyLen>"), &status));
    EXPECT_EQ(-1, Insert(priv, longKey, L"value"));  // could not be read back at 32
    EXPECT_EQ(E_INVALIDARG, efs->SSOInit(CComBSTR(L"<KeyLen>0</KeyLen>"), &status));  // stays 32
    EXPECT_EQ(-1, Insert(priv, longKey, L"value"));

    CComPtr<IEFS> wide = CreateEFS();  // 64
    CComPtr<IEFSPriv> widePriv = As<IEFSPriv>(wide);
    EXPECT_EQ(0, Insert(widePriv, longKey, L"value"));
    EXPECT_EQ("value", Lookup(widePriv, longKey));
}

// Every object points the store at the tick in its own view of the user's session mapping: a
// change through one object is published there, and a change published there by another writer
// makes the object reload.
TEST_F(EFSRecords, ChangesMeetThroughTheSessionMappingsTick) {
    SessionMapping mapping;
    ASSERT_TRUE(mapping.Map());
    volatile DWORD* tick = &mapping.View()->storeChangeTick;

    const std::wstring key = UniqueKey(L"Published");
    const DWORD before = *tick;
    EXPECT_EQ(0, Insert(priv, key, L"one"));
    const DWORD afterInsert = *tick;
    EXPECT_NE(before, afterInsert);
    EXPECT_NE(CMSESE::kUnsetTick, afterInsert);

    // Another object of the process sees it at once.
    CComPtr<IEFSPriv> second = As<IEFSPriv>(CreateEFS());
    EXPECT_EQ("one", Lookup(second, key));

    // A writer of its own (as another process would be) on the same tick.
    {
        CMSESE other;
        ASSERT_TRUE(other.LoadEseLibrary());
        CredentialRecords records(&other);
        records.SetStoreChangeTick(tick);
        long status = 0;
        records.PrivReplaceRecord(CComBSTR(key.c_str()), CComBSTR(L"two"), 3, &status);
        ASSERT_EQ(0, status);
    }
    EXPECT_NE(afterInsert, *tick);
    EXPECT_EQ("two", Lookup(priv, key));
    EXPECT_EQ("two", Lookup(second, key));
}

}  // namespace
