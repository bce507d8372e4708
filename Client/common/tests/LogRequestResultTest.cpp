// The result lines of requests, and URLs in the log without their query.
#include "HttpHelpers.h"

#include <gtest/gtest.h>

#include <string>

#include "HttpTestSupport.h"
#include "RegistrySandbox.h"
#include "ServiceStubClient.h"
#include "TestFolder.h"

namespace {

using corvtest::ScratchFolder;

// Calls LogBesideProgram during static initialization, before any test runs.
const bool g_log = corvtest::LogBesideProgram();

// The log of this process goes to a scratch file with every line let through.
class RequestLog : public corvtest::ConfigTest {
protected:
    void SetUp() override {
        // LogLevel is written before logging starts, so RzUtilsStartLogging starts out with this
        // level.
        user.SetDWORD("LogLevel", 0x30000FFF);
        RzUtilsStartLogging(m_path.c_str());
    }
    // After the test, LogBesideProgram is called again, the same call that runs at static
    // initialization.
    ~RequestLog() override { corvtest::LogBesideProgram(); }

    // The file is read again on every call, so it always shows what has been written so far.
    std::string Log() const { return corvtest::ReadWholeFile(m_path); }
    // The two spaces in front and the CR LF after it mean the text must be the whole end of a
    // line, whatever prefix the log puts before it.
    bool HasLine(const std::string& text) const { return Log().find("  " + text + "\r\n") != std::string::npos; }

    ScratchFolder m_scratch{"request-log"};
    std::string m_path = m_scratch / "client.log";
};

TEST_F(RequestLog, ResultLines) {
    // A 2xx status with a success HRESULT returns true and logs only the word "succeeded".
    EXPECT_TRUE(LogRequestResult(S_OK, "Caller", "download of https://h/x", 200, "OK"));
    EXPECT_TRUE(HasLine("Caller download of https://h/x succeeded"));

    EXPECT_FALSE(LogRequestResult(S_OK, "Caller", "login", 404, "Not Found"));
    // A failure shows the status code with its reason in parentheses and returns false.
    EXPECT_TRUE(HasLine("Caller login failed; status = 404(Not Found)"));

    EXPECT_TRUE(LogRequestResult(S_FALSE, "Caller", "odd", 200, "OK"));  // S_FALSE is no failure
    EXPECT_TRUE(HasLine("Caller odd succeeded"));

    // no status: the HRESULT, with the system's text for a Win32 error
    EXPECT_FALSE(LogRequestResult(S_OK, "Caller", "never sent", -1, ""));
    EXPECT_TRUE(HasLine("Caller never sent failed; hr = 0x00000000"));
    EXPECT_FALSE(LogRequestResult(E_FAIL, "Caller", "broken", -1, ""));
    EXPECT_TRUE(HasLine("Caller broken failed; hr = 0x80004005"));
    CStringA message;
    // The expected text comes from the same formatter, minus its trailing line break, because the
    // log line puts it inside parentheses.
    RzUtilsFormatErrorMsg(5, &message);
    message.TrimRight("\r\n");
    EXPECT_FALSE(LogRequestResult(HRESULT_FROM_WIN32(5), "Caller", "denied", -1, ""));
    EXPECT_TRUE(HasLine(std::string("Caller denied failed; hr = 0x80070005 (") + message.GetString() + ")")) << Log();
}

TEST_F(RequestLog, SuccessLinesFollowTheLevelFailuresAlwaysShow) {
    // Logging is started again after the new LogLevel is written, so the new level takes effect
    // for this test.
    user.SetDWORD("LogLevel", 0x10000001);
    RzUtilsStartLogging(m_path.c_str());
    EXPECT_TRUE(LogRequestResult(S_OK, "Quiet", "page", 200, "OK"));
    EXPECT_FALSE(LogRequestResult(S_OK, "Quiet", "page", 500, "Internal Server Error"));
    // At this level the success line is missing, while the failure line below is still written.
    EXPECT_EQ(Log().find("Quiet page succeeded"), std::string::npos);
    EXPECT_TRUE(HasLine("Quiet page failed; status = 500(Internal Server Error)"));
}

TEST_F(RequestLog, UrlsAreLoggedWithoutTheirQuery) {
    corvtest::ServiceStubClient stub;
    ASSERT_TRUE(stub.IsAvailable()) << stub.WhyNot();
    ASSERT_TRUE(stub.Reset());
    // The apartment is needed because HTTPGetText can fall back to IXMLHTTPRequest, which the log
    // checks below expect.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // The query carries a user name and a password, which must not show up anywhere in the log.
    const std::string query = "?username=agent&pwd=s3cr3t-pw";
    CStringA text;
    // WinHTTP succeeds; then a dead proxy makes it fail and fall back; then a download fails.
    EXPECT_EQ(HTTPGetText((stub.HttpUrl() + "/CVLMWeb/CVLMLogin.aspx" + query).c_str(), "", "", &text), S_OK);
    const std::string deadProxy = "127.0.0.1:" + std::to_string(corvtest::DeadLoopbackPort());
    // WinHTTP fails on the dead proxy, yet the call still returns S_OK through the fallback.
    EXPECT_EQ(HTTPGetText((stub.HttpsUrl() + "/CVLMWeb/CVLMLogin.aspx" + query).c_str(), deadProxy.c_str(), "",
                          &text),
              S_OK);
    int length = 0;
    EXPECT_FALSE(InternetDownloadToBuffer(&length, (stub.HttpUrl() + "/missing.xml" + query).c_str()));
    CStringA proxy, bypass;
    // The proxy lookup is done only so that its failure line is written to the log.
    FindURLProxy(("https://localhost/x" + query).c_str(), &proxy, &bypass);
    CoUninitialize();

    const std::string log = Log();
    // Each entry shows the scheme, host and path, and ends where the query would begin.
    EXPECT_NE(log.find("HTTPGetText WinHttpSendRequest(" + stub.HttpUrl() + "/CVLMWeb/CVLMLogin.aspx) succeeded"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("HTTPGetText WinHttpSendRequest(" + stub.HttpsUrl() + "/CVLMWeb/CVLMLogin.aspx) failed;"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("HTTPGetText falling back to IXMLHTTPRequest"), std::string::npos);
    EXPECT_NE(log.find("InternetDownloadToBuffer downloading '" + stub.HttpUrl() + "/missing.xml'"), std::string::npos);
    EXPECT_NE(log.find("FindURLProxy Auto-Proxy WinHttpGetProxyForUrl(https://localhost/x) failed;"),
              std::string::npos);
    // Neither the password nor the query's first key appears anywhere in the whole file.
    EXPECT_EQ(log.find("s3cr3t"), std::string::npos) << log;
    EXPECT_EQ(log.find("username="), std::string::npos) << log;
}

}  // namespace
