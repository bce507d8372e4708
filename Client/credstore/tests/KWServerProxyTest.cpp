// The login server's proxy, looked up once per session mapping by the process that creates it:
// found through the user's configuration script at the stand-in, it carries the login; and a
// lookup whose process was killed before it ended holds nobody up for longer than the bound.
#include <gtest/gtest.h>

#include <string>

#include "ChildProcess.h"
#include "HttpTestSupport.h"
#include "KWServerTestSupport.h"
#include "UserLoginName.h"

namespace {

using corvtest::StubAnswer;
using efstest::CreateEFS;

class KWProxy : public kwtest::KWConfigTest {
protected:
    void SetUp() override {
        KWConfigTest::SetUp();
        m_winHttp.Remove();
        // The login server by its host name, reached at the older server's http address (the
        // version unasked), so that a proxied request arrives with its whole URL.
        user.SetString("CVLMServer", "localhost");
        user.SetDWORD("CVLMServerPort", static_cast<DWORD>(stub.HttpPort()));
        user.SetDWORD("TestFlags", 0x40);
        ASSERT_TRUE(AddAccount(kwtest::kCarrierText));
        m_proxy = "127.0.0.1:" + std::to_string(stub.HttpPort());
        StubAnswer pac;
        pac.body = "function FindProxyForURL(url, host) { return \"PROXY " + m_proxy + "\"; }\r\n";
        pac.delayMs = ScriptDelayMs();
        ASSERT_TRUE(stub.SetAnswer("/kw.pac", pac));
        const std::string settings =
            corvtest::BrowserConnectionSettings(corvtest::kConnectDirect | corvtest::kConnectScript, "", "",
                                                stub.HttpUrl() + "/kw.pac");
        ASSERT_TRUE(m_browser.Set(REG_BINARY, settings.data(), static_cast<DWORD>(settings.size())));
        CStringA loginName;
        RzUtilsGetUserLoginName(&loginName);
        m_mappingName = SessionMapping::NameFor(loginName);
        HANDLE existing = OpenFileMappingA(FILE_MAP_READ, FALSE, m_mappingName);
        if (existing) CloseHandle(existing);
        ASSERT_EQ(nullptr, existing) << "the user's session mapping is open elsewhere";
    }
    virtual int ScriptDelayMs() const { return 0; }

    long Login(IEFS* efs) {
        long handle = 0;
        EXPECT_EQ(S_OK, efs->SSOLogin(CComBSTR(kwtest::kUser), CComBSTR(kwtest::kPassword), &handle));
        return handle;
    }

    corvtest::SavedRegistryValue m_winHttp{HKEY_LOCAL_MACHINE, corvtest::kConnectionsKey, "WinHttpSettings"};
    corvtest::SavedRegistryValue m_browser{HKEY_CURRENT_USER, corvtest::kConnectionsKey, "DefaultConnectionSettings"};
    std::string m_proxy;
    CStringA m_mappingName;
};

TEST_F(KWProxy, TheCreatorsLookupCarriesTheLogin) {
    CComPtr<IEFS> efs = CreateEFS();
    ASSERT_TRUE(efs);
    const long handle = Login(efs);
    EXPECT_NE(0, handle);
    EXPECT_EQ(1, stub.Count("/kw.pac"));
    std::string proxied;
    ASSERT_TRUE(stub.LastRequest("/CVLM/CVLMLogin.aspx", "proxied", &proxied));
    EXPECT_EQ("1", proxied);
    SessionMapping mapping;
    ASSERT_TRUE(mapping.Map());
    EXPECT_EQ(1, mapping.View()->proxyState);
    EXPECT_EQ(m_proxy, std::string(mapping.View()->proxy));

    // Another object of the user finds the proxy in the mapping: no second lookup.
    CComPtr<IEFS> other = CreateEFS();
    long site = 0;
    EXPECT_EQ(S_OK, other->SSOGetSiteHandle(handle, CComBSTR(L"acme"), &site));
    EXPECT_NE(0, site);
    ASSERT_TRUE(stub.LastRequest("/CVLM/CVLMGetCarrierLogin.aspx", "proxied", &proxied));
    EXPECT_EQ("1", proxied);
    EXPECT_EQ(1, stub.Count("/kw.pac"));
    EXPECT_EQ(S_OK, efs->SSOLogOut(handle));
}

class KWProxyOfAKilledCreator : public KWProxy {
protected:
    int ScriptDelayMs() const override { return 60000; }
};

TEST_F(KWProxyOfAKilledCreator, IsGivenUpAfterTheBound) {
    user.SetDWORD("TestProxyWaitMs", 500);
    corvtest::NamedEvent ready;
    corvtest::Child creator("efs_login_child.exe", "hold " + ready.name());
    ASSERT_TRUE(creator.started());
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(ready.handle(), 60000));
    // The creator's lookup waits for the script.
    ASSERT_EQ(1, stub.WaitForCount("/kw.pac", 1, 30000));
    SessionMapping mapping;
    ASSERT_TRUE(mapping.Map());
    EXPECT_FALSE(mapping.CreatedHere());
    EXPECT_EQ(2, mapping.View()->proxyState);
    creator.Kill();

    CComPtr<IEFS> efs = CreateEFS();
    const long handle = Login(efs);
    EXPECT_NE(0, handle) << std::hex << efstest::LastError(efs);
    EXPECT_EQ(1, mapping.View()->proxyState);
    EXPECT_EQ("", std::string(mapping.View()->proxy));
    std::string proxied;
    ASSERT_TRUE(stub.LastRequest("/CVLM/CVLMLogin.aspx", "proxied", &proxied));
    EXPECT_EQ("0", proxied);
    EXPECT_NE(std::string::npos, kwtest::ReadLog().find("KW Server proxy lookup unfinished after"));
    EXPECT_EQ(S_OK, efs->SSOLogOut(handle));
}

}  // namespace
