// Server URLs from a base URL, a path, a port and a query.
#include "ClientConfig.h"
#include "HttpHelpers.h"

#include <gtest/gtest.h>

#include "TestFolder.h"

namespace {

const bool g_log = corvtest::LogBesideProgram();

// Port 0 keeps the base's own port, or none; a non-zero port replaces it, so 8080 becomes 9090. A
// scheme's default port is dropped, as 443 with https shows. Any failure leaves url empty in place
// of "left over".
TEST(GenerateURL, Table) {
    struct Case {
        int scheme;
        const char* path;
        const char* base;
        int port;
        const char* extra;
        HRESULT hr;
        const char* url;
    } cases[] = {
        // a bare host takes the requested scheme
        {URLSCHEME_HTTPS, "CVLMWeb/KWServerInfo.aspx", "kw.example.com", 0, "?query=serverversion", S_OK,
         "https://kw.example.com/CVLMWeb/KWServerInfo.aspx?query=serverversion"},
        {URLSCHEME_HTTP, "CVLM/CVLMLogin.aspx", "kw.example.com", 5050, nullptr, S_OK,
         "http://kw.example.com:5050/CVLM/CVLMLogin.aspx"},
        {URLSCHEME_DEFAULT, nullptr, "kw.example.com", 0, nullptr, S_OK, "http://kw.example.com"},
        // a base URL keeps its own scheme and port; its path, query and user are dropped
        {URLSCHEME_HTTP, "CVLMWeb/Login.aspx", "https://kw.example.com", 0, nullptr, S_OK,
         "https://kw.example.com/CVLMWeb/Login.aspx"},
        {URLSCHEME_HTTP, "/Corvanelink/Client/", "https://user:pw@svc.example.com:8443/old/path?x=1", 0, nullptr,
         S_OK, "https://svc.example.com:8443/Corvanelink/Client/"},
        {URLSCHEME_HTTPS, "a", "http://svc.example.com:8080", 9090, "?b=2", S_OK, "http://svc.example.com:9090/a?b=2"},
        {URLSCHEME_HTTPS, "a", "https://svc.example.com:443", 0, nullptr, S_OK, "https://svc.example.com/a"},
        // other schemes
        {URLSCHEME_HTTP, "a", "ftp://files.example.com", 0, nullptr, E_FAIL, ""},
        {URLSCHEME_HTTP, "a", "gopher2://files.example.com/x", 0, nullptr, E_FAIL, ""},
        {URLSCHEME_HTTP, "a", "kw.example.com:5050", 0, nullptr, E_FAIL, ""},  // read as the scheme "kw.example.com"
        {1, "a", "kw.example.com", 0, nullptr, E_INVALIDARG, ""},
        {2, "a", "kw.example.com", 0, nullptr, E_INVALIDARG, ""},
        {5, "a", "kw.example.com", 0, nullptr, E_INVALIDARG, ""},
        {URLSCHEME_HTTP, "a", "", 0, nullptr, E_INVALIDARG, ""},
    };
    for (const Case& c : cases) {
        CStringA url = "left over";
        // Streaming base and scheme names the failing row in the message.
        EXPECT_EQ(GenerateURL(&url, c.scheme, c.path, c.base, c.port, c.extra), c.hr) << c.base << " " << c.scheme;
        EXPECT_STREQ(url, c.url) << c.base << " " << c.scheme;
    }
}

TEST(GenerateURL, NullArgumentsAndTooLong) {
    CStringA url = "left over";
    // A null base or a null output gives E_POINTER.
    EXPECT_EQ(GenerateURL(&url, URLSCHEME_HTTP, "a", nullptr, 0, nullptr), E_POINTER);
    EXPECT_EQ(GenerateURL(nullptr, URLSCHEME_HTTP, "a", "h.example", 0, nullptr), E_POINTER);

    // The result holds at most 2,084 characters.
    const std::string path(2060, 'p');
    EXPECT_EQ(GenerateURL(&url, URLSCHEME_HTTP, path.c_str(), "h.example", 0, nullptr), S_OK);
    EXPECT_EQ(url.GetLength(), 7 + 9 + 1 + 2060);
    const std::string longer(2100, 'p');
    // 2100 path characters make 2117, over 2,084, so the call fails with ERROR_INSUFFICIENT_BUFFER
    // and empties url.
    EXPECT_EQ(GenerateURL(&url, URLSCHEME_HTTP, longer.c_str(), "h.example", 0, nullptr),
              HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_STREQ(url, "");
}

TEST(UrlWithoutQuery, CutsAtTheQueryOrFragment) {
    // The cut is at the first '?' or '#'; a URL with neither comes back whole, and a leading '?'
    // or a null input gives "".
    EXPECT_STREQ(UrlWithoutQuery("https://h/CVLMLogin.aspx?username=u&pwd=secret"), "https://h/CVLMLogin.aspx");
    EXPECT_STREQ(UrlWithoutQuery("https://h/a?b?c"), "https://h/a");
    EXPECT_STREQ(UrlWithoutQuery("https://h/a"), "https://h/a");
    EXPECT_STREQ(UrlWithoutQuery("?x"), "");
    EXPECT_STREQ(UrlWithoutQuery("https://h/page#KEY=CVL_123"), "https://h/page");
    EXPECT_STREQ(UrlWithoutQuery(nullptr), "");
}

}  // namespace
