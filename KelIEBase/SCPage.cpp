/*
 * The COM face of the engine's page: each method checks its out-pointer, turns script strings into
 * 8-bit page text or file names, and calls the SCPage base it inherits. Engine failures go back in
 * plErrorCode and COM failures as the HRESULT. Invoke takes SetPage and PageBuffer past the type
 * library. Cursors are tied to the page's pool records: ObtainCursor binds a new cursor object to
 * the first free record and marks it in use, and ReleaseCursor marks it free again.
 */
#include "SCPage.h"

#include <algorithm>

#include "Base64Coder.h"
#include "CatchAtBoundary.h"
#include "SCCursor.h"
#include "SCErrorCode.h"
#include "SCFile.h"
#include "SCInvoke.h"
#include "SCText.h"

using scengine::SCERR_FILE;
using scengine::SCERR_SUCCESS;

namespace {

// The DISPIDs of the interface's methods that carry a whole page.
const DISPID kDispidSetPage = 1;
// These must be the DISPIDs the type library gives SetPage and PageBuffer, or those calls fall
// through to the copying path.
const DISPID kDispidPageBuffer = 17;

// How many bytes the text's Base64 really carries: six bits for every character the decoder kept,
// its trailing padding not counted, in whole bytes. The decoder itself also writes the zero bits
// of padded and unpadded tails, which are not part of the data.
size_t Base64DataLength(CBase64Coder& coder) {
    const BYTE* kept = reinterpret_cast<const BYTE*>(coder.GetEncoded());
    size_t count = coder.GetEncodedLength();
    while (count > 0 && (kept[count - 1] & 0x7F) == '=') --count;
    const unsigned long long bytes = 6ull * count / 8;
    // The result is capped at what the decoder wrote, so it never reaches past its buffer.
    return static_cast<size_t>((std::min)(bytes, static_cast<unsigned long long>(coder.GetDecodedLength())));
}

}  // namespace

HRESULT WINAPI CSCPage::UpdateRegistry(BOOL bRegister) {
    // The registry script's CLSID placeholder is replaced by the class id text.
    ATL::_ATL_REGMAP_ENTRY entries[] = {{L"CLSID", KELIEBASE_GUID_TEXT(KELIEBASE_CLSID_SCPage)}, {nullptr, nullptr}};
    return ATL::_pAtlModule->UpdateRegistryFromResource(IDR_SCPAGE, bRegister, entries);
}

HRESULT CSCPage::FinalConstruct() { return InitPage(GetUnknown()); }

STDMETHODIMP CSCPage::Invoke(DISPID dispidMember, REFIID riid, LCID lcid, WORD wFlags, DISPPARAMS* pdispparams,
                             VARIANT* pvarResult, EXCEPINFO* pexcepinfo, UINT* puArgErr) {
    return CatchAtComBoundary("CSCPage::Invoke", [&]() -> HRESULT {
        BSTR text = nullptr;
        VARIANT value;
        VariantInit(&value);
        // Only a by-value BSTR takes this path, and it reaches SetPage as it is, still owned by
        // the caller.
        if (dispidMember == kDispidSetPage && scengine::IsPlainCall(riid, wFlags, pdispparams, 1) &&
            scengine::TextArgument(pdispparams, &text)) {
            V_VT(&value) = VT_I4;
            // The value is typed VT_I4 first so SetPage writes its error code straight into it,
            // and EndCall then moves it to the result.
            return scengine::EndCall(SetPage(text, &V_I4(&value)), &value, pvarResult, pexcepinfo);
        }
        if (dispidMember == kDispidPageBuffer && scengine::IsPlainCall(riid, wFlags, pdispparams, 0)) {
            V_VT(&value) = VT_BSTR;
            // Null, so if PageBuffer fails before storing a string, VariantClear in EndCall has
            // nothing to free.
            V_BSTR(&value) = nullptr;
            return scengine::EndCall(PageBuffer(&V_BSTR(&value)), &value, pvarResult, pexcepinfo);
        }
        return IDispatchImpl::Invoke(dispidMember, riid, lcid, wFlags, pdispparams, pvarResult, pexcepinfo, puArgErr);
    });
}

