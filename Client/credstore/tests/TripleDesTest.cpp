/*
 * Tests the two-key triple DES layer. TripleDesSetKey splits a 16-byte key into two schedules and
 * returns 0, or 1 when either 8-byte half is one of the listed weak or semi-weak keys. The block
 * calls then encrypt or decrypt one 8-byte block with both schedules. Keys and blocks are written
 * as hex text and results compared as lowercase hex. Known answers, a 4096-byte digest, parity
 * bits, the weak-key table itself and the schedules left after a refusal are each checked.
 */
#include "TripleDes.h"

#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>

#include <string>

namespace {

// Two lowercase digits per byte, high nibble first: 0x1A becomes "1a".
std::string Hex(const BYTE* p, size_t n) {
    static const char kDigits[] = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s += kDigits[p[i] >> 4];
        s += kDigits[p[i] & 0xF];
    }
    return s;
}

// Reads two digits per byte until the text's terminator, so `out` must hold half as many bytes as
// the text has characters.
void FromHex(const char* hex, BYTE* out) {
    for (size_t i = 0; hex[2 * i]; ++i) {
        unsigned v = 0;
        sscanf(hex + 2 * i, "%2x", &v);
        out[i] = static_cast<BYTE>(v);
    }
}

struct Schedules {
    DesKeySchedule k1;
    DesKeySchedule k2;
    int result;
};

// Value-initialized, so the schedules start zeroed. The key text must be 32 digits, since `key`
// holds 16 bytes.
Schedules SetKey(const char* keyHex) {
    BYTE key[16];
    FromHex(keyHex, key);
    Schedules s{};
    s.result = TripleDesSetKey(key, s.k1, s.k2);
    return s;
}

TEST(TripleDes, KnownAnswersMatchOpenSslDesEdeEcb) {
    struct Case {
        const char* key;
        const char* plain;
        const char* cipher;
    };
    const Case cases[] = {
        {"0123456789ABCDEFFEDCBA9876543210", "0123456789ABCDEF", "1a4d672dca6cb335"},
        // K1 = K2: plain single DES (the FIPS 46-3 worked example).
        {"133457799BBCDFF1133457799BBCDFF1", "0123456789ABCDEF", "85e813540f0ab405"},
        // The key text "ABCDEFGHIJKLMNOP" with the plaintext "6Xsecret".
        {"4142434445464748494A4B4C4D4E4F50", "3658736563726574", "8b04255b279e536d"},
    };
    for (const Case& c : cases) {
        Schedules s = SetKey(c.key);
        // A known-answer key must be accepted before its cipher text means anything.
        ASSERT_EQ(s.result, 0) << c.key;
        BYTE plain[8], block[8];
        FromHex(c.plain, plain);
        TripleDesEncryptBlock(plain, block, s.k1, s.k2);
        EXPECT_EQ(Hex(block, 8), c.cipher) << c.key;
        // Input and output are the same buffer here, so these calls must allow the two to alias.
        TripleDesDecryptBlock(block, block, s.k1, s.k2);  // in place
        EXPECT_EQ(Hex(block, 8), Hex(plain, 8)) << c.key;
        memcpy(block, plain, 8);
        TripleDesEncryptBlock(block, block, s.k1, s.k2);  // in place
        EXPECT_EQ(Hex(block, 8), c.cipher) << c.key;
    }
}

// 512 blocks reach every entry of every S-box; the digest (FNV-1a) of the OpenSSL output is kept.
TEST(TripleDes, ManyBlocksMatchOpenSslDigest) {
    Schedules s = SetKey("0F1E2D3C4B5A69788796A5B4C3D2E1F0");
    ASSERT_EQ(s.result, 0);
    BYTE data[4096];
    // Each byte is i*7+3 cut to 8 bits, a fixed pattern that is not all one value.
    for (size_t i = 0; i < sizeof data; ++i) data[i] = static_cast<BYTE>(i * 7 + 3);
    BYTE original[sizeof data];
    memcpy(original, data, sizeof data);
    // Each 8-byte block is encrypted on its own and in place; 4096 bytes make 512 blocks.
    for (size_t i = 0; i < sizeof data; i += 8) TripleDesEncryptBlock(data + i, data + i, s.k1, s.k2);
    // Checking the first block alone tells a wrong block result apart from a fault that only shows
    // later in the buffer.
    EXPECT_EQ(Hex(data, 8), "53f82b992b0895b0");
    unsigned digest = 0x811C9DC5u;
    for (BYTE b : data) digest = (digest ^ b) * 0x01000193u;
    EXPECT_EQ(digest, 0x12084905u);
    for (size_t i = 0; i < sizeof data; i += 8) TripleDesDecryptBlock(data + i, data + i, s.k1, s.k2);
    EXPECT_EQ(memcmp(data, original, sizeof data), 0);
}

TEST(TripleDes, ParityBitsAreIgnored) {
    Schedules a = SetKey("0123456789ABCDEFFEDCBA9876543210");
    Schedules b = SetKey("0022446688AACCEEFFDDBB9977553311");  // every low bit flipped
    // The schedules match byte for byte, so the low bit of a key byte never reaches them.
    EXPECT_EQ(memcmp(&a.k1, &b.k1, sizeof a.k1), 0);
    EXPECT_EQ(memcmp(&a.k2, &b.k2, sizeof a.k2), 0);
}

