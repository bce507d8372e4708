/*
 * Implements the request agent over a Request object and its IRequestPriv, both obtained in
 * FinalConstruct. EnqueueRequest confines a named export file to the export directory before
 * forwarding, the log-closing methods first append the caller's text through IRequestPriv, and the
 * rest pass their arguments on.
 */
#include "CRequestAgent.h"

#include <string>

#include "CatchAtBoundary.h"
#include "CorvCliGuids.h"
#include "ExportDirPath.h"
#include "WideText.h"

namespace {

// The export file a caller names, as a path inside the export directory: S_OK with the path,
// or E_ACCESSDENIED.
HRESULT ExportPathInside(BSTR name, CComBSTR& path) {
    // The length comes from SysStringLen, so characters after an embedded null stay visible and
    // the name is rejected rather than silently cut short at the null.
    const std::wstring wide(name, SysStringLen(name));
    std::string bytes;
    if (wide.find(L'\0') != std::wstring::npos || !ToCodePageExactly(CP_ACP, wide, &bytes)) return E_ACCESSDENIED;
    CStringA resolved(bytes.c_str());
    // A path the file functions cannot open would make the request object look for exports of
    // its own instead.
    if (ResolveExportPath(&resolved) != S_OK || resolved.GetLength() >= MAX_PATH) return E_ACCESSDENIED;
    path = FromAnsi(resolved).c_str();
    // A null BSTR after the copy means the allocation failed.
    return path.m_str ? S_OK : E_OUTOFMEMORY;
}

}  // namespace

HRESULT WINAPI CRequestAgent::UpdateRegistry(BOOL bRegister) {
    ATL::_ATL_REGMAP_ENTRY entries[] = {{L"CLSID", CORVCLI_GUID_TEXT(CORVUSER_CLSID_RequestAgent)},
                                        {nullptr, nullptr}};
    return ATL::_pAtlModule->UpdateRegistryFromResource(IDR_REQUESTAGENT, bRegister, entries);
}

HRESULT CRequestAgent::FinalConstruct() {
    HRESULT hr = m_request.CoCreateInstance(CLSID_Request, nullptr, CLSCTX_ALL);
    if (SUCCEEDED(hr))
        hr = m_request->QueryInterface(IID_IRequestPriv, reinterpret_cast<void**>(&m_requestPriv));
    // FinalRelease releases whichever of the two pointers was set, so a failed creation holds no
    // reference.
    if (FAILED(hr)) FinalRelease();
    return hr;
}

void CRequestAgent::FinalRelease() {
    m_requestPriv.Release();
    m_request.Release();
}

STDMETHODIMP CRequestAgent::EnqueueRequest(BSTR bstrExportFile, VARIANT varURLParams, BSTR* pbstrKeyFileName) {
    // CatchAtComBoundary turns an exception from the string conversions into a failure result
    // instead of letting it leave the method.
    return CatchAtComBoundary("CRequestAgent::EnqueueRequest", [&]() -> HRESULT {
        if (!pbstrKeyFileName) return E_POINTER;
        *pbstrKeyFileName = nullptr;
        // No name: the request object looks for exports in the export directory itself.
        if (SysStringLen(bstrExportFile) == 0) return m_request->EnqueueRequest(bstrExportFile, varURLParams, pbstrKeyFileName);
        // Reached only for a name of at least one character; on rejection the out value stays null
        // as set above.
        CComBSTR path;
        if (HRESULT hr = ExportPathInside(bstrExportFile, path); FAILED(hr)) return hr;
        return m_request->EnqueueRequest(path, varURLParams, pbstrKeyFileName);
    });
}

STDMETHODIMP CRequestAgent::EnqueueTextRequest(BSTR bstrExportText, VARIANT varURLParams, BSTR* pbstrKeyFileName) {
    if (!pbstrKeyFileName) return E_POINTER;
    return m_request->EnqueueTextRequest(bstrExportText, varURLParams, pbstrKeyFileName);
}

STDMETHODIMP CRequestAgent::RequestContent(BSTR bstrKey, BSTR* pbstrFileContent) {
    if (!pbstrFileContent) return E_POINTER;
    return m_request->RequestContent(bstrKey, pbstrFileContent);
}

STDMETHODIMP CRequestAgent::LogRequestOpen(BSTR bstrKeyFileBase, BOOL* pboolOpened) {
    if (!pboolOpened) return E_POINTER;
    return m_request->LogRequestOpen(bstrKeyFileBase, pboolOpened);
}

STDMETHODIMP CRequestAgent::LogRequestClose(BSTR bstrLogText) {
    // The append comes before the close, so the caller's records are part of the diary that is
    // closed.
    m_requestPriv->PrivAppendLogText(bstrLogText);
    return m_request->LogRequestClose();
}

STDMETHODIMP CRequestAgent::LogRequestCloseEncrypt(BSTR bstrLogText) {
    m_requestPriv->PrivAppendLogText(bstrLogText);
    return m_request->LogRequestCloseEncrypt();
}

STDMETHODIMP CRequestAgent::RequestComplete(BSTR bstrKey) { return m_request->RequestComplete(bstrKey); }

STDMETHODIMP CRequestAgent::UploadFile(BSTR bstrFQFileName, BSTR bstrUploadScript, BSTR bstrScriptParameters) {
    return m_request->UploadFile(bstrFQFileName, bstrUploadScript, bstrScriptParameters);
}

OBJECT_ENTRY_AUTO(CLSID_RequestAgent, CRequestAgent)
