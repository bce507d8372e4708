/*
 * Encryption with a data key is checked several ways. A fixed key and text give a fixed text form,
 * and the key's last 16 bytes have no effect. Byte strings and BSTRs round-trip, embedded zeros
 * included. Bad arguments, malformed cipher text and a weak key fail through the returned HRESULT
 * alone. Every test passes the fixture's two fresh key schedules into each call.
 */
#include "DataKeyCipher.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <string>

namespace {

// Copies by length, so zero bytes inside the CStringA are kept.
std::string Std(const CStringA& s) { return std::string(s.GetString(), static_cast<size_t>(s.GetLength())); }

class DataKeyCipher : public ::testing::Test {
protected:
    DesKeySchedule k1{};
    DesKeySchedule k2{};
};

TEST_F(DataKeyCipher, DefaultKeyGivesKnownBase64Form) {
    // OpenSSL des-ede-ecb of "5XhelloQ" under the default key's first 16 bytes.
    CStringA encrypted;
    ASSERT_EQ(EncryptDataWithKey(kDefaultDataKey, "hello", k1, k2, encrypted), S_OK);
    EXPECT_EQ(Std(encrypted), "8X/+s0pAIk+BU=");
    // Bytes 16 to 31 of the data key are not used.
    BYTE key[kDataKeySize];
    memcpy(key, kDefaultDataKey, sizeof key);
    memset(key + 16, 0, 16);
    ASSERT_EQ(EncryptDataWithKey(key, "hello", k1, k2, encrypted), S_OK);
    EXPECT_EQ(Std(encrypted), "8X/+s0pAIk+BU=");
}

// The encrypted form starts with a decimal count that is a multiple of 8 and at least 8, even for
// empty input, followed by "X"; "hello" gives a form starting "8X". back starts with text, so
// decryption must replace what it held.
TEST_F(DataKeyCipher, BytesRoundTrip) {
    std::string all;
    // Every byte value once, from 255 down to 0.
    for (int i = 0; i < 256; ++i) all += static_cast<char>(255 - i);
    const std::string cases[] = {"", "a", "Hello, World!", std::string("a\0b\0\0c\0", 7), all};
    for (const std::string& clear : cases) {
        CStringA encrypted, back("left over");
        ASSERT_EQ(EncryptDataWithKey(kDefaultDataKey, CStringA(clear.data(), static_cast<int>(clear.size())), k1,
                                     k2, encrypted),
                  S_OK);
        int count = atoi(encrypted);
        EXPECT_EQ(count % 8, 0) << Std(encrypted);
        EXPECT_GE(count, 8);
        EXPECT_EQ(Std(encrypted).substr(std::to_string(count).size(), 1), "X");
        ASSERT_EQ(DecryptDataWithKey(kDefaultDataKey, encrypted, k1, k2, back), S_OK);
        EXPECT_EQ(Std(back), clear);
    }
}

// Lengths come from SysAllocStringLen and SysStringLen rather than a terminator, so a BSTR holding
// only one zero character must come back the same.
TEST_F(DataKeyCipher, BstrRoundTripKeepsEmbeddedZeros) {
    const std::wstring cases[] = {L"", L"plain text", std::wstring(L"a\0b\0\0c", 6), std::wstring(L"\0", 1)};
    for (const std::wstring& clear : cases) {
        BSTR in = SysAllocStringLen(clear.data(), static_cast<UINT>(clear.size()));
        ASSERT_TRUE(in);
        BSTR encrypted = nullptr, back = nullptr;
        EXPECT_EQ(EncryptDataText(kDefaultDataKey, in, &encrypted, k1, k2), S_OK);
        ASSERT_TRUE(encrypted);
        EXPECT_EQ(DecryptDataText(kDefaultDataKey, encrypted, &back, k1, k2), S_OK);
        ASSERT_TRUE(back);
        EXPECT_EQ(std::wstring(back, SysStringLen(back)), clear);
        SysFreeString(back);
        SysFreeString(encrypted);
        SysFreeString(in);
    }
}

TEST_F(DataKeyCipher, FailuresReportOnlyThroughTheResult) {
    BSTR text = SysAllocString(L"data");
    // A non-null dummy, so the test can see a failing call reset the out value to nullptr.
    BSTR out = reinterpret_cast<BSTR>(1);
    EXPECT_EQ(EncryptDataText(kDefaultDataKey, nullptr, &out, k1, k2), E_POINTER);
    EXPECT_EQ(EncryptDataText(kDefaultDataKey, text, nullptr, k1, k2), E_POINTER);
    EXPECT_EQ(DecryptDataText(kDefaultDataKey, text, nullptr, k1, k2), E_POINTER);

    // Malformed enciphered text: the out value is null.
    const wchar_t* const malformed[] = {L"", L"data", L"8X", L"-8X/+s0pAIk+BU=", L"16X/+s0pAIk+BU=",
                                        L"99999999999999999999X/+s0pAIk+BU="};
    for (const wchar_t* m : malformed) {
        BSTR in = SysAllocString(m);
        out = reinterpret_cast<BSTR>(1);
        EXPECT_EQ(DecryptDataText(kDefaultDataKey, in, &out, k1, k2), E_FAIL) << m;
        EXPECT_EQ(out, nullptr) << m;
        SysFreeString(in);
    }
    out = reinterpret_cast<BSTR>(1);
    // A null input to decryption gives E_FAIL, not E_POINTER.
    EXPECT_EQ(DecryptDataText(kDefaultDataKey, nullptr, &out, k1, k2), E_FAIL);
    EXPECT_EQ(out, nullptr);

    // A weak data key.
    BYTE weak[kDataKeySize] = {};
    memcpy(weak, kDefaultDataKey, sizeof weak);
    // Only bytes 8 to 15 differ from the default key. Encryption and decryption must both refuse
    // this key and null the out value.
    memset(weak + 8, 0xFE, 8);
    out = reinterpret_cast<BSTR>(1);
    EXPECT_EQ(EncryptDataText(weak, text, &out, k1, k2), E_FAIL);
    EXPECT_EQ(out, nullptr);
    BSTR encrypted = SysAllocString(L"8X/+s0pAIk+BU=");
    EXPECT_EQ(DecryptDataText(weak, encrypted, &out, k1, k2), E_FAIL);
    EXPECT_EQ(out, nullptr);
    SysFreeString(encrypted);
    SysFreeString(text);
}

}  // namespace