// The 4 weak and 12 semi-weak keys (semi-weak ones in pairs that undo each other).
const char* const kWeak[] = {"0101010101010101", "FEFEFEFEFEFEFEFE", "E0E0E0E0F1F1F1F1", "1F1F1F1F0E0E0E0E"};
const char* const kSemiWeakPairs[][2] = {
    {"011F011F010E010E", "1F011F010E010E01"}, {"01E001E001F101F1", "E001E001F101F101"},
    {"01FE01FE01FE01FE", "FE01FE01FE01FE01"}, {"1FE01FE00EF10EF1", "E01FE01FF10EF10E"},
    {"1FFE1FFE0EFE0EFE", "FE1FFE1FFE0EFE0E"}, {"E0FEE0FEF1FEF1FE", "FEE0FEE0FEF1FEF1"},
};

// Clears each byte's low bit, giving a variant that differs from the table entry only there.
std::string WithoutParity(const char* hex) {
    BYTE key[8];
    FromHex(hex, key);
    for (BYTE& b : key) b &= 0xFE;
    return Hex(key, 8);
}

// Sets each byte's low bit, the other variant.
std::string WithParitySet(const char* hex) {
    BYTE key[8];
    FromHex(hex, key);
    for (BYTE& b : key) b |= 0x01;
    return Hex(key, 8);
}

TEST(TripleDes, WeakAndSemiWeakKeysAreRefusedInEitherHalf) {
    const std::string good = "0123456789ABCDEF";
    // 4 weak keys plus 6 pairs of 2 semi-weak keys fill all 16 entries.
    std::string bad[16];
    int n = 0;
    for (const char* k : kWeak) bad[n++] = k;
    for (const auto& pair : kSemiWeakPairs) {
        bad[n++] = pair[0];
        bad[n++] = pair[1];
    }
    for (const std::string& k : bad) {
        // Each of the three variants is tried as the first half and then as the second, the other
        // half always the good key.
        for (const std::string& variant : {k, WithoutParity(k.c_str()), WithParitySet(k.c_str())}) {
            EXPECT_EQ(SetKey((variant + good).c_str()).result, 1) << "K1 " << variant;
            EXPECT_EQ(SetKey((good + variant).c_str()).result, 1) << "K2 " << variant;
        }
    }
    // Control: two ordinary halves are accepted.
    EXPECT_EQ(SetKey((good + "FEDCBA9876543210").c_str()).result, 0);
    // One bit away from a weak key is an ordinary key.
    EXPECT_EQ(SetKey((good + "0101010101010103").c_str()).result, 0);
}

// Checks that the table holds real weak keys: encrypting twice under a weak key, or under the two
// keys of a semi-weak pair, gives the plaintext back.
TEST(TripleDes, WeakKeyTableHoldsKeysThatUndoThemselves) {
    BYTE plain[8];
    FromHex("0123456789ABCDEF", plain);
    for (const char* k : kWeak) {
        // Both halves are the same weak key, so the schedules come from that one key.
        Schedules s = SetKey((std::string(k) + k).c_str());
        BYTE block[8];
        TripleDesEncryptBlock(plain, block, s.k1, s.k2);
        // The first encryption must change the block, so the second one's return to the plaintext
        // shows an undoing, not a call that does nothing.
        EXPECT_NE(Hex(block, 8), Hex(plain, 8)) << k;
        TripleDesEncryptBlock(block, block, s.k1, s.k2);
        EXPECT_EQ(Hex(block, 8), Hex(plain, 8)) << k;
    }
    for (const auto& pair : kSemiWeakPairs) {
        Schedules a = SetKey((std::string(pair[0]) + pair[0]).c_str());
        Schedules b = SetKey((std::string(pair[1]) + pair[1]).c_str());
        BYTE block[8];
        // Encrypts under the first key of the pair, then under the second.
        TripleDesEncryptBlock(plain, block, a.k1, a.k2);
        TripleDesEncryptBlock(block, block, b.k1, b.k2);
        EXPECT_EQ(Hex(block, 8), Hex(plain, 8)) << pair[0];
    }
}

TEST(TripleDes, BothSchedulesAreWrittenEvenForAWeakKey) {
    // Reference schedules, each made by a call of its own.
    const Schedules weak = SetKey("01010101010101010101010101010101");
    const Schedules other = SetKey("FEDCBA9876543210FEDCBA9876543210");
    const char* const keys[] = {"0101010101010101FEDCBA9876543210", "FEDCBA98765432100101010101010101"};
    for (const char* hex : keys) {
        // Unrelated schedules fill `s` first, so a half left unwritten would fail the comparison.
        Schedules s = SetKey("133457799BBCDFF10123456789ABCDEF");  // what was there before
        BYTE key[16];
        FromHex(hex, key);
        EXPECT_EQ(TripleDesSetKey(key, s.k1, s.k2), 1) << hex;
        // hex[1] is '1' only for the first key, whose weak half comes first.
        bool weakFirst = hex[1] == '1';
        EXPECT_EQ(memcmp(&s.k1, weakFirst ? &weak.k1 : &other.k1, sizeof s.k1), 0) << hex;
        EXPECT_EQ(memcmp(&s.k2, weakFirst ? &other.k2 : &weak.k2, sizeof s.k2), 0) << hex;
    }
}

}  // namespace
