// The owning types: COM pointers, BSTR, VARIANT and registry keys.
#include <atlbase.h>
#include <gtest/gtest.h>
#include <utility>
#include "CountingUnknown.h"
#include "RegistryProbe.h"

namespace {

// Each count below includes the one reference the object holds on itself, so with no smart pointer
// alive the count is 1, as checked after the inner scope closes.
TEST(AtlSmartTypes, ComPtrCountsItsReferences) {
    CountingUnknown obj;
    {
        CComPtr<IUnknown> a(&obj);
        EXPECT_EQ(2, obj.m_ref);
        CComPtr<IUnknown> b = a;
        EXPECT_EQ(3, obj.m_ref);
        b = b.p;  // assigning itself changes nothing
        EXPECT_EQ(3, obj.m_ref);
        // Moving hands the reference over without an AddRef, so the count stays at 3 and b is left
        // null.
        CComPtr<IUnknown> c(std::move(b));
        EXPECT_EQ(3, obj.m_ref);
        EXPECT_FALSE(b);
        IUnknown* raw = nullptr;
        // CopyTo AddRefs for the caller, which raises the count to 4 and obliges the caller to
        // Release the raw pointer itself.
        EXPECT_EQ(S_OK, c.CopyTo(&raw));
        EXPECT_EQ(4, obj.m_ref);
        raw->Release();
        // Detach gives up the pointer without a Release and Attach takes it without an AddRef, so
        // the round trip leaves the count at 3.
        c.Attach(c.Detach());
        EXPECT_EQ(3, obj.m_ref);
        EXPECT_TRUE(a.IsEqualObject(c));
        // Release on the smart pointer both drops its reference and sets it to null, which is why
        // the CopyTo below yields null.
        a.Release();
        EXPECT_EQ(2, obj.m_ref);
        EXPECT_EQ(S_OK, a.CopyTo(&raw));  // an empty pointer copies as null
        EXPECT_EQ(nullptr, raw);
    }
    EXPECT_EQ(1, obj.m_ref);

    CComQIPtr<IClassFactory> none(&obj);  // the object has no such interface
    EXPECT_FALSE(none);
    // Asking for IUnknown returns the object's own IUnknown pointer, so p equals the cast address.
    CComQIPtr<IUnknown> same(&obj);
    EXPECT_EQ(static_cast<IUnknown*>(&obj), same.p);
}

TEST(AtlSmartTypes, BstrConvertsOwnsAndCompares) {
    // The narrow text is converted with the thread's ANSI code page, so the expected wide text is
    // built by the same conversion rather than written out.
    CComBSTR fromAnsi("caf\xe9");
    EXPECT_EQ(4u, fromAnsi.Length());
    wchar_t expected[8];
    MultiByteToWideChar(CP_THREAD_ACP, 0, "caf\xe9", -1, expected, 8);
    EXPECT_STREQ(expected, fromAnsi.m_str);

    CComBSTR none, empty(L"");
    EXPECT_TRUE(none == empty);  // NULL and "" are the same BSTR text
    EXPECT_EQ(nullptr, none.m_str);
    EXPECT_NE(nullptr, empty.m_str);
    // A null narrow pointer gives a null BSTR, not an empty one.
    EXPECT_EQ(nullptr, CComBSTR(static_cast<LPCSTR>(nullptr)).m_str);

    // The length-taking constructor copies all 5 characters, including the embedded NUL, and the
    // copy keeps them because a BSTR's length is stored rather than found by scanning.
    CComBSTR withNul(5, L"ab\0cd");
    CComBSTR copy(withNul);
    EXPECT_EQ(5u, copy.Length());
    EXPECT_EQ(0, memcmp(L"ab\0cd", copy.m_str, 5 * sizeof(wchar_t)));

    // Append adds one character and += another, 5 + 1 + 1 = 7, so the '?' lands at index 6.
    copy.Append(L"!");
    copy += CComBSTR("?");
    EXPECT_EQ(7u, copy.Length());
    EXPECT_EQ(L'?', copy.m_str[6]);
    CComBSTR moved(std::move(copy));
    EXPECT_EQ(nullptr, copy.m_str);
    EXPECT_EQ(7u, moved.Length());

    BSTR out = nullptr;
    // CopyTo allocates a new BSTR owned by the caller, hence the different pointer and the
    // SysFreeString.
    EXPECT_EQ(S_OK, moved.CopyTo(&out));
    EXPECT_NE(moved.m_str, out);
    SysFreeString(out);
    EXPECT_EQ(E_POINTER, moved.CopyTo(nullptr));
    // Detach gives ownership to the caller without freeing, and Attach takes it back, so the
    // string is freed once, by moved's destructor.
    BSTR detached = moved.Detach();
    EXPECT_EQ(nullptr, moved.m_str);
    moved.Attach(detached);
    EXPECT_EQ(detached, moved.m_str);
}

TEST(AtlSmartTypes, VariantHoldsAndConvertsValues) {
    CComVariant yes(true);
    EXPECT_EQ(VT_BOOL, yes.vt);
    EXPECT_EQ(VARIANT_TRUE, yes.boolVal);
    // The narrow literal is stored as a BSTR, not as a char pointer.
    CComVariant text("42");
    ASSERT_EQ(VT_BSTR, text.vt);
    EXPECT_STREQ(L"42", text.bstrVal);
    CComVariant copy(text);
    EXPECT_NE(text.bstrVal, copy.bstrVal);  // a deep copy
    // ChangeType converts in place, parsing the text "42" into a VT_I4.
    ASSERT_EQ(S_OK, copy.ChangeType(VT_I4));
    EXPECT_EQ(VT_I4, copy.vt);
    EXPECT_EQ(42, copy.lVal);

    VARIANT out;
    VariantInit(&out);
    out.vt = VT_BSTR;
    out.bstrVal = SysAllocString(L"old, freed by Detach");
    // Detach moves text's contents into out and leaves text VT_EMPTY, so out now owns the "42"
    // string.
    ASSERT_EQ(S_OK, text.Detach(&out));
    EXPECT_EQ(VT_EMPTY, text.vt);
    EXPECT_STREQ(L"42", out.bstrVal);
    CComVariant back;
    // Attach takes out's contents and sets out to VT_EMPTY, so the string is not freed twice.
    ASSERT_EQ(S_OK, back.Attach(&out));
    EXPECT_EQ(VT_EMPTY, out.vt);
    EXPECT_STREQ(L"42", back.bstrVal);

    CountingUnknown obj;
    {
        CComVariant holder(static_cast<IUnknown*>(&obj));
        EXPECT_EQ(VT_UNKNOWN, holder.vt);
        EXPECT_EQ(2, obj.m_ref);
        CComVariant second = holder;
        EXPECT_EQ(3, obj.m_ref);
        // Assigning an integer clears the old contents first, which releases the interface
        // reference.
        second = 7;
        EXPECT_EQ(2, obj.m_ref);
    }
    EXPECT_EQ(1, obj.m_ref);
}

// The test key is deleted before and after each test, so each test starts with no key and leaves
// none behind.
class AtlRegKey : public ::testing::Test {
protected:
    static constexpr const char* kPath = "Software\\CorvAtlRegKeyTest";
    void SetUp() override { RegDeleteTreeA(HKEY_CURRENT_USER, kPath); }
    void TearDown() override { RegDeleteTreeA(HKEY_CURRENT_USER, kPath); }
};

TEST_F(AtlRegKey, ReadsAndWritesTypedValues) {
    CRegKey key;
    DWORD disposition = 0;
    ASSERT_EQ(ERROR_SUCCESS, key.Create(HKEY_CURRENT_USER, kPath, REG_NONE, REG_OPTION_NON_VOLATILE,
                                        KEY_READ | KEY_WRITE, nullptr, &disposition));
    // REG_CREATED_NEW_KEY shows that SetUp really removed any earlier key.
    EXPECT_EQ(static_cast<DWORD>(REG_CREATED_NEW_KEY), disposition);
    ASSERT_EQ(ERROR_SUCCESS, key.SetStringValue("Text", "hello"));
    ASSERT_EQ(ERROR_SUCCESS, key.SetDWORDValue("Number", 0xDEADBEEF));
    ASSERT_EQ(ERROR_SUCCESS, key.SetStringValue("Short", "ab"));

    char buf[16];
    ULONG n = sizeof buf;
    // n is the buffer size in characters on entry and the stored length on return, including the
    // terminator: "hello" is 5 + 1 = 6.
    EXPECT_EQ(ERROR_SUCCESS, key.QueryStringValue("Text", buf, &n));
    EXPECT_STREQ("hello", buf);
    EXPECT_EQ(6u, n);
    n = 3;
    // A buffer of 3 is smaller than the 6 needed, so the call fails and n reports the size
    // required.
    EXPECT_EQ(ERROR_MORE_DATA, key.QueryStringValue("Text", buf, &n));
    EXPECT_EQ(6u, n);
    n = sizeof buf;
    // Reading a DWORD value as a string fails on its type.
    EXPECT_EQ(ERROR_INVALID_DATA, key.QueryStringValue("Number", buf, &n));
    n = sizeof buf;
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, key.QueryStringValue("Missing", buf, &n));