STDMETHODIMP CSCPage::SetPage(BSTR Buffer, long* plErrorCode) {
    return CatchAtComBoundary("CSCPage::SetPage", [&]() -> HRESULT {
        if (!plErrorCode) return E_POINTER;
        *plErrorCode = SCERR_SUCCESS;
        // A null or empty string is not passed on, and the call succeeds with the page unchanged.
        return SysStringLen(Buffer) == 0 ? S_OK : AppendText(Buffer);
    });
}

STDMETHODIMP CSCPage::SaveToFile(BSTR bstrFileName, long* plErrorCode) {
    return CatchAtComBoundary("CSCPage::SaveToFile", [&]() -> HRESULT {
        if (!plErrorCode) return E_POINTER;
        CStringA name;
        *plErrorCode = scengine::FileNameOf(bstrFileName, &name)
                           ? scengine::WriteBytesToFile(name, Bytes().data(), Bytes().size())
                           : SCERR_FILE;
        return S_OK;
    });
}

STDMETHODIMP CSCPage::ObtainCursor(IDispatch** disp) {
    return CatchAtComBoundary("CSCPage::ObtainCursor", [&]() -> HRESULT {
        if (!disp) return E_POINTER;
        *disp = nullptr;
        ATL::CComObject<CSCCursor>* object = nullptr;
        HRESULT hr = ATL::CComObject<CSCCursor>::CreateInstance(&object);
        if (FAILED(hr)) return hr;
        // This reference keeps the new object alive, so an early return below destroys it.
        ATL::CComPtr<ISCCursor> cursor(object);
        scengine::SCCursor* record = FirstFreeRecord();
        // With no free record, the cursor is still returned, just unbound.
        if (record) {
            hr = object->Bind(record->Handle());
            if (FAILED(hr)) return hr;
            // The record is marked in use only after Bind succeeds, so a failed bind leaves it
            // free.
            record->SetInUse(true);
        }
        return cursor->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(disp));
    });
}

STDMETHODIMP CSCPage::Clear(long* plErrorCode) {
    if (!plErrorCode) return E_POINTER;
    *plErrorCode = SCERR_SUCCESS;
    return S_OK;
}

STDMETHODIMP CSCPage::GetFromFile(BSTR bstrFileName, long* plErrorCode) {
    return CatchAtComBoundary("CSCPage::GetFromFile", [&]() -> HRESULT {
        if (!plErrorCode) return E_POINTER;
        *plErrorCode = SCERR_FILE;
        CStringA name;
        if (!scengine::FileNameOf(bstrFileName, &name)) return S_OK;
        return ReadFile(name, plErrorCode);
    });
}

STDMETHODIMP CSCPage::length(long* len) {
    if (!len) return E_POINTER;
    *len = Length();
    return S_OK;
}

STDMETHODIMP CSCPage::CopyFromPage(long hparam, long* plErrorCode) {
    return CatchAtComBoundary("CSCPage::CopyFromPage", [&]() -> HRESULT {
        if (!plErrorCode) return E_POINTER;
        const scengine::SCPage* other = scengine::SCHandleTable::FindPage(hparam);
        // A handle that names no live page of this thread fails as E_INVALIDARG and leaves
        // *plErrorCode unwritten.
        if (!other) return E_INVALIDARG;
        *plErrorCode = SCERR_SUCCESS;
        return CopyFrom(*other);
    });
}

STDMETHODIMP CSCPage::GetPageHandle(long* hparam) {
    if (!hparam) return E_POINTER;
    *hparam = PageHandle();
    return S_OK;
}

STDMETHODIMP CSCPage::ReleaseCursor(long pc_cursor) {
    scengine::SCCursor* record = OwnPoolRecord(pc_cursor);
    // A handle OwnPoolRecord does not resolve is ignored, and the call still returns S_OK.
    if (record) record->SetInUse(false);
    return S_OK;
}

STDMETHODIMP CSCPage::ClearComplexClip() {
    SCPage::ClearComplexClip();
    return S_OK;
}

