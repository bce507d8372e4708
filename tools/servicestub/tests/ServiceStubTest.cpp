// The service stand-in seen from a Windows program: WinHTTP reaches it over HTTP and over HTTPS
// (so the test CA is trusted in the prefix), it answers what the test set, and it records what
// it received.
#include "ServiceStubClient.h"

#include <winhttp.h>

#include <gtest/gtest.h>

#include <string>

using corvtest::HttpOptions;
using corvtest::HttpResponse;
using corvtest::ServiceStubClient;
using corvtest::StubAnswer;

namespace {

// SetUp stops the test when the stub's URLs are missing. It then resets the stub with defaults, so
// each test starts without recorded requests, uploads or earlier answers.
class ServiceStubTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(stub_.IsAvailable()) << stub_.WhyNot();
        ASSERT_TRUE(stub_.Reset());
    }

    // A failed read is recorded as a test failure but still returns the (empty) value, so the
    // remaining checks run.
    std::string Last(const std::string& path, const std::string& part) {
        std::string value;
        EXPECT_TRUE(stub_.LastRequest(path, part, &value)) << path << " " << part;
        return value;
    }

    ServiceStubClient stub_;
};

TEST_F(ServiceStubTest, HttpsAnswerIsTrustedAndTheRequestIsRecorded) {
    const std::string path = "/Corvanelink/Client/ClientConfig.xml";
    StubAnswer answer;
    answer.headers = {"Content-Type: text/xml", "X-Stub: yes"};
    answer.body = "<ClientConfig><MinimumVersion>2.1</MinimumVersion></ClientConfig>";
    ASSERT_TRUE(stub_.SetAnswer(path, answer));

    HttpOptions options;
    options.headers = {"X-Corv-Test: 42"};
    // The literal "%41" in the query is later expected back verbatim, not decoded.
    const HttpResponse r = ServiceStubClient::Send("GET", stub_.HttpsUrl() + path + "?v=1&w=%41",
                                                   std::string(), options);
    // No certificate flags are relaxed: 12175/12045 here means the test CA is not trusted.
    ASSERT_EQ(0u, r.error);
    EXPECT_EQ(200u, r.status);
    EXPECT_EQ(answer.body, r.body);
    EXPECT_NE(std::string::npos, r.headers.find("X-Stub: yes"));

    EXPECT_EQ(1, stub_.Count(path));
    EXPECT_EQ("https", Last(path, "scheme"));
    EXPECT_EQ("GET", Last(path, "method"));
    EXPECT_EQ("v=1&w=%41", Last(path, "query"));
    EXPECT_EQ("42", Last(path, "header:X-Corv-Test"));
    EXPECT_EQ("1", Last(path, "completed"));
}

TEST_F(ServiceStubTest, HttpServesAScriptedSequenceOfStatusCodes) {
    const std::string path = "/CVLMWeb/KWServerInfo.aspx";
    StubAnswer busy;
    busy.status = 503;
    busy.reason = "Try Later";
    busy.body = "busy";
    StubAnswer version;
    version.body = "4.0.1.0";
    version.query = "query=serverversion";
    // The path alone answers 503. The exact query "query=serverversion" gets a list of 503 then
    // 200, whose last entry repeats.
    ASSERT_TRUE(stub_.SetAnswer(path, busy));
    // With busy.query set, the second call sets the answer for that exact query, and the third
    // call extends it with append.
    busy.query = version.query;
    ASSERT_TRUE(stub_.SetAnswer(path, busy));
    ASSERT_TRUE(stub_.SetAnswer(path, version, /*append=*/true));

    const std::string url = stub_.HttpUrl() + path + "?query=serverversion";
    const struct {
        DWORD status;
        const char* statusText;
        const char* body;
    } expected[] = {{503, "Try Later", "busy"}, {200, "OK", "4.0.1.0"}, {200, "OK", "4.0.1.0"}};
    for (const auto& e : expected) {
        const HttpResponse r = ServiceStubClient::Send("GET", url);
        ASSERT_EQ(0u, r.error);
        EXPECT_EQ(e.status, r.status);
        EXPECT_EQ(e.statusText, r.statusText);
        EXPECT_EQ(e.body, r.body);
    }
    // Another query falls back to the answer set for the path alone.
    EXPECT_EQ(503u, ServiceStubClient::Send("GET", stub_.HttpUrl() + path + "?query=x").status);
    // Three scripted requests plus the fallback one make 4, counted per path whatever the query.
    EXPECT_EQ(4, stub_.Count(path));
    EXPECT_EQ("http", Last(path, "scheme"));
}

