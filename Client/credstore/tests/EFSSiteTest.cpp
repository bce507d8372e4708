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

#include "ComStubs.h"
#include "EFSTestSupport.h"

namespace {

using efstest::As;
using efstest::CreateEFS;
using efstest::LastError;
using efstest::Narrow;
using efstest::ThreadError;

// Reference counting and QueryInterface over a list of interface ids, for the stand-ins.
template <class T>
class RefCounted {
public:
    virtual ~RefCounted() = default;

protected:
    HRESULT Query(T* self, REFIID riid, void** ppv, std::initializer_list<std::pair<const IID*, void*>> interfaces) {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        for (const auto& entry : interfaces) {
            if (InlineIsEqualGUID(riid, *entry.first)) {
                *ppv = entry.second;
                self->AddRef();
                return S_OK;
            }
        }
        return E_NOINTERFACE;
    }
    ULONG Add() { return static_cast<ULONG>(InterlockedIncrement(&m_refs)); }
    ULONG Drop() {
        LONG left = InterlockedDecrement(&m_refs);
        if (left == 0) delete this;
        return static_cast<ULONG>(left);
    }

private:
    LONG m_refs = 1;
};

class TestBrowser : public IWebBrowser2NotImplemented, public RefCounted<TestBrowser> {
public:
    explicit TestBrowser(std::wstring url) : m_url(std::move(url)) {}
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        void* self = static_cast<IWebBrowser2*>(this);
        return Query(this, riid, ppv,
                     {{&IID_IUnknown, self}, {&IID_IDispatch, self}, {&IID_IWebBrowser, self},
                      {&IID_IWebBrowserApp, self}, {&IID_IWebBrowser2, self}});
    }
    STDMETHODIMP_(ULONG) AddRef() override { return Add(); }
    STDMETHODIMP_(ULONG) Release() override { return Drop(); }
    STDMETHODIMP get_LocationURL(BSTR* url) override {
        *url = SysAllocStringLen(m_url.data(), static_cast<UINT>(m_url.size()));
        return S_OK;
    }

private:
    std::wstring m_url;
};

class TestDocument : public IHTMLDocument2NotImplemented, public IOleContainer, public RefCounted<TestDocument> {
public:
    explicit TestDocument(std::wstring url) : m_url(std::move(url)) {}
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        void* document = static_cast<IHTMLDocument2*>(this);
        return Query(this, riid, ppv,
                     {{&IID_IUnknown, document}, {&IID_IDispatch, document}, {&IID_IHTMLDocument, document},
                      {&IID_IHTMLDocument2, document}, {&IID_IParseDisplayName, static_cast<IOleContainer*>(this)},
                      {&IID_IOleContainer, static_cast<IOleContainer*>(this)}});
    }
    STDMETHODIMP_(ULONG) AddRef() override { return Add(); }
    STDMETHODIMP_(ULONG) Release() override { return Drop(); }
    STDMETHODIMP get_URL(BSTR* url) override {
        *url = SysAllocStringLen(m_url.data(), static_cast<UINT>(m_url.size()));
        return S_OK;
    }
    STDMETHODIMP ParseDisplayName(IBindCtx*, LPOLESTR, ULONG*, IMoniker**) override { return E_NOTIMPL; }
    STDMETHODIMP EnumObjects(DWORD, IEnumUnknown**) override { return E_NOTIMPL; }
    STDMETHODIMP LockContainer(BOOL) override { return E_NOTIMPL; }

private:
    std::wstring m_url;
};

class TestSecurityManager : public IInternetHostSecurityManagerNotImplemented,
                            public RefCounted<TestSecurityManager> {
public:
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        void* self = static_cast<IInternetHostSecurityManager*>(this);
        return Query(this, riid, ppv, {{&IID_IUnknown, self}, {&IID_IInternetHostSecurityManager, self}});
    }
    STDMETHODIMP_(ULONG) AddRef() override { return Add(); }
    STDMETHODIMP_(ULONG) Release() override { return Drop(); }
};

// What a site offers. A null URL: no browser (or no document) at all.
struct SiteSetup {
    const wchar_t* browserUrl = nullptr;
    size_t browserUrlLength = 0;  // 0: up to the first zero
    const wchar_t* documentUrl = nullptr;
    bool securityManager = false;
};

