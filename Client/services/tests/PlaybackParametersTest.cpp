// The playback's switches as the command-line parser reads them back, and the server rule.
#include <windows.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PlaybackParameters.h"
#include "PlaybackServerRule.h"

namespace {

// The arguments after the program, as CommandLineToArgvW (and so the script host) splits them.
std::vector<std::wstring> Arguments(const std::wstring& tail) {
    std::vector<std::wstring> result;
    int count = 0;
    LPWSTR* args = CommandLineToArgvW((L"host.exe" + tail).c_str(), &count);
    for (int i = 1; args && i < count; ++i) result.push_back(args[i]);
    LocalFree(args);
    return result;
}

TEST(PlaybackSwitches, EveryValueComesBackAsOneArgument) {
    const std::wstring values[] = {
        L"plain", L"", L"two words", L"a/b /c", L"ends with \\",
        L"dir\\", L"C:\\Program Files\\", L"C:\\a b\\\\", L"x /server:https://evil.test",
        L"\u0394\u03b5\u03bb\u03c4\u03b1 \u4e2d\u6587", L"back\\slash in\\middle", L" lead and trail ",
    };
    for (const std::wstring& value : values) {
        if (!IsSwitchValue(value)) continue;  // quotes are refused before they get here
        std::wstring line;
        AppendSwitch(&line, L"name", value);
        AppendSwitch(&line, L"next", L"1");
        const std::vector<std::wstring> args = Arguments(line);
        ASSERT_EQ(2u, args.size()) << std::string(line.begin(), line.end());
        EXPECT_TRUE(args[0] == L"/name:" + value) << std::string(line.begin(), line.end());
        EXPECT_TRUE(args[1] == L"/next:1");
    }
}

TEST(PlaybackSwitches, NamesAndValuesTheRuleRefuses) {
    struct Case {
        const wchar_t* name;
        std::wstring value;
        bool accepted;
    } cases[] = {
        {L"carrier", L"ACME", true},
        {L"script_Name2", L"x y", true},
        {L"su", L"x", false},
        {L"SW", L"x", false},
        {L"sp", L"x", false},
        {L"Sc", L"x", false},
        {L"d", L"", false},
        {L"D", L"", false},
        {L"", L"x", false},
        {L"a b", L"x", false},
        {L"a:b", L"x", false},
        {L"a/b", L"x", false},
        {L"\u00e9t\u00e9", L"x", false},
        {L"value", L"say \"hi\"", false},
        {L"value", L"line\r\nbreak", false},
        {L"value", L"tab\t", false},
        {L"value", std::wstring(L"nul\0inside", 10), false},
        {L"value", L"c1\u0085", false},
    };
    for (const Case& c : cases) {
        PlaybackParameters parameters;
        EXPECT_EQ(c.accepted ? S_OK : E_INVALIDARG, parameters.Add(c.name, c.value)) << std::string(c.name, c.name + wcslen(c.name));
        EXPECT_EQ(c.accepted ? 1u : 0u, parameters.Items().size());
    }
}

TEST(PlaybackSwitches, OneServerAtMost) {
    PlaybackParameters parameters;
    EXPECT_EQ(S_OK, parameters.Add(L"Server", L"https://a.test"));
    EXPECT_EQ(E_INVALIDARG, parameters.Add(L"server", L"https://b.test"));
    EXPECT_EQ(E_INVALIDARG, parameters.Add(L"SERVER", L"https://b.test"));
    std::wstring server;
    ASSERT_TRUE(parameters.Server(&server));
    EXPECT_TRUE(server == L"https://a.test");
    parameters.Clear();
    EXPECT_FALSE(parameters.Server(&server));
    EXPECT_EQ(S_OK, parameters.Add(L"server", L"https://b.test"));
}

TEST(PlaybackServer, OnlyTheServiceServerOverHttps) {
    const CStringA service = "https://Service.Test:8443/corv";
    struct Case {
        const wchar_t* value;
        bool accepted;
    } cases[] = {
        {L"https://service.test:8443", true},
        {L"https://SERVICE.test:8443/", true},
        {L"https://service.test:8443/other/path?x=1", true},
        {L"service.test:8443", true},  // no scheme: https
        {L"service.test:8443/corv/", true},
        {L"HTTPS://service.test:8443", true},
        {L"http://service.test:8443", false},
        {L"ftp://service.test:8443", false},
        {L"service.test", false},  // https's own port, 443
        {L"https://service.test:443", false},
        {L"https://other.test:8443", false},
        {L"https://service.test.evil:8443", false},
        {L"https://user@service.test:8443", false},
        {L"https://user:pw@service.test:8443", false},
        {L"https://evil.test\\@service.test:8443", false},
        {L"https://service.test:8443\\@evil.test", false},
        {L"https://service.test:8443@evil.test", false},
        {L"https://service.test:8443 x", false},
        {L"https://service.test:8443\u4e00", false},
        {L"", false},
        {L"javascript:alert(1)//service.test:8443", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.accepted, IsServiceServerArgument(c.value, service)) << CStringA(c.value).GetString();
}

}  // namespace
