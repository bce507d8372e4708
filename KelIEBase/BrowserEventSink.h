// The event sink: receives the browser's DWebBrowserEvents2 while the automation object has it
// connected (only while logging is enabled) and writes navigation progress to the client log. A
// heap object of its own count that holds nothing of the automation object.
#pragma once

#include <atlbase.h>
#include <atlcom.h>
#include <exdisp.h>

#include "KelIEBase.h"

class ATL_NO_VTABLE CBrowserEventSink
    : public ATL::CComObjectRootEx<ATL::CComSingleThreadModel>,
      public ATL::CComCoClass<CBrowserEventSink, &CLSID_BrowserEventSink>,
      public ATL::IDispatchImpl<DWebBrowserEvents2, &DIID_DWebBrowserEvents2, &LIBID_SHDocVw, 1, 1> {
public:
    CBrowserEventSink() noexcept = default;
    virtual ~CBrowserEventSink() = default;

    BEGIN_COM_MAP(CBrowserEventSink)
    COM_INTERFACE_ENTRY_IID(DIID_DWebBrowserEvents2, DWebBrowserEvents2)
    COM_INTERFACE_ENTRY_IID(IID_IDispatch, DWebBrowserEvents2)
    END_COM_MAP()

    // The event's arguments arrive last to first; each handled event goes to its handler.
    // S_OK in every case.
    STDMETHOD(Invoke)(DISPID dispidMember, REFIID riid, LCID lcid, WORD wFlags, DISPPARAMS* pdispparams,
                      VARIANT* pvarResult, EXCEPINFO* pexcepinfo, UINT* puArgErr) override;

    virtual void BeforeNavigate2(IDispatch* pDisp, const VARIANT* URL);
    virtual void NavigateComplete2(IDispatch* pDisp, const VARIANT* URL);
    virtual void DocumentComplete(IDispatch* pDisp, const VARIANT* URL);
    virtual void NavigateError(IDispatch* pDisp, const VARIANT* URL, const VARIANT* StatusCode);

private:
    // The pDisp of the first NavigateComplete2 since the last reset, for comparison only.
    IDispatch* m_pTopLevelFrame = nullptr;
};