TEST_F(ServiceStubTest, PutBodyArrivesWholeOverBothSchemes) {
    // Bytes i*7+3 wrap modulo 256 (i=36 gives 255, i=37 gives 6), so the body holds a wide spread
    // of byte values, zeros included.
    std::string data(2048, '\0');
    for (size_t i = 0; i < data.size(); ++i) {
        data[i] = static_cast<char>(i * 7 + 3);
    }
    for (const std::string& base : {stub_.HttpUrl(), stub_.HttpsUrl()}) {
        // Clearing before each scheme makes Upload return only this scheme's PUT body.
        ASSERT_TRUE(stub_.Clear());
        const HttpResponse r = ServiceStubClient::Send("PUT", base + "/upload/file.bin", data);
        ASSERT_EQ(0u, r.error) << base;
        EXPECT_EQ(201u, r.status) << base;
        std::string stored;
        ASSERT_TRUE(stub_.Upload("/upload/file.bin", &stored)) << base;
        EXPECT_EQ(data, stored) << base;
        EXPECT_EQ("2048", Last("/upload/file.bin", "header:Content-Length"));
    }
}

TEST_F(ServiceStubTest, SlowAnswerRunsIntoTheClientsTimeout) {
    StubAnswer slow;
    // The 4000 ms delay before the status line is far past the client's 500 ms timeout, so Send
    // ends with an error.
    slow.delayMs = 4000;
    slow.body = "late";
    ASSERT_TRUE(stub_.SetAnswer("/slow", slow));
    HttpOptions options;
    options.timeoutMs = 500;
    const HttpResponse r = ServiceStubClient::Send("GET", stub_.HttpsUrl() + "/slow",
                                                   std::string(), options);
    // Windows reports ERROR_WINHTTP_TIMEOUT; Wine passes the socket's WSAETIMEDOUT through.
    EXPECT_TRUE(r.error == static_cast<DWORD>(ERROR_WINHTTP_TIMEOUT) ||
                r.error == static_cast<DWORD>(WSAETIMEDOUT))
        << r.error;
    // The request is still counted: it reached the stub even though its answer never reached the
    // client.
    EXPECT_EQ(1, stub_.Count("/slow"));
}

TEST_F(ServiceStubTest, WorksAsAProxyForBothSchemes) {
    HttpOptions options;
    options.proxy = "127.0.0.1:" + std::to_string(stub_.HttpPort());

    // Through the proxy, the HTTPS request becomes a CONNECT tunnel, counted under the target
    // "localhost:PORT". The tunnelled GET is recorded with scheme https.
    HttpResponse r = ServiceStubClient::Send("GET", stub_.HttpsUrl() + "/cpscript.asp?carrier=A",
                                             std::string(), options);
    ASSERT_EQ(0u, r.error);
    EXPECT_EQ(200u, r.status);
    const std::string tunnel = "localhost:" + std::to_string(stub_.HttpsPort());
    EXPECT_EQ(1, stub_.Count(tunnel, "CONNECT"));
    EXPECT_EQ("https", Last("/cpscript.asp", "scheme"));
    EXPECT_EQ("carrier=A", Last("/cpscript.asp", "query"));

    // The plain HTTP request reaches the proxy as a whole request, recorded with proxied "1".
    r = ServiceStubClient::Send("GET", stub_.HttpUrl() + "/cpscript.asp?carrier=B", std::string(),
                                options);
    ASSERT_EQ(0u, r.error);
    EXPECT_EQ(200u, r.status);
    EXPECT_EQ("http", Last("/cpscript.asp", "scheme"));
    EXPECT_EQ("1", Last("/cpscript.asp", "proxied"));
    EXPECT_EQ("carrier=B", Last("/cpscript.asp", "query"));
}

}  // namespace
