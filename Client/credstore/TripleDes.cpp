/*
 * Implements DES and two-key triple DES (encrypt with K1, decrypt with K2, encrypt with K1) on
 * single 8-byte blocks held as big-endian 64-bit integers. TripleDesSetKey must run first: it
 * clears the parity bits of two 8-byte keys, expands each into a 16-round schedule and reports
 * weak or semi-weak keys. The block functions then load the bytes, pass them through DesBlock
 * three times and store the result. Each DES round uses RoundFunction, which reads combined S-box
 * and P tables that are built at compile time.
 */
#include "TripleDes.h"

#include <stdint.h>
#include <string.h>

namespace {

// Permutation tables of FIPS 46-3; entries number the input bits from 1 (the most significant).
constexpr BYTE kInitialPermutation[64] = {
    58, 50, 42, 34, 26, 18, 10, 2, 60, 52, 44, 36, 28, 20, 12, 4,
    62, 54, 46, 38, 30, 22, 14, 6, 64, 56, 48, 40, 32, 24, 16, 8,
    57, 49, 41, 33, 25, 17, 9,  1, 59, 51, 43, 35, 27, 19, 11, 3,
    61, 53, 45, 37, 29, 21, 13, 5, 63, 55, 47, 39, 31, 23, 15, 7,
};

// This is the inverse of the initial permutation, so it undoes kInitialPermutation after the
// sixteen rounds.
constexpr BYTE kFinalPermutation[64] = {
    40, 8, 48, 16, 56, 24, 64, 32, 39, 7, 47, 15, 55, 23, 63, 31,
    38, 6, 46, 14, 54, 22, 62, 30, 37, 5, 45, 13, 53, 21, 61, 29,
    36, 4, 44, 12, 52, 20, 60, 28, 35, 3, 43, 11, 51, 19, 59, 27,
    34, 2, 42, 10, 50, 18, 58, 26, 33, 1, 41, 9,  49, 17, 57, 25,
};

// The table leaves out bits 8, 16 and so on up to 64, so key parity bits never reach the schedule.
// Its first 28 outputs become C and the last 28 become D.
constexpr BYTE kPermutedChoice1[56] = {
    57, 49, 41, 33, 25, 17, 9,  1,  58, 50, 42, 34, 26, 18,
    10, 2,  59, 51, 43, 35, 27, 19, 11, 3,  60, 52, 44, 36,
    63, 55, 47, 39, 31, 23, 15, 7,  62, 54, 46, 38, 30, 22,
    14, 6,  61, 53, 45, 37, 29, 21, 13, 5,  28, 20, 12, 4,
};

constexpr BYTE kPermutedChoice2[48] = {
    14, 17, 11, 24, 1,  5,  3,  28, 15, 6,  21, 10,
    23, 19, 12, 4,  26, 8,  16, 7,  27, 20, 13, 2,
    41, 52, 31, 37, 47, 55, 30, 40, 51, 45, 33, 48,
    44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32,
};

// The shifts add up to 28, so C and D are back at their starting values after round 16.
constexpr BYTE kRotations[16] = {1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1};

constexpr BYTE kPermutation[32] = {
    16, 7, 20, 21, 29, 12, 28, 17, 1,  15, 23, 26, 5,  18, 31, 10,
    2,  8, 24, 14, 32, 27, 3,  9,  19, 13, 30, 6,  22, 11, 4,  25,
};

constexpr BYTE kSBoxes[8][4][16] = {
    {{14, 4, 13, 1, 2, 15, 11, 8, 3, 10, 6, 12, 5, 9, 0, 7},
     {0, 15, 7, 4, 14, 2, 13, 1, 10, 6, 12, 11, 9, 5, 3, 8},
     {4, 1, 14, 8, 13, 6, 2, 11, 15, 12, 9, 7, 3, 10, 5, 0},
     {15, 12, 8, 2, 4, 9, 1, 7, 5, 11, 3, 14, 10, 0, 6, 13}},
    {{15, 1, 8, 14, 6, 11, 3, 4, 9, 7, 2, 13, 12, 0, 5, 10},
     {3, 13, 4, 7, 15, 2, 8, 14, 12, 0, 1, 10, 6, 9, 11, 5},
     {0, 14, 7, 11, 10, 4, 13, 1, 5, 8, 12, 6, 9, 3, 2, 15},
     {13, 8, 10, 1, 3, 15, 4, 2, 11, 6, 7, 12, 0, 5, 14, 9}},
    {{10, 0, 9, 14, 6, 3, 15, 5, 1, 13, 12, 7, 11, 4, 2, 8},
     {13, 7, 0, 9, 3, 4, 6, 10, 2, 8, 5, 14, 12, 11, 15, 1},
     {13, 6, 4, 9, 8, 15, 3, 0, 11, 1, 2, 12, 5, 10, 14, 7},
     {1, 10, 13, 0, 6, 9, 8, 7, 4, 15, 14, 3, 11, 5, 2, 12}},
    {{7, 13, 14, 3, 0, 6, 9, 10, 1, 2, 8, 5, 11, 12, 4, 15},
     {13, 8, 11, 5, 6, 15, 0, 3, 4, 7, 2, 12, 1, 10, 14, 9},
     {10, 6, 9, 0, 12, 11, 7, 13, 15, 1, 3, 14, 5, 2, 8, 4},
     {3, 15, 0, 6, 10, 1, 13, 8, 9, 4, 5, 11, 12, 7, 2, 14}},
    {{2, 12, 4, 1, 7, 10, 11, 6, 8, 5, 3, 15, 13, 0, 14, 9},
     {14, 11, 2, 12, 4, 7, 13, 1, 5, 0, 15, 10, 3, 9, 8, 6},
     {4, 2, 1, 11, 10, 13, 7, 8, 15, 9, 12, 5, 6, 3, 0, 14},
     {11, 8, 12, 7, 1, 14, 2, 13, 6, 15, 0, 9, 10, 4, 5, 3}},
    {{12, 1, 10, 15, 9, 2, 6, 8, 0, 13, 3, 4, 14, 7, 5, 11},
     {10, 15, 4, 2, 7, 12, 9, 5, 6, 1, 13, 14, 0, 11, 3, 8},
     {9, 14, 15, 5, 2, 8, 12, 3, 7, 0, 4, 10, 1, 13, 11, 6},
     {4, 3, 2, 12, 9, 5, 15, 10, 11, 14, 1, 7, 6, 0, 8, 13}},
    {{4, 11, 2, 14, 15, 0, 8, 13, 3, 12, 9, 7, 5, 10, 6, 1},
     {13, 0, 11, 7, 4, 9, 1, 10, 14, 3, 5, 12, 2, 15, 8, 6},
     {1, 4, 11, 13, 12, 3, 7, 14, 10, 15, 6, 8, 0, 5, 9, 2},
     {6, 11, 13, 8, 1, 4, 10, 7, 9, 5, 0, 15, 14, 2, 3, 12}},
    {{13, 2, 8, 4, 6, 15, 11, 1, 10, 9, 3, 14, 5, 0, 12, 7},
     {1, 15, 13, 8, 10, 3, 7, 4, 12, 5, 6, 11, 0, 14, 9, 2},
     {7, 11, 4, 1, 9, 12, 14, 2, 0, 6, 10, 13, 15, 3, 5, 8},
     {2, 1, 14, 7, 4, 10, 8, 13, 15, 12, 9, 0, 3, 5, 6, 11}},
};

// The 4 weak and 12 semi-weak keys of NIST SP 800-67, with their parity bits as published.
constexpr uint64_t kWeakKeys[16] = {
    0x0101010101010101ull, 0xFEFEFEFEFEFEFEFEull, 0xE0E0E0E0F1F1F1F1ull, 0x1F1F1F1F0E0E0E0Eull,
    0x011F011F010E010Eull, 0x1F011F010E010E01ull, 0x01E001E001F101F1ull, 0xE001E001F101F101ull,
    0x01FE01FE01FE01FEull, 0xFE01FE01FE01FE01ull, 0x1FE01FE00EF10EF1ull, 0xE01FE01FF10EF10Eull,
    0x1FFE1FFE0EFE0EFEull, 0xFE1FFE1FFE0EFE0Eull, 0xE0FEE0FEF1FEF1FEull, 0xFEE0FEE0FEF1FEF1ull,
};

// Marks the lowest bit of each byte, which is where DES keeps its parity bits.
constexpr uint64_t kParityBits = 0x0101010101010101ull;

// Picks bits of an inBits-wide value in table order; the first pick becomes the top output bit.
constexpr uint64_t Permute(uint64_t in, int inBits, const BYTE* table, int outBits) {
    uint64_t out = 0;
    // Bits are counted from 1 at the top. For example, inBits 64 and table entry 58 shift right by
    // 6, which takes the 58th bit from the top.
    for (int i = 0; i < outBits; ++i) out = (out << 1) | ((in >> (inBits - table[i])) & 1);
    return out;
}

// The S-boxes followed by the permutation P, one table per S-box, indexed by its 6 input bits.
struct SpTables {
    uint32_t box[8][64];
};

constexpr SpTables BuildSpTables() {
    SpTables t{};
    for (int s = 0; s < 8; ++s) {
        for (int x = 0; x < 64; ++x) {
            // The outer bits of the 6-bit group pick the row and the middle four bits pick the
            // column. For example, x = 33 (100001) gives row 3 and column 0, which in S1 is 15.
            int row = ((x >> 4) & 2) | (x & 1);
            int column = (x >> 1) & 0xF;
            // The S-box output is placed in its own nibble, S1 at the top, before P is applied.
            // Because P only moves bits, ORing the eight tables gives P of all eight nibbles
            // together, and RoundFunction relies on this.
            uint64_t placed = static_cast<uint64_t>(kSBoxes[s][row][column]) << (28 - 4 * s);
            t.box[s][x] = static_cast<uint32_t>(Permute(placed, 32, kPermutation, 32));
        }
    }
    return t;
}

// The tables are built once at compile time, 8 by 64 words.
constexpr SpTables kSp = BuildSpTables();

uint32_t RoundFunction(uint32_t r, const BYTE* roundKey) {
    // The expansion E as a 34-bit string: bit 32, bits 1 to 32, bit 1; S-box s reads 6 bits from 4s.
    uint64_t wrapped = (static_cast<uint64_t>(r & 1) << 33) | (static_cast<uint64_t>(r) << 1) | (r >> 31);
    uint32_t out = 0;
    for (int s = 0; s < 8; ++s) {
        // When s = 7 the shift is 0, so the group is bits 28 to 32 followed by bit 1, which is the
        // last row of E.
        unsigned group = static_cast<unsigned>((wrapped >> (28 - 4 * s)) & 0x3F);
        // The round key's 6-bit group is XORed in before the lookup, which matches E xor K
        // followed by S.
        out |= kSp.box[s][group ^ roundKey[s]];
    }
    return out;
}

uint64_t LoadBlock(const BYTE* p) {
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v = (v << 8) | p[i];
    return v;
}

void StoreBlock(uint64_t v, BYTE* p) {
    for (int i = 7; i >= 0; --i) {
        p[i] = static_cast<BYTE>(v);
        v >>= 8;
    }
}

uint64_t DesBlock(uint64_t block, const DesKeySchedule& schedule, bool decrypt) {
    uint64_t permuted = Permute(block, 64, kInitialPermutation, 64);
    uint32_t left = static_cast<uint32_t>(permuted >> 32);
    uint32_t right = static_cast<uint32_t>(permuted);
    for (int round = 0; round < 16; ++round) {
        // Decryption uses the same schedule with the round keys in reverse order.
        const BYTE* key = schedule.roundKeys[decrypt ? 15 - round : round];
        uint32_t next = left ^ RoundFunction(right, key);
        left = right;
        right = next;
    }
    // The halves are swapped so the block enters the final permutation as R16 L16. This undoes the
    // swap made at the end of the last round.
    uint64_t preOutput = (static_cast<uint64_t>(right) << 32) | left;
    return Permute(preOutput, 64, kFinalPermutation, 64);
}

// n is only ever 1 or 2 here, and the mask keeps the value to 28 bits.
uint32_t Rotate28(uint32_t half, int n) { return ((half << n) | (half >> (28 - n))) & 0x0FFFFFFF; }

void DesSetKey(uint64_t key, DesKeySchedule& schedule) {
    uint64_t chosen = Permute(key, 64, kPermutedChoice1, 56);
    // C is the top 28 bits of the 56-bit PC1 output and D is the lower 28.
    uint32_t c = static_cast<uint32_t>(chosen >> 28) & 0x0FFFFFFF;
    uint32_t d = static_cast<uint32_t>(chosen) & 0x0FFFFFFF;
    for (int round = 0; round < 16; ++round) {
        c = Rotate28(c, kRotations[round]);
        d = Rotate28(d, kRotations[round]);
        uint64_t roundKey = Permute((static_cast<uint64_t>(c) << 28) | d, 56, kPermutedChoice2, 48);
        for (int s = 0; s < 8; ++s) {
            // The shift is 42 for S1 and 0 for S8, which splits the 48-bit key into eight 6-bit
            // groups, top first.
            schedule.roundKeys[round][s] = static_cast<BYTE>((roundKey >> (42 - 6 * s)) & 0x3F);
        }
    }
}

bool IsWeakKey(uint64_t key) {
    for (uint64_t weak : kWeakKeys) {
        // The parity bits of the listed keys are cleared before comparing, because the callers
        // pass keys that already have their parity cleared. A key therefore matches on its 56
        // effective bits alone.
        if ((weak & ~kParityBits) == key) return true;
    }
    return false;
}

}  // namespace

