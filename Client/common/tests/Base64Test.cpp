/*
 * Tests CBase64, whose Encode and Decode take an output length in and out: with a null or too
 * small output they return 0x800700EA and store the length needed, and a second call with a large
 * enough buffer fills it. The two constructor flags choose how unexpected bytes are treated:
 * refused with E_INVALIDARG, white space accepted, or invalid bytes ignored with S_FALSE. Unlike
 * CBase64Coder, the size query counts padding exactly.
 */
#include "Base64.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct DecodeResult {
    HRESULT hr;
    std::string bytes;
};

// Each decode works on a copy of the coder, so the table's const coders are shared across cases.
DecodeResult Decode(const CBase64& coder, const std::string& text) {
    CBase64 c = coder;
    DWORD len = 0;
    // The first call only asks for the size; its HRESULT is ignored and len receives the bytes
    // needed.
    c.Decode(static_cast<DWORD>(text.size()), text.data(), &len, nullptr);
    // One byte more than asked, so a wrong size query shows up as a length mismatch rather than a
    // short buffer.
    std::string out(len + 1, '\0');
    len = static_cast<DWORD>(out.size());
    HRESULT hr = c.Decode(static_cast<DWORD>(text.size()), text.data(), &len, reinterpret_cast<BYTE*>(&out[0]));
    // On failure len holds the bytes written before the error, which the table's expected bytes
    // compare.
    out.resize(len);
    return {hr, out};
}

TEST(Base64, EncodeAsksForTheSizeFirst) {
    const BYTE four[] = {'A', 'B', 'C', 'D'};
    CBase64 coder;
    char out[16] = {};
    DWORD len = 7;
    // Four bytes need 8 characters, so a length of 7 is refused and corrected to 8; the second
    // call reuses that corrected length.
    EXPECT_EQ(coder.Encode(4, four, &len, out), static_cast<HRESULT>(0x800700EA));
    EXPECT_EQ(len, 8u);
    EXPECT_EQ(coder.Encode(4, four, &len, out), S_OK);
    EXPECT_EQ(std::string(out, len), "QUJDRA==");
    EXPECT_EQ(out[8], '\0');  // no terminator written: the buffer was zero

    // A null output buffer is also a size query, while a null length pointer is E_POINTER; zero
    // input bytes succeed and set the length to 0.
    len = 0;
    EXPECT_EQ(coder.Encode(4, four, &len, nullptr), static_cast<HRESULT>(0x800700EA));
    EXPECT_EQ(coder.Encode(4, four, nullptr, out), E_POINTER);
    len = 5;
    EXPECT_EQ(coder.Encode(0, four, &len, nullptr), S_OK);
    EXPECT_EQ(len, 0u);
}

TEST(Base64, EncodeIntoStringAndBstr) {
    const BYTE bytes[] = {'a', 'b', 'c', 'd', 'e'};
    CBase64 coder;
    CStringA text("old");
    // The CStringA overload replaces the old content, and zero input bytes leave it empty.
    EXPECT_EQ(coder.Encode(5, bytes, &text), S_OK);
    EXPECT_STREQ(text, "YWJjZGU=");
    EXPECT_EQ(coder.Encode(0, bytes, &text), S_OK);
    EXPECT_TRUE(text.IsEmpty());
    EXPECT_EQ(coder.Encode(5, bytes, static_cast<CStringA*>(nullptr)), E_POINTER);

    // The BSTR overload allocates the string, which the caller frees with SysFreeString.
    BSTR b = nullptr;
    EXPECT_EQ(coder.Encode(3, bytes, &b), S_OK);
    ASSERT_NE(b, nullptr);
    EXPECT_STREQ(b, L"YWJj");
    SysFreeString(b);
}

TEST(Base64, DecodeSizeQueryAndResults) {
    CBase64 strict;
    DWORD len = 0;
    EXPECT_EQ(strict.Decode("QUJD", &len, nullptr), static_cast<HRESULT>(0x800700EA));
    EXPECT_EQ(len, 3u);
    // "QUJDRA==" reports 4 bytes, not 6: padding shortens the size here.
    EXPECT_EQ(strict.Decode("QUJDRA==", &len, nullptr), static_cast<HRESULT>(0x800700EA));
    EXPECT_EQ(len, 4u);
    EXPECT_EQ(strict.Decode("QUJD", nullptr, nullptr), E_POINTER);
    len = 9;
    // A null text decodes as empty, with S_OK and a length of 0.
    EXPECT_EQ(strict.Decode(static_cast<const char*>(nullptr), &len, nullptr), S_OK);
    EXPECT_EQ(len, 0u);
}

TEST(Base64, DecodeTable) {
    // The flags are (ignore invalid bytes, accept white space), as the case results show.
    const CBase64 strict(false, false), request(false, true), ignoring(true, false);
    const struct {
        const CBase64* coder;
        std::string text;
        HRESULT hr;
        std::string bytes;
    } cases[] = {
        {&strict, "QUJDRA==", S_OK, "ABCD"},
        {&strict, "QUJD", S_OK, "ABC"},
        {&strict, "QUI=", S_OK, "AB"},
        {&strict, "QUJD\r\nRA==", E_INVALIDARG, "ABC"},   // white space refused without the flag
        {&request, "QUJD\r\nRA==", S_OK, "ABCD"},
        {&request, "QU*JD", E_INVALIDARG, ""},            // rejected inside the first group
        {&request, "QUJDQU*JD", E_INVALIDARG, "ABC"},     // len counts the bytes written before
        {&ignoring, "QU*JD", S_FALSE, "ABC"},
        {&ignoring, "QUJ\xC4", S_FALSE, "AB"},            // bytes above 0x7F are invalid here
        {&request, "QQ=A", S_OK, std::string("A\0", 2)},  // "=" inside counts without bits
    };
    for (const auto& c : cases) {
        DecodeResult r = Decode(*c.coder, c.text);
        EXPECT_EQ(r.hr, c.hr) << c.text;
        EXPECT_EQ(r.bytes, c.bytes) << c.text;
    }
}

// The in-place overload reads len characters from the buffer and writes the decoded bytes over
// them; the output never outgrows the input, 8 characters giving 6 bytes.
TEST(Base64, DecodeInPlaceAndFromWideText) {
    CBase64 coder;
    char buffer[] = "QUJDREVG";
    DWORD len = 8;
    EXPECT_EQ(coder.Decode(&len, reinterpret_cast<BYTE*>(buffer)), S_OK);
    EXPECT_EQ(std::string(buffer, len), "ABCDEF");

    BYTE out[8];
    len = sizeof out;
    // The wide-text overload decodes the same characters from a UTF-16 string.
    EXPECT_EQ(coder.Decode(L"QUJD", &len, out), S_OK);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), len), "ABC");
}

}  // namespace
