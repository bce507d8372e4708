// The system's Scripting.Dictionary through our declaration of IDictionary: every method the
// credential manager calls lands in the slot it expects, with the results it relies on.
#include <windows.h>
#include <objbase.h>
#include <oleauto.h>

#include <gtest/gtest.h>

#include <atlbase.h>

#include <string>
#include <vector>

#include "scrrun.h"

namespace {

// Each test gets a new dictionary object from the registered ProgID, and the COM apartment is set
// up and torn down around it.
class Dictionary : public ::testing::Test {
protected:
    void SetUp() override {
        // The check is SUCCEEDED rather than S_OK, since CoInitializeEx returns S_FALSE when the
        // thread is already in an apartment. Each success is paired with the CoUninitialize in
        // TearDown.
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
        CLSID clsid;
        ASSERT_EQ(S_OK, CLSIDFromProgID(L"Scripting.Dictionary", &clsid));
        CComPtr<IDispatch> object;
        ASSERT_EQ(S_OK, object.CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER));
        // The object is created as IDispatch and then asked for IDictionary, so the test fails
        // here if the object does not answer the IID that scrrun.h declares.
        ASSERT_EQ(S_OK, object->QueryInterface(__uuidof(IDictionary), reinterpret_cast<void**>(&dictionary)));
    }
    void TearDown() override {
        // The dictionary is released before CoUninitialize, so its last Release runs while COM is
        // still initialized on the thread.
        dictionary.Release();
        CoUninitialize();
    }

    // The parameters are the helper's own copies, so passing their addresses cannot change the
    // caller's values.
    HRESULT Put(CComVariant key, CComVariant value) { return dictionary->put_Item(&key, &value); }
    CComVariant Get(CComVariant key) {
        CComVariant value;
        // EXPECT rather than ASSERT lets the test go on; on failure the returned value stays
        // VT_EMPTY.
        EXPECT_EQ(S_OK, dictionary->get_Item(&key, &value));
        return value;
    }
    long Count() {
        // Starting at -1 means a get_Count that writes nothing cannot pass as an empty dictionary.
        long count = -1;
        EXPECT_EQ(S_OK, dictionary->get_Count(&count));
        return count;
    }
    // The Keys array as the credential manager reads it.
    std::vector<CComVariant> Keys() {
        CComVariant keys;
        EXPECT_EQ(S_OK, dictionary->Keys(&keys));
        EXPECT_EQ(VT_ARRAY | VT_VARIANT, keys.vt);
        std::vector<CComVariant> result;
        if (keys.vt != (VT_ARRAY | VT_VARIANT)) return result;
        // Elements are read only after checking for one dimension with lower bound 0. An empty
        // dictionary gives bounds 0..-1, so the loop runs zero times.
        EXPECT_EQ(1u, SafeArrayGetDim(keys.parray));
        long lower = -1, upper = -1;
        SafeArrayGetLBound(keys.parray, 1, &lower);
        SafeArrayGetUBound(keys.parray, 1, &upper);
        EXPECT_EQ(0, lower);
        VARIANT* data = nullptr;
        EXPECT_EQ(S_OK, SafeArrayAccessData(keys.parray, reinterpret_cast<void**>(&data)));
        // Each element is copied into a CComVariant, so the result stays valid after keys clears
        // the array.
        for (long i = 0; data && i <= upper - lower; ++i) result.emplace_back(data[i]);
        if (data) SafeArrayUnaccessData(keys.parray);
        return result;
    }

    CComPtr<IDictionary> dictionary;
};

std::wstring Text(const CComVariant& v) { return v.vt == VT_BSTR && v.bstrVal ? v.bstrVal : L"(not a string)"; }

TEST_F(Dictionary, ItemPutAddsAndReplacesInOrderAndKeysListsThem) {
    EXPECT_EQ(0, Count());
    EXPECT_TRUE(Keys().empty());
    ASSERT_EQ(S_OK, Put(L"pwd", L"one"));
    ASSERT_EQ(S_OK, Put(L"name", L"two"));
    ASSERT_EQ(S_OK, Put(L"pwd", L"three"));  // the same key: replaced, not added
    EXPECT_EQ(2, Count());
    std::vector<CComVariant> keys = Keys();
    ASSERT_EQ(2u, keys.size());
    // The replaced key keeps its first place: pwd is still first after it is set again.
    EXPECT_EQ(L"pwd", Text(keys[0]));
    EXPECT_EQ(L"name", Text(keys[1]));
    EXPECT_EQ(L"three", Text(Get(L"pwd")));
}

// Binary compare by default: keys differing in case are two items; a number key stays a number.
TEST_F(Dictionary, KeysKeepTheirCaseAndType) {
    // The value starts as TextCompare, so the check below proves that get_CompareMode wrote
    // BinaryCompare.
    CompareMethod mode = TextCompare;
    ASSERT_EQ(S_OK, dictionary->get_CompareMode(&mode));
    EXPECT_EQ(BinaryCompare, mode);
    ASSERT_EQ(S_OK, Put(L"PWD", L"capitals"));
    ASSERT_EQ(S_OK, Put(L"pwd", L"lower"));
    ASSERT_EQ(S_OK, Put(CComVariant(7L), L"seven"));
    EXPECT_EQ(3, Count());
    std::vector<CComVariant> keys = Keys();
    ASSERT_EQ(3u, keys.size());
    EXPECT_EQ(L"PWD", Text(keys[0]));
    EXPECT_EQ(L"capitals", Text(Get(L"PWD")));
    // The number key comes back as a VT_I4 holding 7, not converted to text.
    EXPECT_EQ(VT_I4, keys[2].vt);
    EXPECT_EQ(7, keys[2].lVal);
    EXPECT_EQ(L"seven", Text(Get(CComVariant(7L))));

    CComVariant missing(L"other");
    // The value starts as VARIANT_TRUE, so a call that writes nothing cannot pass.
    VARIANT_BOOL exists = VARIANT_TRUE;
    ASSERT_EQ(S_OK, dictionary->Exists(&missing, &exists));
    EXPECT_EQ(VARIANT_FALSE, exists);
}

TEST_F(Dictionary, RemoveAllEmptiesIt) {
    ASSERT_EQ(S_OK, Put(CComVariant(0L), L"a"));
    ASSERT_EQ(S_OK, Put(CComVariant(1L), L"b"));
    ASSERT_EQ(S_OK, dictionary->RemoveAll());
    EXPECT_EQ(0, Count());
}

}  // namespace