int TripleDesSetKey(const BYTE* key, DesKeySchedule& k1, DesKeySchedule& k2) {
    // Bytes that differ only in their lowest bit give the same key value here, so they also give
    // the same schedule.
    uint64_t key1 = LoadBlock(key) & ~kParityBits;
    uint64_t key2 = LoadBlock(key + 8) & ~kParityBits;
    DesSetKey(key1, k1);
    DesSetKey(key2, k2);
    // Both schedules are already built when the weak-key check runs. A return of 1 only warns the
    // caller and leaves the schedules usable.
    return IsWeakKey(key1) || IsWeakKey(key2) ? 1 : 0;
}

void TripleDesEncryptBlock(const BYTE* in, BYTE* out, const DesKeySchedule& k1, const DesKeySchedule& k2) {
    uint64_t block = LoadBlock(in);
    // If K1 equals K2, the first two passes cancel each other and the result is single DES under
    // K1.
    block = DesBlock(block, k1, false);
    block = DesBlock(block, k2, true);
    block = DesBlock(block, k1, false);
    // The whole block was read into block before anything is stored, so in and out may point to
    // the same 8 bytes.
    StoreBlock(block, out);
}

void TripleDesDecryptBlock(const BYTE* in, BYTE* out, const DesKeySchedule& k1, const DesKeySchedule& k2) {
    uint64_t block = LoadBlock(in);
    // Decryption inverts each step in reverse: decrypt with K1, encrypt with K2, decrypt with K1.
    block = DesBlock(block, k1, true);
    block = DesBlock(block, k2, false);
    block = DesBlock(block, k1, true);
    StoreBlock(block, out);
}
