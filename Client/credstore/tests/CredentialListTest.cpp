// The carrier list of the server-backed mode as text: the carrier-text answer made a list, the
// search for one carrier, the list's keys; the proxy fields and the login query.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CredentialListText.h"
#include "KWServerProxyThread.h"
#include "KWServerRequest.h"

namespace {

// Builds the string from the text's own length rather than stopping at the first NUL, so answers
// and lists that hold a NUL byte compare whole.
std::string Str(const CStringA& text) { return std::string(text.GetString(), static_cast<size_t>(text.GetLength())); }
// Takes data and size together so that an embedded NUL in a test answer reaches the function under
// test instead of cutting it short.
CStringA Text(const std::string& bytes) { return CStringA(bytes.data(), static_cast<int>(bytes.size())); }

// Each answer maps to the list expected from it: a marker first, a marker with no blank after it,
// a marker at the very end, or no marker at all each give an empty list.
TEST(NormalizeCredentialList, Answers) {
    const struct {
        const char* name;
        std::string answer;
        std::string list;
    } cases[] = {
        {"two carriers", "ZEPLOGINSUCCEEDED:x}:CARRIER: acme\ru1\rp1\rn1\rc1\r\nCARRIER:beta\ru2\rp2\r\r\r\n",
         "\r\nacme\ru1\rp1\rn1\rc1\r\n\r\nbeta\ru2\rp2\r\r\r\n"},
        {"any white space after the marker", "Z}:CARRIER:\tacme\ru\rp\r\r\r\n", "\r\nacme\ru\rp\r\r\r\n"},
        {"the three length-keeping replacements", "Z}:CARRIER:\nMULTI: a\rb\n`,c\n~,d",
         "\r\nMULTI:\na\rb\n\r\nc\n\r\nd"},
        {"marker first", "}:CARRIER: acme\ru\rp\r\r\r\n", ""},
        {"no blank after the marker", "ZEPLOGINSUCCEEDED}:CARRIER:acme\ru\rp\r\r\r\n", ""},
        {"marker at the very end", "ZEPLOGINSUCCEEDED}:CARRIER:", ""},
        {"no marker", "ZEPLOGINSUCCEEDED:User", ""},
        {"a NUL does not end the answer", std::string("Z\0}:CARRIER: a\0b", 16), std::string("\r\na\0b", 5)},
    };
    // The case name follows the failure message, so a failing row can be found without counting.
    for (const auto& c : cases) EXPECT_EQ(c.list, Str(NormalizeCredentialList(Text(c.answer)))) << c.name;
}

// Records as the two routes write them, and records that must not be found.
const std::string kList = std::string("\r\n") +
                          "acme\ru1\rp1\rpin1\rc1\r\n"         // five fields
                          "\r\nholes\r\rp2\rpin2\rc2\r\n"        // no user name: passed over
                          "\r\nholes\ru3\rp3\rpin3\rc3\r\n"      // the same key later: found
                          "\r\nbeta\rxacme\rp4\r\r\r\n"          // a key inside a value is no record
                          "\r\nfour\ru5\rp5\rpin5\r\nnext\r"     // four fields: no line end after them
                          "\r\nnopwd\ru6\r\r\r\r\n"              // no password
                          "\r\nkeyonly\r\nx\ru\rp\r\r\r\n"       // the key's CR is a line end
                          + std::string("\r\nnul\ru7\rp7\0\r\r\n", 15)  // a NUL ends the values
                          + "\r\nlast\ru8\rp8\rpin8\rc8";           // the list ends after the comment

TEST(FindCarrierInList, Records) {
    const struct {
        const char* key;
        bool found;
        const char* values[4];
    } cases[] = {
        {"acme", true, {"u1", "p1", "pin1", "c1"}},   {"holes", true, {"u3", "p3", "pin3", "c3"}},
        {"beta", true, {"xacme", "p4", "", ""}},      {"ACME", false, {}},
        {"acm", false, {}},                           {"four", false, {}},
        {"nopwd", false, {}},                         {"keyonly", false, {}},
        {"nul", false, {}},                           {"last", false, {}},
        {"u1", false, {}},                            {"", false, {}},
    };
    // kList is copied into a local string, and its data and size are what the search is given.
    const std::string list = kList;
    for (const auto& c : cases) {
        // Outputs start as "stale" so that a search that finds nothing is seen to clear them,
        // because rows with found false expect four empty strings.
        CStringA values[4] = {"stale", "stale", "stale", "stale"};
        EXPECT_EQ(c.found, FindCarrierInList(list.data(), static_cast<int>(list.size()), c.key, &values[0], &values[1],
                                             &values[2], &values[3]))
            << c.key;
        // For rows with found true, the four values come back in the order user name, password,
        // PIN, comment.
        for (int i = 0; i < 4; ++i) EXPECT_EQ(c.found ? c.values[i] : "", Str(values[i])) << c.key << " " << i;
    }
}

TEST(FindCarrierInList, OnlyTheGivenLengthIsSearched) {
    CStringA values[4];
    const std::string list = kList;
    const int beforeBeta = static_cast<int>(list.find("\r\nbeta"));
    // The beta record, "\r\nbeta\rxacme\rp4\r\r\r\n", is 20 bytes long, so a length of beforeBeta
    // + 40 covers all of it.
    EXPECT_TRUE(FindCarrierInList(list.data(), beforeBeta + 40, "beta", &values[0], &values[1], &values[2], &values[3]));
    // A length of beforeBeta + 6 ends right after "\r\nbeta", before any of its values, so the
    // record is not found.
    EXPECT_FALSE(FindCarrierInList(list.data(), beforeBeta + 6, "beta", &values[0], &values[1], &values[2], &values[3]));
    // A null list with a zero length is a miss, not a crash.
    EXPECT_FALSE(FindCarrierInList(nullptr, 0, "beta", &values[0], &values[1], &values[2], &values[3]));
}

TEST(CarrierKeysOfList, EveryRecordButMarkersAndEmptyKeys) {
    // The MULTI: record and the record with an empty key give no key, while "last" still gives one
    // although nothing follows it.
    const std::string list = "\r\nacme\ru\rp\r\r\r\n\r\nMULTI:\n\rx\r\n\r\n\rnokey\r\n\r\nBeta Co\ru\rp\r\r\r\nlast";
    std::vector<std::string> keys;
    for (const CStringA& key : CarrierKeysOfList(Text(list))) keys.push_back(Str(key));
    EXPECT_EQ((std::vector<std::string>{"acme", "Beta Co", "last"}), keys);
    EXPECT_TRUE(CarrierKeysOfList("").empty());
}

TEST(StoreProxyField, LongTextsAreCutAtASemicolon) {
    const std::string a100(100, 'a'), b30(30, 'b'), c200(200, 'c');
    const struct {
        std::string text;
        std::string stored;
    } cases[] = {
        {"127.0.0.1:3128", "127.0.0.1:3128"},
        {std::string(127, 'p'), std::string(127, 'p')},
        {a100 + ";" + b30, a100},
        {std::string(127, 'q') + ";x", std::string(127, 'q')},
        {a100 + ";" + std::string(26, 'd') + ";" + b30, a100 + ";" + std::string(26, 'd')},
        {c200, ""},
        {";" + c200, ""},
    };
    for (const auto& c : cases) {
        char field[128];
        // The buffer is filled with 'z' first, so any stored text that lacked a terminator would
        // show up as trailing z's in the comparison.
        memset(field, 'z', sizeof field);
        StoreProxyField(field, Text(c.text));
        // A text of up to 127 bytes is kept whole; a longer one is cut at the last semicolon that
        // fits, so a + ";" + 26 d's + ";" + b30 keeps 127 bytes; a long text with no semicolon, or
        // with only a leading one, is stored as empty.
        EXPECT_EQ(c.stored, std::string(field)) << c.text.size();
        EXPECT_EQ(c.stored, Str(ReadProxyField(field)));
    }
    char full[128];
    memset(full, 'f', sizeof full);
    // A field with no NUL in its 128 bytes reads back as 127 bytes, so reading is bounded by the
    // field's size.
    EXPECT_EQ(std::string(127, 'f'), Str(ReadProxyField(full))) << "read with a bound";
}

TEST(KWLoginQuery, EveryByteButTheUnreservedIsEncoded) {
    // Reserved marks, space and high bytes all become %XX with uppercase hex, so é (0xE9) gives
    // %E9 and a space gives %20.
    EXPECT_EQ("p%26w%3Dd%2B%25%23%E9%20", Str(PercentEncode("p&w=d+%#\xE9 ")));
    EXPECT_EQ("AZaz09-._~", Str(PercentEncode("AZaz09-._~")));
    EXPECT_EQ("%00%0D%0A%FF%3F%2F", Str(PercentEncode(CStringA("\0\r\n\xFF?/", 6))));
    // The user name and password are percent-encoded in the query, so the space in "a b" becomes
    // %20.
    EXPECT_EQ("?username=a%20b&pwd=c", Str(KWLoginQuery("a b", "c", 0)));
}

}  // namespace
