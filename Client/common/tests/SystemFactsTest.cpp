// GUID texts, the user's login name and the paths of Internet Explorer and the Script Host.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "GuidString.h"
#include "PathUtils.h"
#include "RzUtils.h"
#include "TestFolder.h"
#include "UserLoginName.h"

namespace {

// Because this runs at namespace scope, the log is redirected during static initialisation.
const bool g_log = corvtest::LogBesideProgram();

// The GUID form fills the caller's GUID and returns uppercase hex without braces, in
// StringFromGUID2's layout. The no-argument form returns the same buffer pointer on each call,
// with its content replaced.
TEST(GuidString, FormatAndBytes) {
    GUID guid = {};
    std::string first = RzUtilsNewGuidString(&guid);
    EXPECT_TRUE(std::regex_match(first, std::regex("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}")))
        << first;
    wchar_t braced[40] = {};
    StringFromGUID2(guid, braced, 40);
    EXPECT_EQ("{" + first + "}", std::string(CStringA(braced)));
    const char* text = RzUtilsNewGuidString();
    EXPECT_NE(std::string(text), first);  // the next call overwrites the same text
    EXPECT_EQ(text, RzUtilsNewGuidString());
}

TEST(UserLoginName, MatchesTheSystem) {
    char expected[257] = {};
    DWORD size = sizeof expected;
    // size is given in characters including the terminator. The accessor's output must replace
    // "previous" exactly.
    ASSERT_TRUE(GetUserNameA(expected, &size));
    CStringA name = "previous";
    RzUtilsGetUserLoginName(&name);
    EXPECT_STREQ(name, expected);
}

// GetIEPath should equal the expanded default value of IE's App Paths key, and it should return
// the same pointer on each call.
TEST(ProgramPaths, InternetExplorerFromAppPaths) {
    HKEY hKey = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\IEXPLORE.EXE",
                            0, KEY_READ, &hKey),
              ERROR_SUCCESS);
    char raw[MAX_PATH] = {}, expanded[MAX_PATH] = {};
    DWORD cb = sizeof raw;
    RegQueryValueExA(hKey, nullptr, nullptr, nullptr, reinterpret_cast<BYTE*>(raw), &cb);
    RegCloseKey(hKey);
    ExpandEnvironmentStringsA(raw, expanded, MAX_PATH);
    EXPECT_STRNE(GetIEPath(), "");
    EXPECT_STREQ(GetIEPath(), expanded);
    EXPECT_EQ(GetIEPath(), GetIEPath());  // cached
}

TEST(ProgramPaths, ScriptHostInTheSystemFolder) {
    std::string path = GetWScriptExePath();
    // Twelve is the length of "\wscript.exe". The tail is lowered so the check ignores case, and
    // the file must exist on disk.
    ASSERT_GT(path.size(), 12u);
    EXPECT_EQ(CStringA(path.substr(path.size() - 12).c_str()).MakeLower(), "\\wscript.exe");
    EXPECT_TRUE(FileExists(path.c_str()));
}

}  // namespace
