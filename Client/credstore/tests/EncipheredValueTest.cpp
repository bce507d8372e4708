/*
 * Tests the value encipherer: it prepares two DES key schedules from a key text, enciphers a value
 * into hexadecimal or count-prefixed Base64 text, and deciphers it back; the hexadecimal helpers
 * are tested too. The fixture keeps the schedules k1 and k2, which UseKey fills and every Hex,
 * FromHex, FromBase64 and RawHex call uses, so each fixture test calls UseKey before anything
 * else. Inside the cipher the plaintext is a decimal count, an X and the value, padded to whole
 * 8-byte blocks. RawHex enciphers hand-made plaintexts of this form, so tests can probe how the
 * decipherer parses them.
 */
#include "EncipheredValue.h"

#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "HexText.h"

namespace {

// Passes the length explicitly, so embedded NUL bytes survive the conversion both ways.
CStringA Text(const std::string& s) { return CStringA(s.data(), static_cast<int>(s.size())); }
std::string Std(const CStringA& s) { return std::string(s.GetString(), static_cast<size_t>(s.GetLength())); }

class EncipheredValue : public ::testing::Test {
protected:
    // Prepares the key the way every enciphering call does; fails the test when it cannot.
    void UseKey(const std::string& keyText) {
        BYTE material[kKeyMaterialSize];
        // The material buffer is scratch; only k1 and k2 are kept.
        ASSERT_EQ(PrepareKeyMaterial(Text(keyText), material, k1, k2), PrepareKeyResult::Ready) << keyText;
    }
    std::string Hex(const std::string& value) { return Std(EncipherValueHex(Text(value), k1, k2)); }
    bool FromHex(const std::string& text, std::string& value) {
        // Presetting the output lets a test see that a failing decipher clears it.
        CStringA out("left over");
        bool ok = DecipherValueHex(Text(text), k1, k2, out);
        value = Std(out);
        return ok;
    }
    bool FromBase64(const std::string& text, std::string& value) {
        CStringA out("left over");
        bool ok = DecipherValueBase64(Text(text), k1, k2, out);
        value = Std(out);
        return ok;
    }
    // Enciphers a plaintext as it stands (a multiple of 8 bytes), for plaintexts the encipherer never makes.
    std::string RawHex(const std::string& plain) {
        std::string out(plain);
        // Enciphers each whole 8-byte block in place, one block at a time; a trailing partial
        // block would stay in clear.
        for (size_t i = 0; i + 8 <= out.size(); i += 8) {
            BYTE* block = reinterpret_cast<BYTE*>(&out[i]);
            TripleDesEncryptBlock(block, block, k1, k2);
        }
        CStringA text = Text(out);
        // Turns each byte into two lower-case digits, in place.
        ToLowerHex(text);
        return Std(text);
    }

