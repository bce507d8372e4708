/*
 * Tests the site record text, where each of four fields is written as its decimal length, a blank,
 * then exactly that many bytes. Build wraps BuildSiteRecord and also hands back its size hint. The
 * round-trip and malformed-record cases go through ParseSiteRecord. The last test drives the
 * single-field AppendRecordField and ParseRecordField with an explicit buffer, position and end.
 */
#include "SiteRecord.h"

#include <gtest/gtest.h>

#include <string.h>

#include <string>

namespace {

// Takes the length from the CStringA rather than stopping at a zero, so a comparison sees every
// byte the parser kept.
std::string Std(const CStringA& s) { return std::string(s.GetString(), static_cast<size_t>(s.GetLength())); }

// The hint starts at -1, so a call that never sets it shows up in the LayoutAndSizeHint
// expectations.
std::string Build(const char* user, const char* password, const char* pin, const char* comment, int* hint = nullptr) {
    int sizeHint = -1;
    std::unique_ptr<char[]> record = BuildSiteRecord(user, password, pin, comment, &sizeHint);
    EXPECT_TRUE(record);
    if (hint) *hint = sizeHint;
    return record ? std::string(record.get()) : std::string();
}

TEST(SiteRecord, LayoutAndSizeHint) {
    int hint = 0;
    EXPECT_EQ(Build("u", "pw", "", "c", &hint), "1 u2 pw0 1 c");
    // The hint is 200 plus the summed field lengths. Here the lengths are 1+2+0+1, which gives
    // 204; the empty record gives 200, and the 1234-byte user name gives 1434.
    EXPECT_EQ(hint, 204);
    EXPECT_EQ(Build("", "", "", "", &hint), "0 0 0 0 ");
    EXPECT_EQ(hint, 200);
    std::string big(1234, 'b');
    EXPECT_EQ(Build(big.c_str(), "", "", "", &hint), "1234 " + big + "0 0 0 ");
    EXPECT_EQ(hint, 1434);
}

// Blanks, digits and hex text inside a field must survive, because only the length prefix decides
// where a field ends.
TEST(SiteRecord, RoundTripKeepsEveryByteOfEachField) {
    const char* const cases[][4] = {
        {"", "", "", ""},
        {"user", "pass word", " ", "  lead and trail  "},
        {"12 3", "0 ", "4 four", "X"},                       // digits and blanks inside fields
        {"8b04255b279e536d", "56a7c973d85b480c924d686468bfd759", "", ""},
    };
    for (const auto& c : cases) {
        std::string record = Build(c[0], c[1], c[2], c[3]);
        CStringA fields[4] = {"old", "old", "old", "old"};
        EXPECT_TRUE(ParseSiteRecord(record.c_str(), fields[0], fields[1], fields[2], fields[3])) << record;
        for (int i = 0; i < 4; ++i) EXPECT_EQ(Std(fields[i]), c[i]) << record;
    }
}

// White space is skipped only before the first length, and anything after the fourth field is
// ignored rather than failing the parse.
TEST(SiteRecord, ParsingSkipsLeadingWhiteSpaceAndIgnoresTheRest) {
    CStringA u, p, n, c;
    EXPECT_TRUE(ParseSiteRecord(" \t\r\n1 u2 pw0 1 c and more", u, p, n, c));
    EXPECT_EQ(Std(u), "u");
    EXPECT_EQ(Std(p), "pw");
    EXPECT_EQ(Std(n), "");
    EXPECT_EQ(Std(c), "c");

    // The record may be one of the strings it fills.
    CStringA record("1 a1 b1 c1 d");
    // The record is both the input and the password output, so the parser must not depend on its
    // input once it starts writing that field.
    EXPECT_TRUE(ParseSiteRecord(record, p, record, n, c));
    EXPECT_EQ(Std(record), "b");
    EXPECT_EQ(Std(c), "d");
}

// goodFields is how many fields parse before the failure. Every field from that index on must come
// back empty, with its "old" value cleared. In "1 u2 pw0 1 " the first three fields parse and the
// comment's length runs past the end. In "1 u 2 pw0 0 " the blank after "u" stands where a
// length's digit should be. "4294967297 a" must fail rather than read one byte as if the length
// were 1.
TEST(SiteRecord, MalformedRecordsFailWithoutReadingPastTheText) {
    struct Case {
        const char* record;
        int goodFields;
        const char* why;
    };
    const Case cases[] = {
        {"", 0, "empty"},
        {"   ", 0, "blanks only"},
        {"5 abc", 0, "length past the end"},
        {"1 u2 pw0 1 ", 3, "last length past the end"},
        {"3abc", 0, "no blank after the length"},
        {"3", 0, "length at the very end"},
        {"x abc", 0, "no digits"},
        {"-1 a0 0 0 ", 0, "negative length"},
        {"99999999999999999999 a", 0, "huge length"},
        {"4294967297 a", 0, "length that wraps 32 bits to 1"},
        {"1 u2 pw", 2, "two fields only"},
        {"1 u 2 pw0 0 ", 1, "blank before a length"},
    };
    for (const Case& c : cases) {
        // A copy without its terminating zero, so a read past the text would be a read past the buffer.
        size_t n = strlen(c.record);
        std::unique_ptr<char[]> exact(new char[n + 1]);
        memcpy(exact.get(), c.record, n);
        // The CStringA copies just the n bytes, so the parser sees a string whose buffer ends at
        // the text.
        CStringA record(exact.get(), static_cast<int>(n));
        CStringA fields[4] = {"old", "old", "old", "old"};
        EXPECT_FALSE(ParseSiteRecord(record, fields[0], fields[1], fields[2], fields[3])) << c.why;
        for (int i = c.goodFields; i < 4; ++i) EXPECT_EQ(Std(fields[i]), "") << c.why << " field " << i;
    }
}

// In a 16-byte buffer "3 abc" moves the position to 5 and "0 " to 7. Each append writes a zero
// after its field, so the '#' fill never shows in the STREQ checks. "6 123456" needs 8 bytes plus
// the zero and reaches 15. The final empty field then needs 3 bytes with only 1 left, so it fails.
TEST(SiteRecord, FieldWriterAndReader) {
    char buffer[16];
    memset(buffer, '#', sizeof buffer);
    size_t position = 0;
    ASSERT_TRUE(AppendRecordField(buffer, sizeof buffer, position, "abc"));
    EXPECT_EQ(position, 5u);
    ASSERT_TRUE(AppendRecordField(buffer, sizeof buffer, position, ""));
    EXPECT_EQ(position, 7u);
    EXPECT_STREQ(buffer, "3 abc0 ");
    // "7 1234567" and the zero need 10 of the 9 bytes left: nothing is written.
    EXPECT_FALSE(AppendRecordField(buffer, sizeof buffer, position, "1234567"));
    EXPECT_EQ(position, 7u);
    EXPECT_STREQ(buffer, "3 abc0 ");
    ASSERT_TRUE(AppendRecordField(buffer, sizeof buffer, position, "123456"));  // exactly fills
    EXPECT_EQ(position, sizeof buffer - 1);
    EXPECT_STREQ(buffer, "3 abc0 6 123456");
    EXPECT_FALSE(AppendRecordField(buffer, sizeof buffer, position, ""));

    // ParseRecordField moves read past each field it returns. At end it fails and leaves read
    // where it was.
    const char* read = buffer;
    const char* end = buffer + position;
    CStringA field;
    ASSERT_TRUE(ParseRecordField(field, read, end));
    EXPECT_EQ(Std(field), "abc");
    ASSERT_TRUE(ParseRecordField(field, read, end));
    EXPECT_EQ(Std(field), "");
    ASSERT_TRUE(ParseRecordField(field, read, end));
    EXPECT_EQ(Std(field), "123456");
    EXPECT_EQ(read, end);
    EXPECT_FALSE(ParseRecordField(field, read, end));
    EXPECT_EQ(read, end);
}

}  // namespace
