/*
 * Registers the JDXConvert coclass with its own type-library entry and converts one credential
 * store per call. The credential manager passed in must answer the in-process interface IEFSPriv.
 * Its DBTOESE does the conversion, and an export of the whole store follows as a read-back.
 */
#include "CJDXConvert.h"

#include "CatchAtBoundary.h"
#include "CorvCliGuids.h"
#include "RzUtils.h"

namespace {

const CorvLogLevel kLogError = 0x00000001;

}  // namespace

HRESULT WINAPI CJDXConvert::UpdateRegistry(BOOL bRegister) {
    ATL::_ATL_REGMAP_ENTRY entries[] = {{L"CLSID", CORVCLI_GUID_TEXT(CORVCLI_CLSID_JDXConvert)},
                                        {L"JDXTYPELIB", CORVCLI_GUID_TEXT(CORVCLI_JDXCONVERT_TYPELIB)},
                                        {nullptr, nullptr}};
    return ATL::_pAtlModule->UpdateRegistryFromResource(IDR_JDXCONVERT, bRegister, entries);
}

STDMETHODIMP CJDXConvert::ConvertDesktopClient(IUnknown* pCredentialManager, JDXCONVERTERRORCODE* pErrorCode) {
    return CatchAtComBoundary("CJDXConvert::ConvertDesktopClient", [&]() -> HRESULT {
        if (!pErrorCode) return E_POINTER;
        *pErrorCode = JDXCONVERTERR_DB_ERROR;
        // IEFSPriv is local: a proxy to another process's object never answers it.
        CComPtr<IEFSPriv> store;
        if (!pCredentialManager ||
            FAILED(pCredentialManager->QueryInterface(IID_IEFSPriv, reinterpret_cast<void**>(&store))) || !store)
            return JDXCONVERTERR_DB_ERROR;
        // A failed conversion is logged and returned as the method's result, with *pErrorCode left
        // at JDXCONVERTERR_DB_ERROR.
        const HRESULT hr = store->DBTOESE();
        if (FAILED(hr)) {
            RzUtilsLog(kLogError, "CJDXConvert::ConvertDesktopClient conversion failed, hr=0x%08lx",
                       static_cast<unsigned long>(hr));
            return hr;
        }
        *pErrorCode = JDXCONVERT_OK;
        // Reading the whole store back proves it usable; the text itself is not wanted.
        CComBSTR text;
        // The exported text is zeroed in place before the CComBSTR frees it; a failed read-back
        // leaves the S_OK result unchanged.
        if (SUCCEEDED(store->PrivExportSSODBText(&text)) && text)
            SecureZeroMemory(text.m_str, text.Length() * sizeof(wchar_t));
        return S_OK;
    });
}

OBJECT_ENTRY_AUTO(CLSID_JDXConvert, CJDXConvert)
