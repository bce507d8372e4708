// The page buffer object: coclass SCPage of KelIEBaseLib ("KelSSO.SCPage", "KelCom.SCPage"). A
// playback script fills it from text, raw bytes or a file, saves it, and asks it for cursors.
// It refuses every safety option, so it is never marked safe for untrusted callers or data.
#pragma once

#include <atlbase.h>
#include <atlcom.h>
#include <atlctl.h>

#include "KelIEBaseModule.h"
#include "SCEnginePage.h"

class ATL_NO_VTABLE CSCPage
    : public ATL::CComObjectRootEx<ATL::CComSingleThreadModel>,
      public ATL::CComCoClass<CSCPage, &CLSID_SCPage>,
      public ATL::IDispatchImpl<ISCPage, &IID_ISCPage, &LIBID_KelIEBaseLib, 1, 0>,
      public ATL::IObjectSafetyImpl<CSCPage, 0>,
      public scengine::SCPage {
public:
    CSCPage() noexcept = default;

    // Registry script 104, with the class id.
    static HRESULT WINAPI UpdateRegistry(BOOL bRegister);

    BEGIN_COM_MAP(CSCPage)
    COM_INTERFACE_ENTRY(ISCPage)
    COM_INTERFACE_ENTRY(IDispatch)
    COM_INTERFACE_ENTRY(IObjectSafety)
    END_COM_MAP()

    HRESULT FinalConstruct();

    // SetPage and PageBuffer called by IDispatch take a way without copies of the page's text.
    STDMETHOD(Invoke)(DISPID dispidMember, REFIID riid, LCID lcid, WORD wFlags, DISPPARAMS* pdispparams,
                      VARIANT* pvarResult, EXCEPINFO* pexcepinfo, UINT* puArgErr) override;

    STDMETHOD(SetPage)(BSTR Buffer, long* plErrorCode) override;
    STDMETHOD(SaveToFile)(BSTR bstrFileName, long* plErrorCode) override;
    STDMETHOD(ObtainCursor)(IDispatch** disp) override;
    STDMETHOD(Clear)(long* plErrorCode) override;
    STDMETHOD(GetFromFile)(BSTR bstrFileName, long* plErrorCode) override;
    STDMETHOD(length)(long* len) override;
    STDMETHOD(CopyFromPage)(long hparam, long* plErrorCode) override;
    STDMETHOD(GetPageHandle)(long* hparam) override;
    STDMETHOD(ReleaseCursor)(long pc_cursor) override;
    STDMETHOD(ClearComplexClip)() override;
    STDMETHOD(AddStartString)(BSTR str) override;
    STDMETHOD(AddEndString)(BSTR str) override;
    STDMETHOD(ExecuteComplexClip)(BSTR* str) override;
    STDMETHOD(NextComplexClip)(BSTR* str) override;
    STDMETHOD(StartStringsEndOption)(long opt) override;
    STDMETHOD(EndStringsEndOption)(long opt) override;
    STDMETHOD(PageBuffer)(BSTR* str) override;
    STDMETHOD(SetPageBinary)(BSTR Buffer, long pagelen, long* plErrorCode) override;
    STDMETHOD(Base64ToBinaryFile)(BSTR str, BSTR outfile, long* plErrorCode) override;
};