    DesKeySchedule k1{};
    DesKeySchedule k2{};
};

TEST_F(EncipheredValue, KnownValuesInHexadecimalForm) {
    struct Case {
        const char* key;
        const char* value;
        const char* hex;
    };
    // Computed with OpenSSL des-ede-ecb. The first two need no filler; the others fix it: "7X1234567"
    // is padded with "Q7VN3KD", an empty value with "Q7VN3K", and the key text "12345678" takes K2
    // from "Q7VN3KD8".
    const Case cases[] = {
        {"ABCDEFGHIJKLMNOP", "secret", "8bd3966d341a6ff7"},
        {"ABCDEFGHIJKLMNOP", "Hello, World!", "56a7c973d85b480c924d686468bfd759"},
        {"ABCDEFGHIJKLMNOP", "1234567", "57a98113447264a812e10cbd8d7e2ff3"},
        {"ABCDEFGHIJKLMNOP", "", "6d96ad2073d4a096"},
        {"12345678", "secret", "5ab5942de15e795e"},
    };
    for (const Case& c : cases) {
        UseKey(c.key);
        EXPECT_EQ(Hex(c.value), c.hex) << c.key << " / " << c.value;
        std::string back;
        EXPECT_TRUE(FromHex(c.hex, back)) << c.value;
        EXPECT_EQ(back, c.value);
        // Upper-case digits must decipher to the same value.
        CStringA upper(c.hex);
        upper.MakeUpper();
        EXPECT_TRUE(FromHex(Std(upper), back)) << c.value;
        EXPECT_EQ(back, c.value);
    }
}

TEST_F(EncipheredValue, LengthGrowsInWholeBlocks) {
    UseKey("ABCDEFGHIJKLMNOP");
    // Pairs of value length and hex length. 6 bytes plus "6X" fill one block (16 digits). 7 plus
    // "7X" make 9, two blocks (32). 97 plus "97X" make 100, padded to 104, 13 blocks (208).
    const std::pair<size_t, size_t> cases[] = {{0, 16}, {6, 16}, {7, 32}, {13, 32}, {14, 48}, {97, 208}};
    for (const auto& c : cases) {
        std::string value(c.first, 'v');
        std::string hex = Hex(value);
        EXPECT_EQ(hex.size(), c.second) << c.first << " bytes";
        std::string back;
        EXPECT_TRUE(FromHex(hex, back));
        EXPECT_EQ(back, value);
    }
}

TEST_F(EncipheredValue, ValuesWithAnyBytesRoundTrip) {
    UseKey("a master password longer than 24 bytes");
    std::string all;
    for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
    // Values holding an X or NUL bytes show that the count, not a terminator or the first X after
    // it, bounds the value.
    for (const std::string& value : {std::string("X"), std::string("12X34"), std::string("a\0b\0", 4), all}) {
        std::string back;
        EXPECT_TRUE(FromHex(Hex(value), back));
        EXPECT_EQ(back, value);
        EXPECT_TRUE(FromBase64(Std(EncipherValueBase64(Text(value), k1, k2)), back));
        EXPECT_EQ(back, value);
    }
}

TEST_F(EncipheredValue, KeyTextRules) {
    BYTE material[kKeyMaterialSize];
    // Key texts shorter than 8 bytes are refused.
    EXPECT_EQ(PrepareKeyMaterial("1234567", material, k1, k2), PrepareKeyResult::KeyTooShort);
    EXPECT_EQ(PrepareKeyMaterial("", material, k1, k2), PrepareKeyResult::KeyTooShort);

    ASSERT_EQ(PrepareKeyMaterial("12345678", material, k1, k2), PrepareKeyResult::Ready);
    // An 8-byte key text is extended from fixed filler to 24 bytes of material, while a 36-byte
    // one is cut to its first 24.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(material), 24), std::string("12345678") + "Q7VN3KD8RZ2MWX5H");
    ASSERT_EQ(PrepareKeyMaterial("0123456789abcdefghijklmnopqrstuvwxyz", material, k1, k2), PrepareKeyResult::Ready);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(material), 24), "0123456789abcdefghijklmn");

    // Only the first 16 bytes matter.
    UseKey("0123456789abcdef");
    std::string a = Hex("value");
    UseKey("0123456789abcdef and then anything");
    EXPECT_EQ(Hex("value"), a);
    UseKey("0123456789abcdeF");
    EXPECT_NE(Hex("value"), a);

    // A key text whose first or second 8 bytes make a weak key is refused, its material cleared.
    const std::string weak("\x01\x01\x01\x01\x01\x01\x01\x01", 8);
    // Each key has a weak first or second 8 bytes. The material is preset to 0x55, so a refusal
    // must be seen to zero it.
    for (const std::string& key : {weak + "ABCDEFGH", "ABCDEFGH" + weak, std::string("\xFE\xFE\xFE\xFE\xFE\xFE\xFE\xFE")}) {
        memset(material, 0x55, sizeof material);
        EXPECT_EQ(PrepareKeyMaterial(Text(key), material, k1, k2), PrepareKeyResult::WeakKey);
        for (BYTE b : material) EXPECT_EQ(b, 0);
    }
}

TEST_F(EncipheredValue, EncipheringIsDeterministicAndKeyDependent) {
    UseKey("first key text");
    std::string hex = Hex("password1");
    EXPECT_EQ(Hex("password1"), hex);
    UseKey("second key text");
    EXPECT_NE(Hex("password1"), hex);
    // A wrong key is not detected as such: it gives a failure or some other value, never this one.
    std::string back;
    // The result is ignored, since a wrong key may either fail or yield another value.
    FromHex(hex, back);
    EXPECT_NE(back, "password1");
}

TEST_F(EncipheredValue, Base64FormCountsEncipheredBytes) {
    UseKey("ABCDEFGHIJKLMNOP");
    // The Base64 form is the enciphered byte count, an X, then the Base64 of those bytes: "secret"
    // gives 8 bytes, "Hello, World!" gives 16.
    EXPECT_EQ(Std(EncipherValueBase64("secret", k1, k2)), "8XiwQlWyeeU20=");
    std::string text = Std(EncipherValueBase64("Hello, World!", k1, k2));
    EXPECT_EQ(text.substr(0, 3), "16X");
    std::string back;
    // The decoder skips blanks and line breaks inside the Base64 text.
    text.insert(7, "\r\n ");
    EXPECT_TRUE(FromBase64(text, back));
    EXPECT_EQ(back, "Hello, World!");
}

