// Dotted versions packed into comparable 64-bit numbers.
#include "ClientConfig.h"

#include <gtest/gtest.h>

namespace {

// Four 16-bit parts, the highest one first; Packed(4, 0, 1, 0) is 0x0004000000010000.
unsigned long long Packed(unsigned long long a, unsigned long long b, unsigned long long c, unsigned long long d) {
    return (a << 48) | (b << 32) | (c << 16) | d;
}

// Empty parts count as zero and a fifth part is dropped. A space, a letter, a sign or a prefix
// makes the whole text 0.
TEST(ParseVersionNumber, Table) {
    struct Case {
        const char* text;
        unsigned long long value;
    } cases[] = {
        {"4.0.1.0", Packed(4, 0, 1, 0)},
        {"4.0", Packed(4, 0, 0, 0)},
        {"4", Packed(4, 0, 0, 0)},
        {"4.", Packed(4, 0, 0, 0)},
        {"4.0.1.0.9", Packed(4, 0, 1, 0)},
        {"65535.65535.65535.65535", 0xFFFFFFFFFFFFFFFFull},
        {"1..2", Packed(1, 0, 2, 0)},
        {".5", Packed(0, 5, 0, 0)},
        {"1.65536", Packed(2, 0, 0, 0)},  // the excess carries into the next higher part
        {"0.0.0.70000", Packed(0, 0, 1, 70000 - 65536)},
        {"007.010", Packed(7, 10, 0, 0)},
        {"", 0},
        {"4.0 ", 0},
        {"4.0.1a", 0},
        {"v4", 0},
        {"-1.0", 0},
        {"+1", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseVersionNumber(c.text), c.value) << '"' << c.text << '"';
    // A null pointer gives 0, the same as empty text.
    EXPECT_EQ(ParseVersionNumber(nullptr), 0u);
}

// Because the major part sits in the highest bits, the packed numbers compare like the versions:
// "3.99" stays below "4", and a missing trailing zero makes no difference.
TEST(ParseVersionNumber, OrdersLikeTheVersions) {
    EXPECT_LT(ParseVersionNumber("4.0.0.9"), ParseVersionNumber("4.0.1.0"));
    EXPECT_LT(ParseVersionNumber("3.99"), ParseVersionNumber("4"));
    EXPECT_GE(ParseVersionNumber("4.0.1.0"), ParseVersionNumber("4.0.1"));
}

}  // namespace
