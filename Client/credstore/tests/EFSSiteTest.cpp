// The credential manager serves a browser page only when the configured service server delivered
// it over https. The page comes from the object's site: a site of our own here, whose services
// give a browser stand-in that answers get_LocationURL, or whose container is a document
// stand-in that answers get_URL.
#include <gtest/gtest.h>

#include <exdisp.h>
#include <mshtml.h>
#include <servprov.h>
#include <shlguid.h>
#include <urlmon.h>

#include <string>
#include <vector>

#include "EFSTestSupport.h"
#include "PageSiteStandIns.h"

namespace {

using efstest::As;
using efstest::CreateEFS;
using efstest::LastError;
using efstest::Narrow;
using efstest::ThreadError;
using corvtest::Browser;
using corvtest::BrowserAndDocument;
using corvtest::Document;
using corvtest::SecurityManagerOnly;
using corvtest::SiteSetup;
using corvtest::TestSite;

// SSOType by the vtable and through IDispatch, as a page's script calls it.
HRESULT CallThroughDispatch(IEFS* efs, SCODE* scode) {
    // Invoke calls dispatch id 20 with no arguments. When it answers DISP_E_EXCEPTION, the
    // method's own HRESULT comes back in exception.scode, which the denied cases compare with
    // E_ACCESSDENIED.
    DISPPARAMS none = {nullptr, nullptr, 0, 0};
    CComVariant result;
    EXCEPINFO exception = {};
    HRESULT hr = efs->Invoke(20, IID_NULL, 0, DISPATCH_METHOD, &none, &result, &exception, nullptr);
    *scode = exception.scode;
    // The caller owns the EXCEPINFO strings. SysFreeString ignores null, so after a successful
    // call the zeroed fields need no check.
    SysFreeString(exception.bstrSource);
    SysFreeString(exception.bstrDescription);
    SysFreeString(exception.bstrHelpFile);
    return hr;
}

// The name becomes the instance's test suffix through the generator below. The served field says
// whether the page is expected to be served.
struct SiteCase {
    const char* name;
    SiteSetup site;
    bool served;
};

class SiteRule : public efstest::EFSTest, public ::testing::WithParamInterface<SiteCase> {};

const wchar_t kZeroInside[] = L"https://svc.corv.test\0.evil.test/";

TEST_P(SiteRule, ServesOnlyTheServicePagesOverHttps) {
    const SiteCase& c = GetParam();
    user.SetString("Server", "https://svc.corv.test");
    CComPtr<IEFS> efs = CreateEFS();
    TestSite* site = new TestSite(c.site);
    // The object takes its own reference in SetSite, so the test drops its reference right after.
    EXPECT_EQ(S_OK, As<IObjectWithSite>(efs)->SetSite(static_cast<IOleClientSite*>(site)));
    site->Release();

    CComBSTR type;
    SCODE scode = S_OK;
    // A served page gets S_OK through both the vtable and IDispatch, and leaves the object's last
    // error at zero.
    if (c.served) {
        EXPECT_EQ(S_OK, efs->SSOType(&type));
        EXPECT_EQ(S_OK, CallThroughDispatch(efs, &scode));
        EXPECT_EQ(0u, LastError(efs));
        return;
    }
    // A denied call returns no string and leaves the thread's error object with the access-denied
    // description.
    EXPECT_EQ(E_ACCESSDENIED, efs->SSOType(&type));
    EXPECT_EQ(nullptr, type.m_str);
    EXPECT_EQ("SSO Access Denied.", ThreadError::Take().description);
    EXPECT_EQ(DISP_E_EXCEPTION, CallThroughDispatch(efs, &scode));
    EXPECT_EQ(E_ACCESSDENIED, scode);
    // LastError, EncryptData and SSOInit are refused in the same way, so a denied page cannot even
    // read the last error.
    SSOERRORCODE code = SSOERR_OK;
    EXPECT_EQ(E_ACCESSDENIED, efs->LastError(&code));
    CComBSTR encrypted;
    EXPECT_EQ(E_ACCESSDENIED, efs->EncryptData(nullptr, nullptr, nullptr, CComBSTR(L"x"), 1, &encrypted));
    long status = 0;
    EXPECT_EQ(E_ACCESSDENIED, efs->SSOInit(CComBSTR(L"<SSOClient>x</SSOClient>"), &status));
    // The private interface is for our own code in the process, which no page reaches.
    VARIANT_BOOL agentMode = VARIANT_TRUE;
    // Only IEFSPriv keeps answering under the denying site.
    EXPECT_EQ(S_OK, As<IEFSPriv>(efs)->PrivIsAgentMode(&agentMode));
}

// The cases cover scheme and host in any letter case, and an explicit :443. They also cover
// addresses that only contain the service name (as prefix, user part, after a backslash, or before
// a zero), other ports, and non-https schemes. A document container is used when the browser has
// no address; a site with neither is refused.
INSTANTIATE_TEST_SUITE_P(
    Pages, SiteRule,
    ::testing::Values(
        SiteCase{"https_service", Browser(L"https://svc.corv.test/sso/login.asp?next=1"), true},
        SiteCase{"any_case", Browser(L"HTTPS://SVC.Corv.Test/sso"), true},
        SiteCase{"default_port_named", Browser(L"https://svc.corv.test:443/"), true},
        SiteCase{"http_service", Browser(L"http://svc.corv.test/sso"), false},
        SiteCase{"http_on_the_https_port", Browser(L"http://svc.corv.test:443/sso"), false},
        SiteCase{"https_elsewhere", Browser(L"https://other.corv.test/sso"), false},
        SiteCase{"service_name_as_prefix", Browser(L"https://svc.corv.test.evil.test/"), false},
        SiteCase{"service_name_as_user", Browser(L"https://svc.corv.test@evil.test/"), false},
        SiteCase{"service_name_after_backslash", Browser(L"https://evil.test\\@svc.corv.test/"), false},
        SiteCase{"other_port", Browser(L"https://svc.corv.test:8443/"), false},
        SiteCase{"zero_inside", Browser(kZeroInside, sizeof kZeroInside / sizeof(wchar_t) - 1), false},
        SiteCase{"file_page", Browser(L"file:///C:/pages/sso.htm"), false},
        SiteCase{"document_https_service", Document(L"https://svc.corv.test/doc.asp"), true},
        SiteCase{"document_http_service", Document(L"http://svc.corv.test/doc.asp"), false},
        SiteCase{"browser_without_address_document_https",
                 BrowserAndDocument(L"", L"https://svc.corv.test/doc.asp"), true},
        SiteCase{"browser_without_address", Browser(L""), false},
        SiteCase{"web_host_without_page", SecurityManagerOnly(), false},
        // A script engine's own site outside any browser (Windows Script Host).
        SiteCase{"script_host", SiteSetup(), true}),
    [](const ::testing::TestParamInfo<SiteCase>& info) { return std::string(info.param.name); });

// The configured port and path count. With the server at :8443/base, the same host on the default
// https port is denied.
TEST_F(SiteRule, ServiceServerWithItsOwnPort) {
    user.SetString("Server", "https://svc.corv.test:8443/base");
    CComPtr<IEFS> efs = CreateEFS();
    CComPtr<IObjectWithSite> withSite = As<IObjectWithSite>(efs);
    for (const auto& page : std::vector<std::pair<const wchar_t*, HRESULT>>{
             {L"https://svc.corv.test:8443/base/sso.asp", S_OK},
             {L"https://svc.corv.test/base/sso.asp", E_ACCESSDENIED}}) {
        TestSite* site = new TestSite(Browser(page.first));
        withSite->SetSite(static_cast<IOleClientSite*>(site));
        site->Release();
        CComBSTR type;
        EXPECT_EQ(page.second, efs->SSOType(&type)) << Narrow(page.first);
    }
}

// The rule applies only while a site is set: no site serves everything, and SetSite(nullptr)
// brings that back.
TEST_F(SiteRule, WithoutSiteEveryCallerIsServed) {
    user.SetString("Server", "https://svc.corv.test");
    CComPtr<IEFS> efs = CreateEFS();
    CComBSTR type;
    EXPECT_EQ(S_OK, efs->SSOType(&type));

    CComPtr<IObjectWithSite> withSite = As<IObjectWithSite>(efs);
    TestSite* site = new TestSite(Browser(L"https://elsewhere.test/"));
    withSite->SetSite(static_cast<IOleClientSite*>(site));
    CComPtr<IOleClientSite> held;
    // GetSite must hand back the very pointer that was set.
    EXPECT_EQ(S_OK, withSite->GetSite(IID_IOleClientSite, reinterpret_cast<void**>(&held)));
    EXPECT_EQ(static_cast<IOleClientSite*>(site), held.p);
    held.Release();
    site->Release();
    type.Empty();
    // A site on another host turns the same object from served to denied.
    EXPECT_EQ(E_ACCESSDENIED, efs->SSOType(&type));

    EXPECT_EQ(S_OK, withSite->SetSite(nullptr));
    EXPECT_EQ(S_OK, efs->SSOType(&type));
}

}  // namespace