STDMETHODIMP CSCPage::AddStartString(BSTR str) {
    return CatchAtComBoundary("CSCPage::AddStartString", [&]() -> HRESULT {
        std::string text;
        HRESULT hr = scengine::PageTextOf(str, &text);
        return FAILED(hr) ? hr : SCPage::AddStartString(text);
    });
}

STDMETHODIMP CSCPage::AddEndString(BSTR str) {
    return CatchAtComBoundary("CSCPage::AddEndString", [&]() -> HRESULT {
        std::string text;
        HRESULT hr = scengine::PageTextOf(str, &text);
        return FAILED(hr) ? hr : SCPage::AddEndString(text);
    });
}

STDMETHODIMP CSCPage::ExecuteComplexClip(BSTR* str) {
    return CatchAtComBoundary("CSCPage::ExecuteComplexClip", [&]() -> HRESULT {
        if (!str) return E_POINTER;
        *str = nullptr;
        // The clip cursors are reset first; then this takes the same path as NextComplexClip.
        ResetClipCursors();
        return NextComplexClip(str);
    });
}

STDMETHODIMP CSCPage::NextComplexClip(BSTR* str) {
    return CatchAtComBoundary("CSCPage::NextComplexClip", [&]() -> HRESULT {
        if (!str) return E_POINTER;
        *str = nullptr;
        std::string text;
        HRESULT hr = RunComplexClip(&text);
        return FAILED(hr) ? hr : scengine::BstrOfPageText(text, str);
    });
}

STDMETHODIMP CSCPage::StartStringsEndOption(long) { return S_OK; }

STDMETHODIMP CSCPage::EndStringsEndOption(long) { return S_OK; }

STDMETHODIMP CSCPage::PageBuffer(BSTR* str) {
    return CatchAtComBoundary("CSCPage::PageBuffer", [&]() -> HRESULT {
        if (!str) return E_POINTER;
        // The bytes are returned only up to their first NUL, converted from the thread's ANSI code
        // page.
        return scengine::BstrOfPageText(Bytes(), str);
    });
}

STDMETHODIMP CSCPage::SetPageBinary(BSTR Buffer, long pagelen, long* plErrorCode) {
    return CatchAtComBoundary("CSCPage::SetPageBinary", [&]() -> HRESULT {
        if (!plErrorCode) return E_POINTER;
        *plErrorCode = SCERR_SUCCESS;
        // The length counts bytes of the BSTR's storage: three wide characters hold 6 bytes, so
        // pagelen 0 to 6 is accepted. A null BSTR has 0 bytes, so only 0 passes.
        if (pagelen < 0 || static_cast<UINT>(pagelen) > SysStringByteLen(Buffer)) return E_INVALIDARG;
        // For a null BSTR with length 0, AppendBytes still gets a valid pointer.
        const char* bytes = Buffer ? reinterpret_cast<const char*>(Buffer) : "";
        return AppendBytes(bytes, static_cast<size_t>(pagelen));
    });
}

STDMETHODIMP CSCPage::Base64ToBinaryFile(BSTR str, BSTR outfile, long* plErrorCode) {
    return CatchAtComBoundary("CSCPage::Base64ToBinaryFile", [&]() -> HRESULT {
        if (!plErrorCode) return E_POINTER;
        *plErrorCode = SCERR_FILE;
        std::string text;
        HRESULT hr = scengine::PageTextOf(str, &text);
        if (FAILED(hr)) return hr;
        CBase64Coder coder;
        coder.Decode(reinterpret_cast<const BYTE*>(text.data()), static_cast<DWORD>(text.size()));
        const size_t length = Base64DataLength(coder);
        CStringA name;
        // If nothing was decoded or the name is unusable, no file is created and SCERR_FILE stays.
        if (length == 0 || !scengine::FileNameOf(outfile, &name)) return S_OK;
        *plErrorCode = scengine::WriteBytesToFile(name, coder.GetDecoded(), length);
        return S_OK;
    });
}

OBJECT_ENTRY_AUTO(CLSID_SCPage, CSCPage)