    DWORD dw = 0;
    EXPECT_EQ(ERROR_SUCCESS, key.QueryDWORDValue("Number", dw));
    EXPECT_EQ(0xDEADBEEFu, dw);
    EXPECT_EQ(ERROR_INVALID_DATA, key.QueryDWORDValue("Short", dw));  // fits in a DWORD, but is text
    // The text value is larger than a DWORD, so the call fails with ERROR_MORE_DATA rather than on
    // its type, and dw keeps its earlier value.
    EXPECT_EQ(ERROR_MORE_DATA, key.QueryDWORDValue("Text", dw));
    EXPECT_EQ(0xDEADBEEFu, dw);
    EXPECT_EQ(ERROR_SUCCESS, key.DeleteValue("Text"));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, key.DeleteValue("Text"));
}

TEST_F(AtlRegKey, DeletesKeyTreesAndClosesItsHandle) {
    CRegKey key;
    ASSERT_EQ(ERROR_SUCCESS, key.Create(HKEY_CURRENT_USER, kPath));
    CRegKey child;
    // A multi-level path also creates the intermediate keys A and B.
    ASSERT_EQ(ERROR_SUCCESS, child.Create(key, "A\\B\\C"));
    child.Close();
    EXPECT_EQ(nullptr, child.m_hKey);
    ASSERT_EQ(ERROR_SUCCESS, child.Create(key, "A\\D"));
    child.Close();
    EXPECT_NE(ERROR_SUCCESS, key.DeleteSubKey("A"));  // it has subkeys
    // RecurseDeleteKey removes A together with B, C and D below it.
    EXPECT_EQ(ERROR_SUCCESS, key.RecurseDeleteKey("A"));
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, L"Software\\CorvAtlRegKeyTest\\A"));
    EXPECT_NE(ERROR_SUCCESS, child.Open(key, "A", KEY_READ));

    // Detach gives up the handle without closing it; from here on only the owning CRegKey objects
    // close it.
    HKEY h = key.Detach();
    EXPECT_EQ(nullptr, key.m_hKey);
    CRegKey owner(h);
    // Moving transfers the handle and leaves the source null, so only moved closes it.
    CRegKey moved(std::move(owner));
    EXPECT_EQ(h, moved.m_hKey);
    EXPECT_EQ(nullptr, owner.m_hKey);
}

}  // namespace
