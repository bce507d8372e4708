// The client configuration file and the login server's version, fetched from the service
// stand-in with the server settings pointing at it.
#include "ClientConfig.h"

#include <gtest/gtest.h>

#include <string>

#include "HttpHelpers.h"
#include "HttpTestSupport.h"
#include "RegistrySandbox.h"
#include "ServiceStubClient.h"
#include "TestFolder.h"
#include "XmlHelpers.h"

namespace {

using corvtest::StubAnswer;

// Initialised before any test runs, so logging goes beside the test program from the start.
const bool g_log = corvtest::LogBesideProgram();

// Paths the stub service answers on; the client joins them to the configured server URL.
const char kConfigPath[] = "/Corvanelink/Client/ClientConfig.xml";
const char kVersionPath[] = "/CVLMWeb/KWServerInfo.aspx";

// The configuration file the stub serves; the versions and attributes the tests assert come from
// it.
const char kConfig[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
    "<ClientConfig>\r\n"
    "  <MinimumVersion>3.2.0.0</MinimumVersion>\r\n"
    "  <AutoUpdate>\r\n"
    "    <Version>4.0.1.5</Version>\r\n"
    "    <Enable DOVLumen=\"1\" Standard=\"0\" Network=\"1\">1</Enable>\r\n"
    "    <UpdateProgram ServerName=\"CorvSetup_4015.exe\" LocalName=\"CorvSetup.exe\"/>\r\n"
    "  </AutoUpdate>\r\n"
    "  <BookRoll><ServerName>books.example.com</ServerName></BookRoll>\r\n"
    "</ClientConfig>\r\n";

// Uses the user and machine registry sandboxes of corvtest::ConfigTest to point the client's
// server settings at the stub service.
class ClientConfigTest : public corvtest::ConfigTest {
protected:
    // COM is started on the test thread because the MSXML documents are COM objects.
    void SetUp() override {
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        ASSERT_TRUE(stub.IsAvailable()) << stub.WhyNot();
        // Reset clears the answers and request records of earlier tests, so counts start at zero.
        ASSERT_TRUE(stub.Reset());
        user.SetString("Server", stub.HttpsUrl());
    }
    void TearDown() override {
        // The document is released before CoUninitialize, while COM is still running.
        doc.Release();
        CoUninitialize();
    }
    // Registers the reply for one path; the status defaults to 200.
    bool Answer(const std::string& path, const std::string& body, int status = 200) const {
        StubAnswer answer;
        answer.status = status;
        answer.body = body;
        return stub.SetAnswer(path, answer);
    }
    // One part of the last request recorded for the path, such as "scheme", "method", "query",
    // "target" or a "header:" name; empty when nothing was recorded.
    std::string Last(const std::string& path, const std::string& part) const {
        std::string value;
        stub.LastRequest(path, part, &value);
        return value;
    }
    // A loopback port with nothing listening, so every connection to it fails.
    std::string DeadHttpsServer() const {
        return "https://localhost:" + std::to_string(corvtest::DeadLoopbackPort());
    }

    corvtest::ServiceStubClient stub;
    CComPtr<IXMLDOMDocument> doc;
};

TEST_F(ClientConfigTest, VersionsAndAttributesAreRead) {
    ASSERT_TRUE(Answer(kConfigPath, kConfig));
    ASSERT_EQ(DownloadClientConfig(&doc, false), S_OK);
    ASSERT_TRUE(doc);
    CStringA text;
    EXPECT_EQ(GetXmlNodeText("//AutoUpdate/Version", doc, &text), S_OK);
    EXPECT_STREQ(text, "4.0.1.5");
    EXPECT_EQ(GetXmlNodeText("//BookRoll/ServerName", doc, &text), S_OK);
    EXPECT_STREQ(text, "books.example.com");
    EXPECT_EQ(GetUpdateProgramAttribute(doc, "ServerName", &text), S_OK);
    EXPECT_STREQ(text, "CorvSetup_4015.exe");
    EXPECT_EQ(GetUpdateProgramAttribute(doc, "LocalName", &text), S_OK);
    EXPECT_STREQ(text, "CorvSetup.exe");
    // The request was sent over https with GET.
    EXPECT_EQ(Last(kConfigPath, "scheme"), "https");
    EXPECT_EQ(Last(kConfigPath, "method"), "GET");

    CStringA latest, minimum;
    EXPECT_EQ(GetClientConfigVersion(CLIENTCONFIG_LATEST, &latest), S_OK);
    EXPECT_EQ(GetClientConfigVersion(CLIENTCONFIG_MINIMUM, &minimum), S_OK);
    EXPECT_STREQ(latest, "4.0.1.5");
    EXPECT_STREQ(minimum, "3.2.0.0");
    // DownloadClientConfig and each GetClientConfigVersion call make their own request, giving 3.
    EXPECT_EQ(stub.Count(kConfigPath), 3) << "every call fetches the file again";
}

// An http "Server" value still produces an https request; CLIENTCONFIG_UPDATE falls back to
// "Server" while no "UpdateServer" is set.
TEST_F(ClientConfigTest, ServerSettingsChooseTheServer) {
    ASSERT_TRUE(Answer(kConfigPath, kConfig));
    // "Server" is forced to https; the update server is its own setting, else the server
    user.SetString("Server", "http://" + stub.HttpsUrl().substr(8));
    CStringA version = "untouched";
    EXPECT_EQ(GetClientConfigVersion(CLIENTCONFIG_UPDATE, &version), S_OK);
    EXPECT_STREQ(version, "4.0.1.5");
    EXPECT_EQ(Last(kConfigPath, "scheme"), "https");

    user.SetString("Server", DeadHttpsServer());
    // With the update flag the download uses the machine "UpdateServer" instead of the dead
    // "Server"; the request still arrives on kConfigPath, so the path given in the setting is not
    // used.
    machine.SetString("UpdateServer", stub.HttpsUrl() + "/updates/are/here");
    EXPECT_EQ(DownloadClientConfig(&doc, true), S_OK);
    doc.Release();
    // Without the flag the dead "Server" is used: E_FAIL and no document.
    EXPECT_EQ(DownloadClientConfig(&doc, false), E_FAIL);
    EXPECT_FALSE(doc);
    // One request from the CLIENTCONFIG_UPDATE call and one from the successful update download;
    // the dead server never reaches the stub.
    EXPECT_EQ(stub.Count(kConfigPath), 2);
}

// A missing node gives S_FALSE and leaves the result as it was.
TEST_F(ClientConfigTest, AMissingNodeLeavesTheResultUntouched) {
    ASSERT_TRUE(Answer(kConfigPath, "<ClientConfig><AutoUpdate><Version>5.0</Version></AutoUpdate></ClientConfig>"));
    CStringA minimum = "untouched", latest = "untouched";
    EXPECT_EQ(GetClientConfigVersion(CLIENTCONFIG_MINIMUM, &minimum), S_FALSE);
    EXPECT_STREQ(minimum, "untouched");
    // An empty node gives S_OK but still leaves the result untouched, as GetXmlNodeText keeps its
    // output on empty text.
    ASSERT_TRUE(Answer(kConfigPath, "<ClientConfig><MinimumVersion></MinimumVersion></ClientConfig>"));
    EXPECT_EQ(GetClientConfigVersion(CLIENTCONFIG_MINIMUM, &minimum), S_OK);
    EXPECT_STREQ(minimum, "untouched");
    EXPECT_EQ(GetClientConfigVersion(CLIENTCONFIG_LATEST, &latest), S_FALSE);
    EXPECT_STREQ(latest, "untouched");
}

// HTTP 500 and 404 answers fail like an unreachable server: E_FAIL, no document, and the version
// result untouched.
TEST_F(ClientConfigTest, ServerErrorOrNoServerGivesEFail) {
    ASSERT_TRUE(Answer(kConfigPath, kConfig, 500));
    EXPECT_EQ(DownloadClientConfig(&doc, false), E_FAIL);
    EXPECT_FALSE(doc);
    ASSERT_TRUE(Answer(kConfigPath, kConfig, 404));
    EXPECT_EQ(DownloadClientConfig(&doc, false), E_FAIL);
    user.SetString("Server", DeadHttpsServer());
    EXPECT_EQ(DownloadClientConfig(&doc, false), E_FAIL);
    EXPECT_FALSE(doc);
    CStringA version = "untouched";
    EXPECT_EQ(GetClientConfigVersion(CLIENTCONFIG_LATEST, &version), E_FAIL);
    EXPECT_STREQ(version, "untouched");
}

// An unclosed element, an empty body and a document type declaration each give S_FALSE with a
// document that exists but is empty, so the entity is never expanded into a version.
TEST_F(ClientConfigTest, UnparsableFileGivesSFalseAndAnEmptyDocument) {
    for (const char* body : {"<ClientConfig><MinimumVersion>1.0</ClientConfig>", "",
                             "<!DOCTYPE c [<!ENTITY v \"9.9\">]><ClientConfig><MinimumVersion>&v;</MinimumVersion>"
                             "</ClientConfig>"}) {
        ASSERT_TRUE(Answer(kConfigPath, body));
        doc.Release();
        EXPECT_EQ(DownloadClientConfig(&doc, false), S_FALSE) << body;
        ASSERT_TRUE(doc);
        CStringA version = "untouched";
        EXPECT_EQ(GetXmlNodeText("//MinimumVersion", doc, &version), S_FALSE);
        EXPECT_EQ(GetClientConfigVersion(CLIENTCONFIG_MINIMUM, &version), S_FALSE);
        EXPECT_STREQ(version, "untouched");
    }
}

// Selectors 0 and 4 lie outside the accepted range; every argument check happens before a request
// is made, as the count of 0 shows.
TEST_F(ClientConfigTest, BadArguments) {
    CStringA version = "untouched";
    EXPECT_EQ(GetClientConfigVersion(0, &version), E_INVALIDARG);
    EXPECT_EQ(GetClientConfigVersion(4, &version), E_INVALIDARG);
    EXPECT_EQ(GetClientConfigVersion(CLIENTCONFIG_LATEST, nullptr), E_POINTER);
    EXPECT_EQ(DownloadClientConfig(nullptr, false), E_POINTER);
    EXPECT_STREQ(version, "untouched");
    EXPECT_EQ(stub.Count(kConfigPath), 0);
}

TEST_F(ClientConfigTest, ServerVersionQuery) {
    user.SetString("CVLMServer", stub.HttpsUrl());
    CStringA version = "untouched";
    RzUtilsGetKWServerVersion(&version, "", "");
    EXPECT_STREQ(version, "4.0.2.0");
    EXPECT_EQ(stub.Count(kVersionPath), 1);
    EXPECT_EQ(Last(kVersionPath, "scheme"), "https");
    EXPECT_EQ(Last(kVersionPath, "method"), "GET");
    EXPECT_EQ(Last(kVersionPath, "query"), "query=serverversion");
    EXPECT_EQ(Last(kVersionPath, "header:User-Agent"), "Corvanelink Client/6.0");

    // through the proxy the caller names
    ASSERT_TRUE(Answer(kVersionPath, "4.1.0.0"));
    RzUtilsGetKWServerVersion(&version, ("127.0.0.1:" + std::to_string(stub.HttpPort())).c_str(), "");
    EXPECT_STREQ(version, "4.1.0.0");
    EXPECT_EQ(Last(kVersionPath, "target"), stub.HttpsUrl() + kVersionPath + "?query=serverversion");
}

// Without a "CVLMServer" setting in either key no request is made and the version keeps its value.
TEST_F(ClientConfigTest, ServerVersionUntouchedWithoutAnAnswer) {
    CStringA version = "untouched";
    RzUtilsGetKWServerVersion(&version, "", "");  // no "CVLMServer": no request
    EXPECT_STREQ(version, "untouched");
    EXPECT_EQ(stub.Count(kVersionPath), 0);

    // The machine key's "CVLMServer" is read too; a 503 answer leaves the version untouched even
    // though its body is text.
    machine.SetString("CVLMServer", stub.HttpsUrl());
    ASSERT_TRUE(Answer(kVersionPath, "maintenance", 503));
    RzUtilsGetKWServerVersion(&version, "", "");
    EXPECT_STREQ(version, "untouched");
    EXPECT_EQ(stub.Count(kVersionPath), 1);

    // An unreachable server also leaves the version untouched.
    machine.SetString("CVLMServer", DeadHttpsServer());
    RzUtilsGetKWServerVersion(&version, "", "");
    EXPECT_STREQ(version, "untouched");
}

}  // namespace
