// Stand-ins for what a browser page gives a scriptable object as its site: a site whose services
// give a browser that answers get_LocationURL, whose container is a document that answers get_URL,
// or that has only an Internet host security manager. Their E_NOTIMPL bases come from
// tools/comstubs (corv_page_site_stand_ins in CMake).
#pragma once

#include <windows.h>
#include <exdisp.h>
#include <mshtml.h>
#include <servprov.h>
#include <shlguid.h>
#include <urlmon.h>

#include <initializer_list>
#include <string>
#include <utility>

#include "ComStubs.h"

namespace corvtest {

// Reference counting and QueryInterface over a list of interface ids, for the stand-ins.
template <class T>
class RefCounted {
public:
    virtual ~RefCounted() = default;

protected:
    // Hands out the pointer paired with the first matching id and takes a reference through self.
    // Callers pass each pointer already cast to the right base, so a class with two COM bases
    // returns the correct subobject.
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
    // The count starts at one in m_refs, which is the reference held by whoever called new.
    ULONG Add() { return static_cast<ULONG>(InterlockedIncrement(&m_refs)); }
    ULONG Drop() {
        LONG left = InterlockedDecrement(&m_refs);
        if (left == 0) delete this;
        return static_cast<ULONG>(left);
    }

private:
    // Starting at one lets QueryService release the creation reference after QueryInterface,
    // leaving the caller holding exactly one.
    LONG m_refs = 1;
};

// Only get_LocationURL answers; every other browser method comes from the E_NOTIMPL base.
class TestBrowser : public IWebBrowser2NotImplemented, public RefCounted<TestBrowser> {
public:
    explicit TestBrowser(std::wstring url) : m_url(std::move(url)) {}
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        // One IWebBrowser2 pointer answers all five ids, since IWebBrowser2 extends
        // IWebBrowserApp, IWebBrowser and IDispatch.
        void* self = static_cast<IWebBrowser2*>(this);
        return Query(this, riid, ppv,
                     {{&IID_IUnknown, self}, {&IID_IDispatch, self}, {&IID_IWebBrowser, self},
                      {&IID_IWebBrowserApp, self}, {&IID_IWebBrowser2, self}});
    }
    STDMETHODIMP_(ULONG) AddRef() override { return Add(); }
    STDMETHODIMP_(ULONG) Release() override { return Drop(); }
    // A counted copy, so a URL made with an explicit length keeps any zero inside it.
    STDMETHODIMP get_LocationURL(BSTR* url) override {
        *url = SysAllocStringLen(m_url.data(), static_cast<UINT>(m_url.size()));
        return S_OK;
    }

private:
    std::wstring m_url;
};

// With two COM bases, IUnknown must always be the document pointer, so both identities compare
// equal.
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

// Only identity and reference counting; every security manager method comes from the base.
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
    // Null means the site offers no web browser service.
    const wchar_t* browserUrl = nullptr;
    size_t browserUrlLength = 0;  // 0: up to the first zero
    // Null means GetContainer fails with E_NOINTERFACE.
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
            // With Browser(L"a\0b", 3) the URL holds three characters, the zero included. A length
            // of 0 copies up to the first zero.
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

    // The new document's single reference passes to the caller.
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

// A site offering only the browser service; length 0 means the URL ends at its first zero.
SiteSetup Browser(const wchar_t* url, size_t length = 0) {
    SiteSetup s;
    s.browserUrl = url;
    s.browserUrlLength = length;
    return s;
}

// A site whose container is a document with this URL but that offers no browser.
SiteSetup Document(const wchar_t* url) {
    SiteSetup s;
    s.documentUrl = url;
    return s;
}

// Offers both, so a test can give the browser and the document different URLs.
SiteSetup BrowserAndDocument(const wchar_t* browserUrl, const wchar_t* documentUrl) {
    SiteSetup s = Browser(browserUrl);
    s.documentUrl = documentUrl;
    return s;
}

// Both the browser lookup and GetContainer fail, and only the host security manager service
// answers.
SiteSetup SecurityManagerOnly() {
    SiteSetup s;
    s.securityManager = true;
    return s;
}

}  // namespace corvtest
