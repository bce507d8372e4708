// Finding the proxy for a URL: WinHTTP's default configuration and the user's browser settings
// (written here as Windows keeps them), each put back after the test.
#include <windows.h>
#include <winhttp.h>

#include "HttpHelpers.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "HttpTestSupport.h"
#include "StubTest.h"
#include "TestFolder.h"

namespace {

using corvtest::SavedRegistryValue;

const bool g_log = corvtest::LogBesideProgram();

const char* const kConnections = corvtest::kConnectionsKey;
// Flags combined into the browser connection settings each test writes.
const DWORD kDirect = corvtest::kConnectDirect, kProxy = corvtest::kConnectProxy, kScript = corvtest::kConnectScript;

class FindProxy : public corvtest::StubTest {
protected:
    void SetBrowserSettings(DWORD flags, const std::string& proxy, const std::string& bypass,
                            const std::string& script) {
        // Writes the encoded settings as the DefaultConnectionSettings binary value that m_browser
        // saved.
        const std::string blob = corvtest::BrowserConnectionSettings(flags, proxy, bypass, script);
        ASSERT_TRUE(m_browser.Set(REG_BINARY, blob.data(), static_cast<DWORD>(blob.size())));
    }
    void SetWinHttpDefault(const wchar_t* proxy, const wchar_t* bypass) {
        // WINHTTP_PROXY_INFO holds non-const string pointers, hence the casts on the literals.
        WINHTTP_PROXY_INFO info = {WINHTTP_ACCESS_TYPE_NAMED_PROXY, const_cast<wchar_t*>(proxy),
                                   const_cast<wchar_t*>(bypass)};
        ASSERT_TRUE(WinHttpSetDefaultProxyConfiguration(&info)) << GetLastError();
    }
    // Sentinels before each call show which outputs FindURLProxy wrote or cleared; the default
    // URL's host is the one the proxy script tests for.
    HRESULT Find(const char* url = "https://kw.example.com/CVLMWeb") {
        proxy = "before";
        bypass = "before";
        source = -1;
        return FindURLProxy(url, &proxy, &bypass, &source);
    }

    // Both values are saved when the fixture is built and put back after each test, so Remove and
    // Set change them only for one test.
    SavedRegistryValue m_winHttp{HKEY_LOCAL_MACHINE, kConnections, "WinHttpSettings"};
    SavedRegistryValue m_browser{HKEY_CURRENT_USER, kConnections, "DefaultConnectionSettings"};
    CStringA proxy, bypass;
    int source = -1;
};

TEST_F(FindProxy, NothingConfigured) {
    m_winHttp.Remove();
    m_browser.Remove();
    // automatic detection fails here; the default configuration answered "no proxy"
    const HRESULT hr = Find();
    EXPECT_TRUE(FAILED(hr)) << std::hex << hr;
    EXPECT_STREQ(proxy, "");
    EXPECT_STREQ(bypass, "");
    // Even on failure, the source names the WinHTTP default and both strings are cleared.
    EXPECT_EQ(source, URLPROXY_WINHTTP_DEFAULT);
}

TEST_F(FindProxy, WinHttpDefaultConfiguration) {
    m_browser.Remove();
    SetWinHttpDefault(L"127.0.0.1:3128", L"<local>;*.example.org");
    EXPECT_EQ(Find(), S_OK);
    EXPECT_STREQ(proxy, "127.0.0.1:3128");
    EXPECT_STREQ(bypass, "<local>;*.example.org");
    EXPECT_EQ(source, URLPROXY_WINHTTP_DEFAULT);
}

TEST_F(FindProxy, BrowserSpecificProxyComesWithTheDetectionFailure) {
    m_winHttp.Remove();
    SetBrowserSettings(kDirect | kProxy, "127.0.0.1:8888", "<local>", "");
    const HRESULT hr = Find();
    // The browser's fixed proxy is returned, yet the HRESULT still carries the failed automatic
    // detection.
    EXPECT_EQ(hr, HRESULT_FROM_WIN32(ERROR_WINHTTP_AUTODETECTION_FAILED));
    EXPECT_STREQ(proxy, "127.0.0.1:8888");
    EXPECT_STREQ(bypass, "<local>");
    EXPECT_EQ(source, URLPROXY_IE_PROXY);
}

TEST_F(FindProxy, BrowserScriptTogetherWithAProxyGivesNone) {
    m_winHttp.Remove();
    SetBrowserSettings(kDirect | kProxy | kScript, "127.0.0.1:8888", "<local>", stub.HttpUrl() + "/proxy.pac");
    Find();
    EXPECT_STREQ(proxy, "");
    EXPECT_EQ(source, URLPROXY_WINHTTP_DEFAULT);
    // With a script and a proxy both set, no proxy is returned and the script is never fetched.
    EXPECT_EQ(stub.Count("/proxy.pac"), 0);
}

TEST_F(FindProxy, BrowserScript) {
    m_winHttp.Remove();
    ASSERT_TRUE(SetBody("/proxy.pac",
                        "function FindProxyForURL(url, host) {\r\n"
                        "  if (host == \"kw.example.com\") return \"PROXY 127.0.0.1:3129\";\r\n"
                        "  return \"DIRECT\";\r\n"
                        "}\r\n"));
    SetBrowserSettings(kDirect | kScript, "", "", stub.HttpUrl() + "/proxy.pac");
    Find();
    // The script is fetched exactly once and run for the URL's host, giving the PROXY entry's host
    // and port.
    EXPECT_EQ(stub.Count("/proxy.pac"), 1);
    EXPECT_STREQ(proxy, "127.0.0.1:3129");
    EXPECT_EQ(source, URLPROXY_IE_SCRIPT);
}

TEST_F(FindProxy, MissingArguments) {
    CStringA text;
    // The source pointer may be left out; each of the other three pointers gives E_POINTER when
    // null.
    EXPECT_EQ(FindURLProxy(nullptr, &text, &text), E_POINTER);
    EXPECT_EQ(FindURLProxy("https://h/", nullptr, &text), E_POINTER);
    EXPECT_EQ(FindURLProxy("https://h/", &text, nullptr), E_POINTER);
}

}  // namespace
