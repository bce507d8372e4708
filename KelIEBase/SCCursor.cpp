/*
 * Implements the scriptable cursor COM object over a scengine::SCCursor pool record. The object
 * stores only the record's handle and resolves it through SCHandleTable at each call. When the
 * record is no longer found, the working methods return E_FAIL. While bound, it holds the page's
 * lifetime object, which keeps the page alive. Working methods delegate to the record and its
 * page. Placeholder methods answer through Reserved, which writes 0 (or a given value) to the out
 * parameter. Edit and text methods run inside CatchAtComBoundary.
 */
#include "SCCursor.h"

#include "CatchAtBoundary.h"
#include "SCEnginePage.h"
#include "SCErrorCode.h"
#include "SCInvoke.h"
#include "SCText.h"

using scengine::SCHandleTable;

namespace {

// The DISPID of the interface's method that carries a whole page.
const DISPID kDispidBuffer = 34;

}  // namespace

HRESULT WINAPI CSCCursor::UpdateRegistry(BOOL bRegister) {
    // The map supplies the CLSID replacement for the registry script; the null pair ends the list.
    ATL::_ATL_REGMAP_ENTRY entries[] = {{L"CLSID", KELIEBASE_GUID_TEXT(KELIEBASE_CLSID_SCCursor)}, {nullptr, nullptr}};
    return ATL::_pAtlModule->UpdateRegistryFromResource(IDR_SCCURSOR, bRegister, entries);
}

STDMETHODIMP CSCCursor::Invoke(DISPID dispidMember, REFIID riid, LCID lcid, WORD wFlags, DISPPARAMS* pdispparams,
                               VARIANT* pvarResult, EXCEPINFO* pexcepinfo, UINT* puArgErr) {
    return CatchAtComBoundary("CSCCursor::Invoke", [&]() -> HRESULT {
        // Only DISPID 34 called with no arguments in the plain form takes this path; every other
        // call goes through the type-library Invoke.
        if (dispidMember == kDispidBuffer && scengine::IsPlainCall(riid, wFlags, pdispparams, 0)) {
            VARIANT value;
            V_VT(&value) = VT_BSTR;
            V_BSTR(&value) = nullptr;
            // Buffer writes its BSTR straight into the local VARIANT, and EndCall receives both
            // its HRESULT and that VARIANT.
            return scengine::EndCall(Buffer(&V_BSTR(&value)), &value, pvarResult, pexcepinfo);
        }
        return IDispatchImpl::Invoke(dispidMember, riid, lcid, wFlags, pdispparams, pvarResult, pexcepinfo, puArgErr);
    });
}

HRESULT CSCCursor::Bind(long handle) {
    // Handle 0 unbinds: the handle is cleared and the page reference released.
    if (handle == 0) {
        m_hRecord = 0;
        m_spPage.Release();
        return S_OK;
    }
    // Only pool-record handles bind; clip records and unknown values return E_INVALIDARG with the
    // binding unchanged.
    scengine::SCCursor* record = SCHandleTable::FindPoolRecord(handle);
    if (!record) return E_INVALIDARG;
    // Assigning the CComPtr takes the new page's reference and releases the old one, so rebinding
    // to another page lets go of the first.
    m_spPage = record->Page()->Lifetime();
    m_hRecord = handle;
    return S_OK;
}

scengine::SCCursor* CSCCursor::Record() const noexcept {
    // The lookup runs at every call, so a record that has left the table yields null, not a stale
    // pointer.
    return m_hRecord ? SCHandleTable::FindPoolRecord(m_hRecord) : nullptr;
}

HRESULT CSCCursor::Reserved(long* result, long value) noexcept {
    if (!result) return E_POINTER;
    *result = value;
    return S_OK;
}

STDMETHODIMP CSCCursor::Find(BSTR, long* index) { return Reserved(index); }

STDMETHODIMP CSCCursor::SetCursor(long pc_cursor) { return Bind(pc_cursor); }

STDMETHODIMP CSCCursor::GetCursorHandle(long* hparam) {
    if (!hparam) return E_POINTER;
    *hparam = Record() ? m_hRecord : 0;
    return S_OK;
}

STDMETHODIMP CSCCursor::EditBuffer(BSTR* outstr) {
    return CatchAtComBoundary("CSCCursor::EditBuffer", [&]() -> HRESULT {
        if (!outstr) return E_POINTER;
        *outstr = nullptr;
        const scengine::SCCursor* record = Record();
        if (!record) return E_FAIL;
        // EditBuffer, and CopyBuffer through it, return the record's last selection copy, not the
        // page buffer.
        return scengine::BstrOfPageText(record->SelectionCopy(), outstr);
    });
}

