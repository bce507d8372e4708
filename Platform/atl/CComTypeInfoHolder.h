// ATL's holder of one interface's (or coclass's) type information, loaded on first use and kept
// for the life of the module.
#pragma once

#include <windows.h>
#include <oleauto.h>

namespace ATL {

class CComTypeInfoHolder {
public:
    // guid: the interface or coclass; plibid, wMajor, wMinor: its type library. The module's own
    // library (CAtlModule::m_libid) is loaded from the module file; any other from the registry.
    CComTypeInfoHolder(const GUID* pguid, const GUID* plibid, WORD wMajor, WORD wMinor) noexcept
        : m_pguid(pguid), m_plibid(plibid), m_wMajor(wMajor), m_wMinor(wMinor), m_pInfo(nullptr) {}
    ~CComTypeInfoHolder();
    CComTypeInfoHolder(const CComTypeInfoHolder&) = delete;
    CComTypeInfoHolder& operator=(const CComTypeInfoHolder&) = delete;

    // The type information, with a reference for the caller.
    HRESULT GetTI(LCID lcid, ITypeInfo** ppInfo);
    HRESULT GetTypeInfo(UINT itinfo, LCID lcid, ITypeInfo** pptinfo);
    HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid, DISPID* rgdispid);
    // Calls pInstance (an interface pointer of the described interface) through DispInvoke.
    HRESULT Invoke(void* pInstance, DISPID dispidMember, REFIID riid, LCID lcid, WORD wFlags,
                   DISPPARAMS* pdispparams, VARIANT* pvarResult, EXCEPINFO* pexcepinfo, UINT* puArgErr);

    const GUID* m_pguid;
    const GUID* m_plibid;
    WORD m_wMajor;
    WORD m_wMinor;
    ITypeInfo* m_pInfo;
};

}  // namespace ATL
