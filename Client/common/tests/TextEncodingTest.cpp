/*
 * Tests a byte sniffer and two converters to BSTR. DetectTextEncoding classifies a buffer first by
 * its byte-order mark, then, for unmarked buffers, by where NULs, printable bytes and high-bit
 * bytes fall. BytesToBstrByEncoding decodes bytes into a new BSTR according to that
 * classification, and AnsiToBstr converts a narrow string. The helpers here build long byte runs
 * and free every BSTR they receive.
 */
#include "TextEncoding.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Builds runs long enough to pass the size threshold; for example, "A\0" repeated 16 times gives
// 32 bytes.
std::string Repeat(const std::string& unit, int times) {
    std::string s;
    for (int i = 0; i < times; ++i) s += unit;
    return s;
}

// The size is passed explicitly so that embedded NULs count as data.
int Detect(const std::string& bytes) {
    return DetectTextEncoding(reinterpret_cast<const BYTE*>(bytes.data()), static_cast<unsigned long>(bytes.size()));
}

// Unmarked ASCII needs 32 bytes, since 31 gives unknown. A 4-byte marked buffer is unknown, while
// 6-byte marked buffers are classified. A trailing odd byte does not spoil UTF-16. UTF-16 made of
// unprintable units, a single stray NUL, or only a quarter of high-bit bytes all stay unknown. A
// null buffer with length 40 is also unknown.
TEST(DetectTextEncoding, Table) {
    const std::string ascii31(31, 'x');
    struct Case {
        const char* name;
        std::string bytes;
        int code;
    } cases[] = {
        {"empty", "", TEXTENC_UNKNOWN},
        {"four bytes, even with a mark", std::string("\xFF\xFE" "A\0", 4), TEXTENC_UNKNOWN},
        {"UTF-16BE mark", std::string("\xFE\xFF\0A\0B", 6), TEXTENC_UTF16BE_BOM},
        {"UTF-16LE mark", std::string("\xFF\xFE" "A\0B\0", 6), TEXTENC_UTF16LE_BOM},
        {"UTF-8 mark", "\xEF\xBB\xBF" "abc", TEXTENC_UTF8_BOM},
        {"31 ASCII bytes", ascii31, TEXTENC_UNKNOWN},
        {"32 ASCII bytes", ascii31 + "x", TEXTENC_ASCII},
        {"ASCII with white space", Repeat("ab\tc\r\n\v\f", 5), TEXTENC_ASCII},
        {"A NUL, 16 times", Repeat(std::string("A\0", 2), 16), TEXTENC_UTF16LE},
        {"NUL A, 16 times", Repeat(std::string("\0A", 2), 16), TEXTENC_UTF16BE},
        {"UTF-16LE, odd length", Repeat(std::string("A\0", 2), 16) + "B", TEXTENC_UTF16LE},
        {"UTF-16BE, odd length", Repeat(std::string("\0A", 2), 16) + std::string("\0", 1), TEXTENC_UTF16BE},
        {"UTF-16LE of non-Latin text (few printable)", Repeat(std::string("\x10\0", 2), 16), TEXTENC_UNKNOWN},
        {"one stray NUL", Repeat("ab", 16) + std::string("\0", 1), TEXTENC_UNKNOWN},
        {"mostly high bit", Repeat("\xE9\xE8\xE0 ", 8), TEXTENC_HIGHBIT},
        {"a quarter high bit", Repeat("\xE9" "abc", 8) + std::string("\x01", 1), TEXTENC_UNKNOWN},
    };
    for (const Case& c : cases) EXPECT_EQ(Detect(c.bytes), c.code) << c.name;
    EXPECT_EQ(DetectTextEncoding(nullptr, 40), TEXTENC_UNKNOWN);
}

std::wstring ToText(const std::string& bytes) {
    // The output starts as a non-null junk value, so the test shows the call overwrites it. The
    // length comes from SysStringLen so that embedded NULs are kept.
    BSTR bstr = reinterpret_cast<BSTR>(1);
    EXPECT_EQ(BytesToBstrByEncoding(static_cast<unsigned long>(bytes.size()),
                                    reinterpret_cast<const BYTE*>(bytes.data()), &bstr),
              S_OK);
    EXPECT_NE(bstr, nullptr);
    std::wstring text(bstr ? bstr : L"", bstr ? SysStringLen(bstr) : 0);
    SysFreeString(bstr);
    return text;
}

// Unmarked UTF-16 of 32 bytes decodes to 16 characters. With a UTF-16LE mark, a trailing odd byte
// is dropped. With a UTF-16BE mark, the unit "\x01\x00" becomes U+0100. The UTF-8 mark is removed.
// Short text such as "hi" is decoded as narrow text.
TEST(BytesToBstrByEncoding, Table) {
    const std::wstring abc32 = std::wstring(16, L'A');
    struct Case {
        const char* name;
        std::string bytes;
        std::wstring text;
    } cases[] = {
        {"empty", "", L""},
        {"ASCII", std::string(32, 'q'), std::wstring(32, L'q')},
        {"short text", "hi", L"hi"},
        {"UTF-8 with mark", "\xEF\xBB\xBF" "caf\xC3\xA9", L"caf\u00E9"},
        {"UTF-16LE", Repeat(std::string("A\0", 2), 16), abc32},
        {"UTF-16BE", Repeat(std::string("\0A", 2), 16), abc32},
        {"UTF-16LE mark, odd byte dropped", std::string("\xFF\xFE" "a\0b\0c", 7), L"ab"},
        {"UTF-16BE mark", std::string("\xFE\xFF\0a\0b\x01\x00", 8), L"ab\u0100"},
    };
    for (const Case& c : cases) EXPECT_EQ(ToText(c.bytes), c.text) << c.name;

    BSTR bstr = nullptr;
    // Zero bytes with null data still succeed and return an empty BSTR, not a null one. A null
    // output pointer gives E_POINTER.
    EXPECT_EQ(BytesToBstrByEncoding(0, nullptr, &bstr), S_OK);
    ASSERT_NE(bstr, nullptr);  // empty, not null
    EXPECT_EQ(SysStringLen(bstr), 0u);
    SysFreeString(bstr);
    EXPECT_EQ(BytesToBstrByEncoding(1, reinterpret_cast<const BYTE*>("x"), nullptr), E_POINTER);
}

TEST(AnsiToBstr, ResultsAndFailures) {
    BSTR bstr = nullptr;
    EXPECT_EQ(AnsiToBstr("text", &bstr), S_OK);
    ASSERT_NE(bstr, nullptr);
    EXPECT_STREQ(bstr, L"text");
    SysFreeString(bstr);

    EXPECT_EQ(AnsiToBstr("", &bstr), S_OK);
    ASSERT_NE(bstr, nullptr);
    EXPECT_EQ(SysStringLen(bstr), 0u);
    SysFreeString(bstr);

    bstr = reinterpret_cast<BSTR>(1);
    // A null input fails with E_OUTOFMEMORY and sets the output to null rather than leaving the
    // earlier junk value.
    EXPECT_EQ(AnsiToBstr(nullptr, &bstr), E_OUTOFMEMORY);
    EXPECT_EQ(bstr, nullptr);
    EXPECT_EQ(AnsiToBstr("x", nullptr), E_POINTER);
}

}  // namespace
