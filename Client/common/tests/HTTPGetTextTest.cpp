// GET as text against the service stand-in, over HTTP and HTTPS, directly, through a loopback
// proxy, and falling back to MSXML's request object when WinHTTP cannot connect.
#include <windows.h>
#include <winhttp.h>

#include "HttpHelpers.h"

#include <gtest/gtest.h>

#include <string>

#include "HttpTestSupport.h"
#include "StubTest.h"
#include "TestFolder.h"

namespace {

using corvtest::StubAnswer;

const bool g_log = corvtest::LogBesideProgram();

class HttpGetText : public corvtest::StubSchemeTest {
protected:
    HRESULT Get(const std::string& url, const std::string& proxy = std::string()) {
        text = "before";
        status = -1;
        statusText = "before";
        return HTTPGetText(url.c_str(), proxy.c_str(), "", &text, &status, &statusText);
    }
    // The stand-in's HTTP port named so that Wine's WinHTTP really uses it as a proxy.
    std::string LoopbackProxy() const { return "127.0.0.1:" + std::to_string(stub.HttpPort()); }

    CStringA text, statusText;
    int status = -1;
};

TEST_P(HttpGetText, AnswerOf200) {
    ASSERT_TRUE(SetBody("/text", "version\r\n4.0.2.0 \xe9"));
    EXPECT_EQ(Get(Url("/text?query=serverversion")), S_OK);
    EXPECT_STREQ(text, "version\r\n4.0.2.0 \xe9");
    EXPECT_EQ(status, 200);
    EXPECT_STREQ(statusText, "OK");
    EXPECT_EQ(Last("/text", "method"), "GET");
    EXPECT_EQ(Last("/text", "query"), "query=serverversion");
    EXPECT_EQ(Last("/text", "header:User-Agent"), "Corvanelink Client/6.0");
    EXPECT_EQ(Last("/text", "scheme"), Https() ? "https" : "http");
    EXPECT_EQ(Last("/text", "proxied"), "0");
}

TEST_P(HttpGetText, AQueryWithoutPathGoesToTheRoot) {
    EXPECT_EQ(Get(Url("") + "?KEY=CVL_1"), S_OK);
    EXPECT_EQ(Last("/", "query"), "KEY=CVL_1");
}

TEST_P(HttpGetText, AnswerOf404WithBody) {
    ASSERT_TRUE(SetBody("/gone", "no such page", 404));
    EXPECT_EQ(Get(Url("/gone")), S_OK);
    EXPECT_STREQ(text, "no such page");
    EXPECT_EQ(status, 404);
    EXPECT_STREQ(statusText, "Not Found");
}

TEST_P(HttpGetText, EmptyBody) {
    ASSERT_TRUE(SetBody("/empty", ""));
    EXPECT_EQ(Get(Url("/empty")), S_OK);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(status, 200);
}

TEST_P(HttpGetText, LargeBodyInManyChunks) {
    StubAnswer answer;
    answer.body = std::string(200000, 'a') + "end";
    answer.chunked = true;
    answer.chunkSize = 7000;
    ASSERT_TRUE(stub.SetAnswer("/large", answer));
    EXPECT_EQ(Get(Url("/large")), S_OK);
    EXPECT_EQ(text.GetLength(), 200003);
    EXPECT_EQ(text.Right(3), "end");
}

TEST_P(HttpGetText, ThroughALoopbackProxy) {
    ASSERT_TRUE(SetBody("/via", "proxied answer"));
    EXPECT_EQ(Get(Url("/via"), LoopbackProxy()), S_OK);
    EXPECT_STREQ(text, "proxied answer");
    EXPECT_EQ(status, 200);
    // Through a proxy WinHTTP names the whole URL, also inside the TLS tunnel of https (whose
    // CONNECT may have been made by an earlier test: WinHTTP keeps tunnels open for reuse).
    EXPECT_EQ(Last("/via", "target"), Url("/via"));
    EXPECT_EQ(Last("/via", "scheme"), Https() ? "https" : "http");
    if (!Https()) {
        EXPECT_EQ(Last("/via", "proxied"), "1");
    }
}

TEST_P(HttpGetText, DeadProxyFallsBackToTheRequestObject) {
    ASSERT_TRUE(SetBody("/fallback", "from MSXML", 404));
    const std::string deadProxy = "127.0.0.1:" + std::to_string(corvtest::DeadLoopbackPort());
    EXPECT_EQ(Get(Url("/fallback?a=1"), deadProxy), S_OK);
    EXPECT_STREQ(text, "from MSXML");
    EXPECT_EQ(status, 404);
    EXPECT_STREQ(statusText, "Not Found");
    // MSXML's request object went straight to the server, without the proxy
    EXPECT_EQ(stub.Count("/fallback"), 1);
    EXPECT_EQ(Last("/fallback", "proxied"), "0");
    EXPECT_EQ(Last("/fallback", "query"), "a=1");
    EXPECT_NE(Last("/fallback", "header:User-Agent").find("Mozilla/4.0"), std::string::npos);
}

TEST_P(HttpGetText, AnAnswerCutShortFailsAndNeedsNoFallback) {
    StubAnswer answer;
    answer.body = "ZEPLOGINSUCCEEDED";
    answer.contentLength = 400;
    ASSERT_TRUE(stub.SetAnswer("/cut", answer));
    const HRESULT hr = Get(Url("/cut"));
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_WINHTTP_INVALID_SERVER_RESPONSE), hr) << std::hex << hr;
    EXPECT_STREQ(text, "before");
    EXPECT_EQ(stub.Count("/cut"), 1);

    // Without the fallback, a server that does not answer is the WinHTTP failure.
    ASSERT_TRUE(SetBody("/nofallback", "from MSXML"));
    const std::string deadProxy = "127.0.0.1:" + std::to_string(corvtest::DeadLoopbackPort());
    text = "before";
    EXPECT_TRUE(FAILED(HTTPGetText(Url("/nofallback").c_str(), deadProxy.c_str(), "", &text, nullptr, nullptr,
                                   HTTPGET_WINHTTP_ONLY)));
    EXPECT_STREQ(text, "before");
    EXPECT_EQ(stub.Count("/nofallback"), 0);
}

TEST_P(HttpGetText, NoOneAnswers) {
    const std::string url = (Https() ? "https://localhost:" : "http://localhost:") +
                            std::to_string(corvtest::DeadLoopbackPort()) + "/x";
    const HRESULT hr = Get(url);
    EXPECT_TRUE(FAILED(hr)) << std::hex << hr;
    EXPECT_STREQ(text, "before");
    EXPECT_EQ(status, -1);
}

CORV_INSTANTIATE_SCHEMES(HttpGetText);

TEST(HttpGetTextArguments, Missing) {
    CStringA text = "before";
    EXPECT_EQ(HTTPGetText(nullptr, "", "", &text), E_POINTER);
    EXPECT_EQ(HTTPGetText("http://localhost/", "", "", nullptr), E_POINTER);
    EXPECT_STREQ(text, "before");
}

}  // namespace
