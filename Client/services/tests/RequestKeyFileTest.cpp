// The key file's clear text, its bytes and the key bases that pages may name.
#include <gtest/gtest.h>

#include "RequestKey.h"
#include "RequestKeyFile.h"

namespace {

// ExportTimeText builds the text from the SYSTEMTIME fields as given: the day name comes from
// wDayOfWeek (0 gives Sun, 6 gives Sat), then the month name, a two-digit day and hh:mm:ss, so 7,
// 5 and 9 become 07:05:09, and the year comes last. Both cases come to 24 characters.
TEST(RequestKeyFile, ExportTimeIsTwentyFourCharacters) {
    SYSTEMTIME t = {};
    t.wYear = 2026;
    t.wMonth = 3;
    t.wDayOfWeek = 0;
    t.wDay = 1;
    t.wHour = 7;
    t.wMinute = 5;
    t.wSecond = 9;
    EXPECT_EQ("Sun Mar 01 07:05:09 2026", ExportTimeText(t));
    t.wMonth = 12;
    t.wDayOfWeek = 6;
    t.wDay = 26;
    t.wHour = 23;
    EXPECT_EQ("Sat Dec 26 23:05:09 2026", ExportTimeText(t));
}

// With false, the payload goes unchanged into a CDATA section inside AL3, blank lines included,
// after ClientVersion, CustomerKey and ExportTime, each on its own CRLF-ended line.
TEST(RequestKeyFile, Al3PayloadIsCdataAndKeptAsItIs) {
    EXPECT_EQ(L"<xml>\r\n<ClientVersion>6.1</ClientVersion>\r\n<CustomerKey>Lk.nr.xml</CustomerKey>\r\n"
              L"<ExportTime>T</ExportTime>\r\n<AL3>\r\n<![CDATA[a\r\n\r\nb]]>\r\n</AL3>\r\n</xml>",
              RequestKeyFileText(L"6.1", L"Lk.nr.xml", L"T", L"a\r\n\r\nb", false));
}

// With true, the payload goes into RequestXML without its leading ACORD processing instruction,
// and runs of line breaks come out shorter: the five breaks inside become three, and the two at
// the end become one.
TEST(RequestKeyFile, XmlPayloadLosesTheAcordInstructionAndBlankLines) {
    EXPECT_EQ(L"<xml>\r\n<ClientVersion>6.1</ClientVersion>\r\n<CustomerKey>Xk.nr.xml</CustomerKey>\r\n"
              L"<ExportTime>T</ExportTime>\r\n<RequestXML>\r\n<a>\r\n\r\n\r\n<b/></a>\r\n</RequestXML>\r\n</xml>",
              RequestKeyFileText(L"6.1", L"Xk.nr.xml", L"T",
                                 L"<?ACORD version=\"1.0.0\" ?><a>\r\n\r\n\r\n\r\n\r\n<b/></a>\r\n\r\n", true));
}

// KeyFileBytes writes single bytes in the code page while every character fits, so é is one byte.
// Once one character does not fit (Ω), the whole text is written as UTF-8 behind the UTF-8
// byte-order mark. KeyFileText must read either form back to the same wide text.
TEST(RequestKeyFile, BytesStayInTheCodePageWhenTheyCan) {
    const std::wstring text = L"<xml>Caf\u00e9</xml>";
    EXPECT_EQ("<xml>Caf\xE9</xml>", KeyFileBytes(text));
    const std::wstring greek = L"<xml>\u03a9 Caf\u00e9</xml>";
    const std::string bytes = KeyFileBytes(greek);
    EXPECT_EQ("\xEF\xBB\xBF<xml>\xCE\xA9 Caf\xC3\xA9</xml>", bytes);
    for (const std::wstring& original : {text, greek}) {
        const std::string b = KeyFileBytes(original);
        std::wstring back;
        ASSERT_TRUE(KeyFileText(reinterpret_cast<const BYTE*>(b.data()), b.size(), &back));
        EXPECT_EQ(original, back);
    }
}

struct KeyCase {
    const wchar_t* text;
    bool valid;
};

TEST(RequestKey, OnlyALetterAndAGuidNameAKey) {
    // Only X or L followed by a bare GUID is accepted: hex digits grouped 8-4-4-4-12, in either
    // case. Refused are another letter, no letter, a suffix, braces, a missing hyphen, a non-hex
    // digit, a path and the empty string.
    const KeyCase cases[] = {
        {L"X0A1B2C3D-0000-4ABC-8DEF-0123456789AB", true},
        {L"L0a1b2c3d-0000-4abc-8def-0123456789ab", true},
        {L"Z0A1B2C3D-0000-4ABC-8DEF-0123456789AB", false},
        {L"0A1B2C3D-0000-4ABC-8DEF-0123456789AB", false},
        {L"X0A1B2C3D-0000-4ABC-8DEF-0123456789AB.nr.xml", false},
        {L"X{0A1B2C3D-0000-4ABC-8DEF-0123456789AB}", false},
        {L"X0A1B2C3D00000-4ABC-8DEF-0123456789AB", false},
        {L"X0A1B2C3G-0000-4ABC-8DEF-0123456789AB", false},
        {L"X..\\..\\..\\windows\\win.ini-000000000000", false},
        {L"", false},
    };
    for (const KeyCase& c : cases) EXPECT_EQ(c.valid, IsRequestKeyBase(c.text, wcslen(c.text))) << CStringA(c.text).GetString();
    // A new key is a 37-character base (the letter and a 36-character GUID) plus the 7-character
    // ".nr.xml", 44 in all. True gives X and false gives L.
    const CStringA key = NewRequestKey(true);
    ASSERT_EQ(44, key.GetLength());
    EXPECT_EQ('X', key[0]);
    EXPECT_EQ(".nr.xml", std::string(key.Right(7).GetString()));
    std::wstring base;
    // The first 37 characters are the base, so the generated key must pass the same check as the
    // names that pages send.
    for (int i = 0; i < 37; ++i) base += static_cast<wchar_t>(key[i]);
    EXPECT_TRUE(IsRequestKeyBase(base.c_str(), base.size()));
    EXPECT_EQ('L', NewRequestKey(false)[0]);
}

}  // namespace