STDMETHODIMP CSCCursor::FindNext(long* index) { return Reserved(index); }

STDMETHODIMP CSCCursor::MvWordStart(long* index) { return Reserved(index); }

STDMETHODIMP CSCCursor::MvWordEnd(long* index) { return Reserved(index); }

STDMETHODIMP CSCCursor::MvByChar(long count, long* index) {
    if (!index) return E_POINTER;
    scengine::SCCursor* record = Record();
    if (!record) return E_FAIL;
    *index = record->MoveTo(static_cast<long long>(record->Position()) + count);
    return S_OK;
}

STDMETHODIMP CSCCursor::MvToEndofPattern(long* index) { return Reserved(index); }

STDMETHODIMP CSCCursor::MvToSOD() {
    scengine::SCCursor* record = Record();
    if (!record) return E_FAIL;
    record->SetPosition(0);
    return S_OK;
}

STDMETHODIMP CSCCursor::MvToEOD() {
    scengine::SCCursor* record = Record();
    if (!record) return E_FAIL;
    // The page length is a valid position, since MoveTo also accepts a target equal to Length.
    record->SetPosition(static_cast<DWORD>(record->Page()->Length()));
    return S_OK;
}

STDMETHODIMP CSCCursor::MvToEOL(long* index) { return Reserved(index); }

STDMETHODIMP CSCCursor::MvToSOL(long* index) { return Reserved(index); }

STDMETHODIMP CSCCursor::MvToCursor(long pc_cursor, long* index) {
    return CatchAtComBoundary("CSCCursor::MvToCursor", [&]() -> HRESULT {
        if (!index) return E_POINTER;
        scengine::SCCursor* record = Record();
        if (!record) return E_FAIL;
        // The other cursor may belong to any page; on a different page *index becomes
        // SCERR_OTHER_PAGE, the call still returns S_OK and the position stays.
        const scengine::SCCursor* other = SCHandleTable::FindPoolRecord(pc_cursor);
        if (!other) return E_INVALIDARG;
        *index = scengine::SCERR_OTHER_PAGE;
        if (other->Page() != record->Page()) return S_OK;
        record->SetPosition(other->Position());
        *index = static_cast<long>(other->Position());
        return S_OK;
    });
}

STDMETHODIMP CSCCursor::MvEndObject(long* index) { return Reserved(index); }

STDMETHODIMP CSCCursor::MvStartObject(long* index) { return Reserved(index); }

STDMETHODIMP CSCCursor::MvByTag(long, long* index) { return Reserved(index); }

STDMETHODIMP CSCCursor::MvByAttrib(long, long* index) { return Reserved(index); }

STDMETHODIMP CSCCursor::MvAbsolute(long newpoint, long* index) {
    if (!index) return E_POINTER;
    scengine::SCCursor* record = Record();
    if (!record) return E_FAIL;
    *index = record->MoveTo(newpoint);
    return S_OK;
}

STDMETHODIMP CSCCursor::SetRangeByPattern(BSTR, long* index) { return Reserved(index); }

// SetRangeByOffset only echoes the offset back.
STDMETHODIMP CSCCursor::SetRangeByOffset(long offset, long* index) { return Reserved(index, offset); }

STDMETHODIMP CSCCursor::CancelRangeMode() { return S_OK; }

STDMETHODIMP CSCCursor::SearchAndReplace(BSTR, BSTR, long, long* replaced) { return Reserved(replaced); }

STDMETHODIMP CSCCursor::SelSet(long other, long* plErrorCode) {
    return CatchAtComBoundary("CSCCursor::SelSet", [&]() -> HRESULT {
        if (!plErrorCode) return E_POINTER;
        scengine::SCCursor* record = Record();
        if (!record) return E_FAIL;
        // 0 clears the selection end; any other value must name a pool record.
        if (other != 0 && !SCHandleTable::FindPoolRecord(other)) return E_INVALIDARG;
        record->SetSelectionEnd(other);
        DWORD end = 0;
        *plErrorCode = record->CheckSelection(&end);
        return S_OK;
    });
}

