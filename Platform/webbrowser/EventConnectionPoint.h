// The one connection point of the stand-in, DWebBrowserEvents2: it keeps the containers' event
// sinks and fires events to them as Internet Explorer does, through IDispatch::Invoke with the
// arguments in reverse order. It lives inside the control and shares its reference count.
#pragma once

#include <windows.h>
#include <exdisp.h>
#include <ocidl.h>
#include <olectl.h>

#include <atlbase.h>

#include <utility>
#include <vector>

#include "ComStubs.h"

namespace webstub {

class EventConnectionPoint final : public IConnectionPointNotImplemented {
public:
    explicit EventConnectionPoint(IConnectionPointContainer* owner) noexcept : m_owner(owner) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return m_owner->AddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return m_owner->Release(); }

    HRESULT STDMETHODCALLTYPE GetConnectionInterface(IID* pIID) override;
    HRESULT STDMETHODCALLTYPE GetConnectionPointContainer(IConnectionPointContainer** ppCPC) override;
    HRESULT STDMETHODCALLTYPE Advise(IUnknown* pUnkSink, DWORD* pdwCookie) override;
    HRESULT STDMETHODCALLTYPE Unadvise(DWORD dwCookie) override;

    // Calls every sink with the arguments given in declaration order (first argument first).
    void Fire(DISPID id, std::vector<VARIANTARG> args);
    void Clear() { m_sinks.clear(); }

private:
    IConnectionPointContainer* m_owner;
    std::vector<std::pair<DWORD, ATL::CComPtr<IDispatch>>> m_sinks;
    DWORD m_nextCookie = 1;
};

}  // namespace webstub
