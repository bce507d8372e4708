// ReadClientConfigFileDLL through CorvCli.dll's import library, as RzLaunch calls it, against
// the service stand-in: the document crosses the module boundary and belongs to the caller.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include <atlbase.h>

#include "ClientConfig.h"
#include "RegistrySandbox.h"
#include "ServiceStubClient.h"
#include "TestFolder.h"

namespace {

// This runs during static initialization, before any test.
const bool g_log = corvtest::LogBesideProgram();

// Both the Server and the UpdateServer settings lead to this one path, so Count adds up requests
// made through either of them.
const char kConfigPath[] = "/Corvanelink/Client/ClientConfig.xml";

class ClientConfigExport : public corvtest::ConfigTest {
protected:
    // Resetting the stub before each test means the request count checked later covers only that
    // test's calls.
    void SetUp() override {
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        ASSERT_TRUE(stub.IsAvailable()) << stub.WhyNot();
        ASSERT_TRUE(stub.Reset());
    }
    void TearDown() override { CoUninitialize(); }
    // selectSingleNode returns S_FALSE when no node matches, and Text turns that into "(none)" so
    // a missing node differs from empty text.
    std::string Text(IXMLDOMDocument* doc, const wchar_t* xpath) {
        CComPtr<IXMLDOMNode> node;
        if (doc->selectSingleNode(CComBSTR(xpath), &node) != S_OK) return "(none)";
        CComBSTR text;
        node->get_text(&text);
        return std::string(CStringA(text.m_str).GetString());
    }
    corvtest::ServiceStubClient stub;
};

// The flag avoids taking a reference, so no FreeLibrary is needed.
TEST_F(ClientConfigExport, ComesFromCorvCli) {
    HMODULE owner = nullptr;
    ASSERT_TRUE(GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                   reinterpret_cast<const char*>(&ReadClientConfigFileDLL), &owner));
    EXPECT_EQ(owner, GetModuleHandleA("CorvCli.dll"));
}

// The first call, with false, reads through the user's Server value. The second, with true, has to
// use the machine's UpdateServer, since Server then points at an unused port. The inner scope
// releases the first document before doc is reused.
TEST_F(ClientConfigExport, ServerAndUpdateServerFiles) {
    corvtest::StubAnswer answer;
    answer.body =
        "<ClientConfig><MinimumVersion>3.0</MinimumVersion><AutoUpdate><Version>4.2.0.1</Version>"
        "<UpdateProgram ServerName=\"Setup42.exe\" LocalName=\"CorvSetup.exe\"/></AutoUpdate></ClientConfig>";
    ASSERT_TRUE(stub.SetAnswer(kConfigPath, answer));
    user.SetString("Server", stub.HttpsUrl());
    {
        CComPtr<IXMLDOMDocument> doc;
        ASSERT_EQ(ReadClientConfigFileDLL(&doc, false), S_OK);
        ASSERT_TRUE(doc);
        EXPECT_EQ(Text(doc, L"//AutoUpdate/Version"), "4.2.0.1");
        EXPECT_EQ(Text(doc, L"//MinimumVersion"), "3.0");
    }
    machine.SetString("UpdateServer", stub.HttpsUrl());
    user.SetString("Server", "https://localhost:1");
    CComPtr<IXMLDOMDocument> doc;
    ASSERT_EQ(ReadClientConfigFileDLL(&doc, true), S_OK);
    EXPECT_EQ(Text(doc, L"//AutoUpdate/Version"), "4.2.0.1");
    EXPECT_EQ(stub.Count(kConfigPath), 2);
}

// CComPtr's operator& expects an empty pointer; the second call may pass &doc only because the
// failed first call left doc null.
TEST_F(ClientConfigExport, FailuresAndUnparsableFiles) {
    user.SetString("Server", stub.HttpsUrl());
    corvtest::StubAnswer answer;
    answer.status = 500;
    ASSERT_TRUE(stub.SetAnswer(kConfigPath, answer));
    CComPtr<IXMLDOMDocument> doc;
    EXPECT_EQ(ReadClientConfigFileDLL(&doc, false), E_FAIL);
    EXPECT_FALSE(doc);
    answer.status = 200;
    answer.body = "<ClientConfig>";
    ASSERT_TRUE(stub.SetAnswer(kConfigPath, answer));
    EXPECT_EQ(ReadClientConfigFileDLL(&doc, false), S_FALSE);
    ASSERT_TRUE(doc);
    EXPECT_EQ(Text(doc, L"//MinimumVersion"), "(none)");
}

}  // namespace