class TestSite : public IOleClientSite, public IServiceProvider, public RefCounted<TestSite> {
public:
    explicit TestSite(const SiteSetup& setup) : m_setup(setup) {}
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        return Query(this, riid, ppv,
                     {{&IID_IUnknown, static_cast<IOleClientSite*>(this)},
                      {&IID_IOleClientSite, static_cast<IOleClientSite*>(this)},
                      {&IID_IServiceProvider, static_cast<IServiceProvider*>(this)}});
    }
    STDMETHODIMP_(ULONG) AddRef() override { return Add(); }
    STDMETHODIMP_(ULONG) Release() override { return Drop(); }

    STDMETHODIMP QueryService(REFGUID service, REFIID riid, void** ppv) override {
        *ppv = nullptr;
        IUnknown* found = nullptr;
        if (InlineIsEqualGUID(service, SID_SWebBrowserApp) && m_setup.browserUrl) {
            std::wstring url = m_setup.browserUrlLength ? std::wstring(m_setup.browserUrl, m_setup.browserUrlLength)
                                                        : std::wstring(m_setup.browserUrl);
            found = static_cast<IWebBrowser2*>(new TestBrowser(url));
        } else if (InlineIsEqualGUID(service, SID_SInternetHostSecurityManager) && m_setup.securityManager) {
            found = static_cast<IInternetHostSecurityManager*>(new TestSecurityManager);
        }
        if (!found) return E_NOINTERFACE;
        HRESULT hr = found->QueryInterface(riid, ppv);
        found->Release();
        return hr;
    }

    STDMETHODIMP GetContainer(IOleContainer** container) override {
        *container = nullptr;
        if (!m_setup.documentUrl) return E_NOINTERFACE;
        *container = new TestDocument(m_setup.documentUrl);
        return S_OK;
    }
    STDMETHODIMP SaveObject() override { return E_NOTIMPL; }
    STDMETHODIMP GetMoniker(DWORD, DWORD, IMoniker**) override { return E_NOTIMPL; }
    STDMETHODIMP ShowObject() override { return E_NOTIMPL; }
    STDMETHODIMP OnShowWindow(BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP RequestNewObjectLayout() override { return E_NOTIMPL; }

private:
    SiteSetup m_setup;
};

// SSOType by the vtable and through IDispatch, as a page's script calls it.
HRESULT CallThroughDispatch(IEFS* efs, SCODE* scode) {
    DISPPARAMS none = {nullptr, nullptr, 0, 0};
    CComVariant result;
    EXCEPINFO exception = {};
    HRESULT hr = efs->Invoke(20, IID_NULL, 0, DISPATCH_METHOD, &none, &result, &exception, nullptr);
    *scode = exception.scode;
    SysFreeString(exception.bstrSource);
    SysFreeString(exception.bstrDescription);
    SysFreeString(exception.bstrHelpFile);
    return hr;
}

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
    EXPECT_EQ(S_OK, As<IObjectWithSite>(efs)->SetSite(static_cast<IOleClientSite*>(site)));
    site->Release();

    CComBSTR type;
    SCODE scode = S_OK;
    if (c.served) {
        EXPECT_EQ(S_OK, efs->SSOType(&type));
        EXPECT_EQ(S_OK, CallThroughDispatch(efs, &scode));
        EXPECT_EQ(0u, LastError(efs));
        return;
    }
    EXPECT_EQ(E_ACCESSDENIED, efs->SSOType(&type));
    EXPECT_EQ(nullptr, type.m_str);
    EXPECT_EQ("SSO Access Denied.", ThreadError::Take().description);
    EXPECT_EQ(DISP_E_EXCEPTION, CallThroughDispatch(efs, &scode));
    EXPECT_EQ(E_ACCESSDENIED, scode);
    SSOERRORCODE code = SSOERR_OK;
    EXPECT_EQ(E_ACCESSDENIED, efs->LastError(&code));
    CComBSTR encrypted;
    EXPECT_EQ(E_ACCESSDENIED, efs->EncryptData(nullptr, nullptr, nullptr, CComBSTR(L"x"), 1, &encrypted));
    long status = 0;
    EXPECT_EQ(E_ACCESSDENIED, efs->SSOInit(CComBSTR(L"<SSOClient>x</SSOClient>"), &status));
    // The private interface is for our own code in the process, which no page reaches.
    VARIANT_BOOL agentMode = VARIANT_TRUE;
    EXPECT_EQ(S_OK, As<IEFSPriv>(efs)->PrivIsAgentMode(&agentMode));
}

SiteSetup Browser(const wchar_t* url, size_t length = 0) {
    SiteSetup s;
    s.browserUrl = url;
    s.browserUrlLength = length;
    return s;
}

SiteSetup Document(const wchar_t* url) {
    SiteSetup s;
    s.documentUrl = url;
    return s;
}

SiteSetup BrowserAndDocument(const wchar_t* browserUrl, const wchar_t* documentUrl) {
    SiteSetup s = Browser(browserUrl);
    s.documentUrl = documentUrl;
    return s;
}

SiteSetup SecurityManagerOnly() {
    SiteSetup s;
    s.securityManager = true;
    return s;
}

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

TEST_F(SiteRule, WithoutSiteEveryCallerIsServed) {
    user.SetString("Server", "https://svc.corv.test");
    CComPtr<IEFS> efs = CreateEFS();
    CComBSTR type;
    EXPECT_EQ(S_OK, efs->SSOType(&type));

    CComPtr<IObjectWithSite> withSite = As<IObjectWithSite>(efs);
    TestSite* site = new TestSite(Browser(L"https://elsewhere.test/"));
    withSite->SetSite(static_cast<IOleClientSite*>(site));
    CComPtr<IOleClientSite> held;
    EXPECT_EQ(S_OK, withSite->GetSite(IID_IOleClientSite, reinterpret_cast<void**>(&held)));
    EXPECT_EQ(static_cast<IOleClientSite*>(site), held.p);
    held.Release();
    site->Release();
    type.Empty();
    EXPECT_EQ(E_ACCESSDENIED, efs->SSOType(&type));

    EXPECT_EQ(S_OK, withSite->SetSite(nullptr));
    EXPECT_EQ(S_OK, efs->SSOType(&type));
}

}  // namespace
