// ATL's IObjectSafety: the options a class supports, each switched on or off by its host.
#pragma once

#include <windows.h>
#include <objsafe.h>
#include "CComPtr.h"

#ifdef __CRT_UUID_DECL
__CRT_UUID_DECL(IObjectSafety, 0xcb5bdc81, 0x93c1, 0x11cf, 0x8f, 0x20, 0x00, 0x80, 0x5f, 0x2c, 0xd0, 0x64)
#endif

namespace ATL {

// dwSupportedSafety: INTERFACESAFE_FOR_UNTRUSTED_CALLER and/or INTERFACESAFE_FOR_UNTRUSTED_DATA,
// or 0 for none. Every option starts switched off.
template <class T, DWORD dwSupportedSafety>
class IObjectSafetyImpl : public IObjectSafety {
public:
    IObjectSafetyImpl() noexcept : m_dwCurrentSafety(0) {}

    // For an interface the object has: the supported options and those switched on.
    STDMETHOD(GetInterfaceSafetyOptions)(REFIID riid, DWORD* pdwSupportedOptions, DWORD* pdwEnabledOptions) override {
        if (!pdwSupportedOptions || !pdwEnabledOptions) return E_POINTER;
        *pdwSupportedOptions = 0;
        *pdwEnabledOptions = 0;
        HRESULT hr = HasInterface(riid);
        if (FAILED(hr)) return hr;
        *pdwSupportedOptions = dwSupportedSafety;
        *pdwEnabledOptions = m_dwCurrentSafety;
        return S_OK;
    }
    // Switches the options of dwOptionSetMask to their state in dwEnabledOptions. A mask naming
    // an option the class does not support fails with E_FAIL and changes nothing.
    STDMETHOD(SetInterfaceSafetyOptions)(REFIID riid, DWORD dwOptionSetMask, DWORD dwEnabledOptions) override {
        if (dwOptionSetMask & ~dwSupportedSafety) return E_FAIL;
        HRESULT hr = HasInterface(riid);
        if (FAILED(hr)) return hr;
        m_dwCurrentSafety = (m_dwCurrentSafety & ~dwOptionSetMask) | (dwEnabledOptions & dwOptionSetMask);
        return S_OK;
    }

    DWORD m_dwCurrentSafety;

private:
    HRESULT HasInterface(REFIID riid) {
        CComPtr<IUnknown> p;
        return static_cast<T*>(this)->GetUnknown()->QueryInterface(riid, reinterpret_cast<void**>(&p));
    }
};

}  // namespace ATL