TEST_F(EncipheredValue, MalformedHexadecimalInputFailsCleanly) {
    UseKey("ABCDEFGHIJKLMNOP");
    const std::string good = "8bd3966d341a6ff7";
    struct Case {
        std::string text;
        const char* why;
    };
    // Every case must fail and leave the output empty. 4294967301 truncated to 32 bits is 5, which
    // would fit the block, so the count must be rejected rather than wrapped.
    const Case cases[] = {
        {"", "empty"},
        {good.substr(0, 15), "odd number of digits"},
        {good + "0", "odd number of digits"},
        {good.substr(0, 14), "no whole block"},
        {RawHex("ABCDEFGH"), "no X"},
        {RawHex("99X12345"), "count past the end"},
        {RawHex("7X123456"), "count one past the end"},
        {RawHex("-1X12345"), "negative count"},
        {RawHex("99999999999999999999X123"), "huge count"},
        {RawHex("4294967301X12345"), "count that wraps 32 bits to 5"},
    };
    for (const Case& c : cases) {
        std::string value;
        EXPECT_FALSE(FromHex(c.text, value)) << c.why;
        EXPECT_EQ(value, "") << c.why;
    }
}

TEST_F(EncipheredValue, DecipheringReadsCountAsPrefixed) {
    UseKey("ABCDEFGHIJKLMNOP");
    struct Case {
        std::string plain;
        std::string value;
    };
    const Case cases[] = {
        {"6X123456", "123456"},      // exactly to the end
        {" +3Xabcde", "abc"},        // white space and a sign before the count; padding ignored
        {"X1234567", ""},            // no digit: 0
        {"2a9X1234", "12"},          // the count ends at its first non-digit, the value follows the first X
        {"3XaXb", "aXb"},
        {"0X123456" "ABCDEFGH", ""},
    };
    for (const Case& c : cases) {
        std::string plain = c.plain;
        // Pads with '.' to whole blocks; " +3Xabcde" has 9 bytes and becomes 16.
        plain.resize((plain.size() + 7) / 8 * 8, '.');
        std::string value;
        EXPECT_TRUE(FromHex(RawHex(plain), value)) << c.plain;
        EXPECT_EQ(value, c.value) << c.plain;
    }
    // Trailing bytes that make no whole block are ignored.
    std::string value;
    // The hex text has 9 bytes, one block and one stray byte; the stray byte is dropped.
    EXPECT_TRUE(FromHex("8bd3966d341a6ff700", value));
    EXPECT_EQ(value, "secret");
}

TEST_F(EncipheredValue, MalformedBase64InputFailsCleanly) {
    UseKey("ABCDEFGHIJKLMNOP");
    const std::string body = "iwQlWyeeU20=";  // "secret": 8 enciphered bytes, 9 decoded
    struct Case {
        std::string text;
        const char* why;
    };
    // A count may exceed the 8 enciphered bytes up to the 9 decoded ones and is then cut down to
    // whole blocks: "9X" gives 8 bytes, "7X" gives none and fails, and "10X" is past the decoded
    // bytes.
    const Case cases[] = {
        {"", "empty"},
        {"X", "nothing at all"},
        {"8" + body, "no X"},
        {"8x" + body, "lower-case x"},
        {"-8X" + body, "negative count"},
        {"10X" + body, "count past the decoded bytes"},
        {"16X" + body, "count past the decoded bytes"},
        {"99999999999999999999X" + body, "huge count"},
        {"4294967304X" + body, "count that wraps 32 bits to 8"},
        {"8X", "no Base64 text"},
        {"0X" + body, "no enciphered bytes"},
        {"7X" + body, "count cut down to no block"},
    };
    for (const Case& c : cases) {
        std::string value;
        EXPECT_FALSE(FromBase64(c.text, value)) << c.why;
        EXPECT_EQ(value, "") << c.why;
    }
    std::string value;
    EXPECT_TRUE(FromBase64("9X" + body, value));  // cut down to 8 bytes
    EXPECT_EQ(value, "secret");
}

TEST(HexText, ConvertsInPlace) {
    // Five bytes including a NUL, so the length is given explicitly.
    CStringA bytes("\x00\x0f\xa0\xff" "a", 5);
    ToLowerHex(bytes);
    EXPECT_STREQ(bytes, "000fa0ff61");

    // A malformed text still leaves a byte for each digit pair it held; "414" converts its first
    // pair to "A" but reports false for the odd digit count.
    const struct {
        const char* text;
        std::string bytes;
        bool wellFormed;
    } cases[] = {
        {"000fA0Ff61", std::string("\x00\x0f\xa0\xff" "a", 5), true},
        {"", "", true},
        {"zz", std::string(1, '\0'), false},
        {"1z", "\x01", false},
        {"z1", std::string(1, '\0'), false},
        {"414", "A", false},
    };
    for (const auto& c : cases) {
        CStringA text(c.text);
        EXPECT_EQ(HexToBytes(text), c.wellFormed) << c.text;
        EXPECT_EQ(Std(text), c.bytes) << c.text;
    }
}

}  // namespace
