/*
 * Tests CBase64Coder, which keeps each result in buffers owned by the coder: every Encode or
 * Decode call replaces the previous output, read back through GetEncoded/GetEncodedLength or
 * GetDecoded/GetDecodedLength. The helpers use a fresh coder per call and copy into std::string by
 * length, so embedded zero bytes survive. Decoding is lenient: it never refuses a byte, skips
 * blanks, and turns padding into zero bytes instead of shortening the output.
 */
#include "Base64Coder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// After empty input GetEncoded is null, so the null check keeps the string from being built on a
// null pointer.
std::string Encoded(const std::string& bytes) {
    CBase64Coder coder;
    coder.Encode(reinterpret_cast<const BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size()));
    return std::string(coder.GetEncoded() ? coder.GetEncoded() : "", coder.GetEncodedLength());
}

std::string Decoded(const std::string& text) {
    CBase64Coder coder;
    coder.Decode(reinterpret_cast<const BYTE*>(text.data()), static_cast<DWORD>(text.size()));
    return std::string(reinterpret_cast<const char*>(coder.GetDecoded()), coder.GetDecodedLength());
}

// One case per tail length: 3 bytes give 4 characters, 1 byte gives two "=" and 2 bytes one "=";
// the last checks that zero and high bytes are encoded as data.
TEST(Base64Coder, EncodesRfc4648Vectors) {
    const std::pair<std::string, std::string> cases[] = {
        {"abc", "YWJj"}, {"A", "QQ=="}, {"AB", "QUI="}, {"foobar", "Zm9vYmFy"},
        {"fooba", "Zm9vYmE="}, {std::string("\0\xff\xfe", 3), "AP/+"},
    };
    for (const auto& c : cases) EXPECT_EQ(Encoded(c.first), c.second) << c.first;
}

// The const char* overload encodes up to the terminator, and the encoded buffer carries its own
// terminator after the 4 characters.
TEST(Base64Coder, EncodedTextIsZeroTerminated) {
    CBase64Coder coder;
    coder.Encode("A");
    ASSERT_EQ(coder.GetEncodedLength(), 4u);
    EXPECT_STREQ(coder.GetEncoded(), "QQ==");
}

// Worked case "Q*==": Q is 16 (010000), "*" reads as 62 (111110), each "=" as 0, giving bits
// 01000011 11100000 00000000, that is 'C', 0xE0 and a zero byte.
TEST(Base64Coder, DecodesLenientlyWithPaddingThatDoesNotShorten) {
    const std::pair<std::string, std::string> cases[] = {
        {"QQ==", std::string("A\0\0", 3)},        // padding adds zero bytes
        {"QQ", std::string("A\0", 2)},            // an unpadded tail adds a byte per character
        {"Q Q\r\n==", std::string("A\0\0", 3)},   // blanks and line breaks are skipped anywhere
        {"\xD1\xD5\xCA\xC4", "ABC"},              // bit 7 ignored on alphabet characters (QUJD)
        {"YWJj", "abc"},
        {"Q*==", std::string("C\xE0\0", 3)},      // a byte outside the alphabet reads as 62
        {"=Q==", std::string("\xFD\0\0", 3)},     // "=" in front reads as 63
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(Decoded(c.first), c.second) << c.first;
}

// Null text is handled as empty input, and no buffer is allocated for an empty result.
TEST(Base64Coder, EmptyInputLeavesBuffersAbsent) {
    CBase64Coder coder;
    coder.Encode(reinterpret_cast<const BYTE*>(""), 0);
    EXPECT_EQ(coder.GetEncoded(), nullptr);
    EXPECT_EQ(coder.GetEncodedLength(), 0u);
    coder.Decode("");
    EXPECT_EQ(coder.GetDecoded(), nullptr);
    EXPECT_EQ(coder.GetDecodedLength(), 0u);
    coder.Encode(static_cast<const char*>(nullptr));
    coder.Decode(static_cast<const char*>(nullptr));
    EXPECT_EQ(coder.GetDecodedLength(), 0u);
}

TEST(Base64Coder, BuffersGrowInStepsAndAreReused) {
    CBase64Coder coder;
    std::vector<BYTE> big(5000, 0x5A);
    coder.Encode(big.data(), static_cast<DWORD>(big.size()));
    // 5,000 bytes are 1,667 groups, the last holding two bytes: 1,667 * 4 = 6,668 characters.
    EXPECT_EQ(coder.GetEncodedLength(), (5000u + 2) / 3 * 4);
    char* first = coder.GetEncoded();
    // A smaller result fits in the existing buffer, so the pointer is unchanged, and STREQ shows
    // the longer old text was cleared behind it.
    coder.Encode("abc");  // small input reuses the larger buffer and zeroes it
    EXPECT_EQ(coder.GetEncoded(), first);
    EXPECT_STREQ(coder.GetEncoded(), "YWJj");

    // 5,000 bytes end in a one-"=" group, which decodes to three bytes: one zero byte more.
    CBase64Coder again;
    again.Encode(big.data(), static_cast<DWORD>(big.size()));
    std::string back = Decoded(again.GetEncoded());
    // 1,667 groups of three decoded bytes give 5,001, the padding adding the final zero byte.
    ASSERT_EQ(back.size(), 5001u);
    EXPECT_TRUE(back.compare(0, 5000, std::string(5000, 'Z')) == 0);
    EXPECT_EQ(back[5000], '\0');
}

TEST(Base64Coder, GroupHelpersFollowTheBitLayout) {
    CBase64Coder coder;
    const BYTE bytes[3] = {0xFF, 0x00, 0xAB};
    BYTE values[4];
    // Bits 11111111 00000000 10101011 split into 111111, 110000, 000010 and 101011.
    coder.SplitGroup(bytes, values);
    EXPECT_EQ(values[0], 0x3F);
    EXPECT_EQ(values[1], 0x30);
    EXPECT_EQ(values[2], 0x02);
    EXPECT_EQ(values[3], 0x2B);
    BYTE back[3];
    coder.JoinGroup(values, back);
    EXPECT_EQ(0, memcmp(back, bytes, 3));
    // Only bytes 7 to 13 and the space are skipped; every other byte, including 0 and 127, is
    // decoded.
    for (int c = 0; c < 256; ++c)
        EXPECT_EQ(coder.IsSkippedChar(static_cast<BYTE>(c)), (c >= 7 && c <= 13) || c == 32) << c;
}

}  // namespace
