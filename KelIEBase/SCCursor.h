// The cursor object: coclass SCCursor of KelIEBaseLib ("KelSSO.SCCursor", "KelCom.SCCursor"). It
// is bound to one cursor record of a page (or to none) and holds a reference on that page's
// object while bound, so the page lives as long as any cursor object is bound to it. The search,
// pattern, word, line, object, tag, attribute, range and Write methods are kept for scripts but do
// nothing. It refuses every safety option, as the page object does.
#pragma once

#include <atlbase.h>
#include <atlcom.h>
#include <atlctl.h>

#include "KelIEBaseModule.h"
#include "SCEngineCursor.h"

class ATL_NO_VTABLE CSCCursor
    : public ATL::CComObjectRootEx<ATL::CComSingleThreadModel>,
      public ATL::CComCoClass<CSCCursor, &CLSID_SCCursor>,
      public ATL::IDispatchImpl<ISCCursor, &IID_ISCCursor, &LIBID_KelIEBaseLib, 1, 0>,
      public ATL::IObjectSafetyImpl<CSCCursor, 0> {
public:
    CSCCursor() noexcept = default;

    // Registry script 103, with the class id.
    static HRESULT WINAPI UpdateRegistry(BOOL bRegister);

    BEGIN_COM_MAP(CSCCursor)
    COM_INTERFACE_ENTRY(ISCCursor)
    COM_INTERFACE_ENTRY(IDispatch)
    COM_INTERFACE_ENTRY(IObjectSafety)
    END_COM_MAP()

    // Buffer called by IDispatch takes a way without copies of the page's text.
    STDMETHOD(Invoke)(DISPID dispidMember, REFIID riid, LCID lcid, WORD wFlags, DISPPARAMS* pdispparams,
                      VARIANT* pvarResult, EXCEPINFO* pexcepinfo, UINT* puArgErr) override;

    // Binds this object to the pool record the handle names, 0 unbinds; E_INVALIDARG (and no
    // change) for any other value.
    HRESULT Bind(long handle);

    STDMETHOD(Find)(BSTR pat1, long* index) override;
    STDMETHOD(SetCursor)(long pc_cursor) override;
    STDMETHOD(GetCursorHandle)(long* hparam) override;
    STDMETHOD(EditBuffer)(BSTR* outstr) override;
    STDMETHOD(FindNext)(long* index) override;
    STDMETHOD(MvWordStart)(long* index) override;
    STDMETHOD(MvWordEnd)(long* index) override;
    STDMETHOD(MvByChar)(long count, long* index) override;
    STDMETHOD(MvToEndofPattern)(long* index) override;
    STDMETHOD(MvToSOD)() override;
    STDMETHOD(MvToEOD)() override;
    STDMETHOD(MvToEOL)(long* index) override;
    STDMETHOD(MvToSOL)(long* index) override;
    STDMETHOD(MvToCursor)(long pc_cursor, long* index) override;
    STDMETHOD(MvEndObject)(long* index) override;
    STDMETHOD(MvStartObject)(long* index) override;
    STDMETHOD(MvByTag)(long count, long* index) override;
    STDMETHOD(MvByAttrib)(long count, long* index) override;
    STDMETHOD(MvAbsolute)(long newpoint, long* index) override;
    STDMETHOD(SetRangeByPattern)(BSTR pat1, long* index) override;
    STDMETHOD(SetRangeByOffset)(long offset, long* index) override;
    STDMETHOD(CancelRangeMode)() override;
    STDMETHOD(SearchAndReplace)(BSTR searchstr, BSTR replacestr, long occurrences, long* replaced) override;
    STDMETHOD(SelSet)(long other, long* plErrorCode) override;
    STDMETHOD(SelCopy)(BSTR* outstr) override;
    STDMETHOD(SelReplace)(BSTR replacestr, long* plErrorCode) override;
    STDMETHOD(SelDelete)(long* plErrorCode) override;
    STDMETHOD(SelPaste)(long* other, long* plErrorCode) override;
    STDMETHOD(SelEnd)() override;
    STDMETHOD(CopyBuffer)(BSTR* outstr) override;
    STDMETHOD(Write)(BSTR outstr, long* count) override;
    STDMETHOD(Insert)(BSTR outstr, long* count) override;
    STDMETHOD(Position)(long* index) override;
    STDMETHOD(Buffer)(BSTR* outstr) override;
    STDMETHOD(FindMultiple)(BSTR pat1, long count, long* index) override;

private:
    // The bound record; null when unbound.
    scengine::SCCursor* Record() const noexcept;
    // A reserved method's answer.
    static HRESULT Reserved(long* result, long value = 0) noexcept;

    long m_hRecord = 0;
    ATL::CComPtr<IUnknown> m_spPage;
};