STDMETHODIMP CSCCursor::SelCopy(BSTR* outstr) {
    return CatchAtComBoundary("CSCCursor::SelCopy", [&]() -> HRESULT {
        if (!outstr) return E_POINTER;
        *outstr = nullptr;
        scengine::SCCursor* record = Record();
        if (!record) return E_FAIL;
        std::string text;
        long code = 0;
        // The check's code is discarded: a failed check leaves the text empty with S_OK, and that
        // empty text is converted like any other.
        HRESULT hr = record->CopySelection(&text, &code);
        return FAILED(hr) ? hr : scengine::BstrOfPageText(text, outstr);
    });
}

STDMETHODIMP CSCCursor::SelReplace(BSTR replacestr, long* plErrorCode) {
    return CatchAtComBoundary("CSCCursor::SelReplace", [&]() -> HRESULT {
        if (!plErrorCode) return E_POINTER;
        scengine::SCCursor* record = Record();
        if (!record) return E_FAIL;
        std::string text;
        HRESULT hr = scengine::PageTextOf(replacestr, &text);
        // The BSTR is converted to page bytes before the splice, and a failed conversion returns
        // without touching the page.
        return FAILED(hr) ? hr : record->ReplaceSelection(text, plErrorCode);
    });
}

STDMETHODIMP CSCCursor::SelDelete(long* plErrorCode) {
    return CatchAtComBoundary("CSCCursor::SelDelete", [&]() -> HRESULT {
        if (!plErrorCode) return E_POINTER;
        scengine::SCCursor* record = Record();
        if (!record) return E_FAIL;
        // Replacing the selection with empty text deletes it.
        return record->ReplaceSelection(std::string(), plErrorCode);
    });
}

STDMETHODIMP CSCCursor::SelPaste(long* other, long* plErrorCode) {
    return CatchAtComBoundary("CSCCursor::SelPaste", [&]() -> HRESULT {
        if (!plErrorCode || !other) return E_POINTER;
        scengine::SCCursor* record = Record();
        if (!record) return E_FAIL;
        // *other is a handle; what gets pasted is the source's last selection copy, not its
        // current selection.
        const scengine::SCCursor* source = SCHandleTable::FindPoolRecord(*other);
        if (!source) return E_INVALIDARG;
        return record->Paste(source->SelectionCopy(), plErrorCode);
    });
}

STDMETHODIMP CSCCursor::SelEnd() {
    scengine::SCCursor* record = Record();
    if (!record) return E_FAIL;
    // Clearing the selection end makes later Sel calls report SCERR_NO_SELECTION_END.
    record->SetSelectionEnd(0);
    return S_OK;
}

STDMETHODIMP CSCCursor::CopyBuffer(BSTR* outstr) { return EditBuffer(outstr); }

STDMETHODIMP CSCCursor::Write(BSTR, long* count) { return Reserved(count); }

STDMETHODIMP CSCCursor::Insert(BSTR outstr, long* count) {
    return CatchAtComBoundary("CSCCursor::Insert", [&]() -> HRESULT {
        if (!count) return E_POINTER;
        scengine::SCCursor* record = Record();
        if (!record) return E_FAIL;
        std::string text;
        HRESULT hr = scengine::PageTextOf(outstr, &text);
        // The text goes in at the position, which does not move; *count is the number of bytes
        // inserted, not BSTR characters.
        if (SUCCEEDED(hr)) hr = record->Insert(text);
        if (SUCCEEDED(hr)) *count = static_cast<long>(text.size());
        return hr;
    });
}

STDMETHODIMP CSCCursor::Position(long* index) {
    if (!index) return E_POINTER;
    const scengine::SCCursor* record = Record();
    if (!record) return E_FAIL;
    *index = static_cast<long>(record->Position());
    return S_OK;
}

STDMETHODIMP CSCCursor::Buffer(BSTR* outstr) {
    return CatchAtComBoundary("CSCCursor::Buffer", [&]() -> HRESULT {
        if (!outstr) return E_POINTER;
        *outstr = nullptr;
        const scengine::SCCursor* record = Record();
        if (!record) return E_FAIL;
        // Buffer returns the whole page buffer, whatever the selection.
        return scengine::BstrOfPageText(record->Page()->Bytes(), outstr);
    });
}

STDMETHODIMP CSCCursor::FindMultiple(BSTR, long, long* index) { return Reserved(index); }

// Adds the class to ATL's object map for its class factory and registration.
OBJECT_ENTRY_AUTO(CLSID_SCCursor, CSCCursor)
