#include "NetworkDrive.h"

#include <gtest/gtest.h>

namespace {

TEST(UNCPath, MatchOneConnection) {
    struct Case {
        const char* path;
        const char* local;
        const char* remote;
        const char* result;  // nullptr: no match
    } cases[] = {
        {"\\\\srv\\share\\dir\\file.txt", "Z:", "\\\\srv\\share", "Z:\\dir\\file.txt"},
        {"\\\\SRV\\Share\\Dir", "Z:", "\\\\srv\\share", "Z:\\Dir"},  // case kept after the drive
        {"\\\\srv\\share", "Y:", "\\\\srv\\share", "Y:"},
        {"\\\\srv\\share\\x", "Y:", "\\\\srv\\share\\", "Y:\\x"},
        {"\\\\srv\\share2\\x", "Z:", "\\\\srv\\share", nullptr},  // another share, same prefix
        {"\\\\srv\\sha", "Z:", "\\\\srv\\share", nullptr},
        {"\\\\other\\share\\x", "Z:", "\\\\srv\\share", nullptr},
        {"\\\\srv\\share\\x", "", "\\\\srv\\share", nullptr},  // a connection without a drive
        {"\\\\srv\\share\\x", nullptr, "\\\\srv\\share", nullptr},
        {"\\\\srv\\share\\x", "Z:", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        CStringA result = "untouched";
        bool matched = MatchUNCPathToConnection(c.path, c.local, c.remote, &result);
        EXPECT_EQ(matched, c.result != nullptr) << c.path << " on " << (c.remote ? c.remote : "(null)");
        EXPECT_STREQ(result, c.result ? c.result : "untouched") << c.path;
    }
}

TEST(UNCPath, WithoutANetworkNothingMaps) {
    // Wine has no network provider: the enumeration fails (1222) and the path is not mapped.
    CStringA result = "untouched";
    EXPECT_FALSE(UNCPathToDrivePath("\\\\srv\\share\\x", &result));
    EXPECT_STREQ(result, "untouched");
}

}  // namespace
