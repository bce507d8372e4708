/*
 * Implements the export-directory agent as a thin wrapper: FinalConstruct creates an
 * ExportDirectory object, every method calls the same method on it, and FinalRelease lets it go.
 * Methods with an out pointer reject null first; the others pass their arguments straight on.
 */
#include "CExportDirectoryAgent.h"

#include "CorvCliGuids.h"

HRESULT WINAPI CExportDirectoryAgent::UpdateRegistry(BOOL bRegister) {
    ATL::_ATL_REGMAP_ENTRY entries[] = {{L"CLSID", CORVCLI_GUID_TEXT(CORVUSER_CLSID_ExportDirectoryAgent)},
                                        {nullptr, nullptr}};
    return ATL::_pAtlModule->UpdateRegistryFromResource(IDR_EXPORTDIRECTORYAGENT, bRegister, entries);
}

HRESULT CExportDirectoryAgent::FinalConstruct() {
    // A failure here makes the agent's creation fail, which CAgentCreator reports as
    // E_OUTOFMEMORY; the forwarding methods therefore rely on m_directory being set.
    return m_directory.CoCreateInstance(CLSID_ExportDirectory, nullptr, CLSCTX_ALL);
}

void CExportDirectoryAgent::FinalRelease() { m_directory.Release(); }

STDMETHODIMP CExportDirectoryAgent::ListFiles(VARIANT varFileMask, VARIANT* pvarFiles) {
    // The null check comes first, so the inner object never receives a null out pointer.
    if (!pvarFiles) return E_POINTER;
    return m_directory->ListFiles(varFileMask, pvarFiles);
}

STDMETHODIMP CExportDirectoryAgent::FileInfo(BSTR bstrFilename, BSTR bstrAttributeName, VARIANT* pvarAttributeValue) {
    if (!pvarAttributeValue) return E_POINTER;
    return m_directory->FileInfo(bstrFilename, bstrAttributeName, pvarAttributeValue);
}

STDMETHODIMP CExportDirectoryAgent::OpenFile(BSTR bstrFilename, EACCESSMODE eAccessMode, IDispatch** ppDispFile) {
    if (!ppDispFile) return E_POINTER;
    return m_directory->OpenFile(bstrFilename, eAccessMode, ppDispFile);
}

// CopyFile, RenameFile, DeleteFile and UploadFile have no out pointer and so no check; their
// results come back unchanged.
STDMETHODIMP CExportDirectoryAgent::CopyFile(BSTR bstrExistingFileName, BSTR bstrNewFileName,
                                             VARIANT varOverwriteExisting) {
    return m_directory->CopyFile(bstrExistingFileName, bstrNewFileName, varOverwriteExisting);
}

STDMETHODIMP CExportDirectoryAgent::RenameFile(BSTR bstrExistingFileName, BSTR bstrNewFileName) {
    return m_directory->RenameFile(bstrExistingFileName, bstrNewFileName);
}

STDMETHODIMP CExportDirectoryAgent::DeleteFile(BSTR bstrFilename) { return m_directory->DeleteFile(bstrFilename); }

STDMETHODIMP CExportDirectoryAgent::UploadFile(BSTR bstrFilename, BSTR bstrUploadScript, BSTR bstrScriptParameters) {
    return m_directory->UploadFile(bstrFilename, bstrUploadScript, bstrScriptParameters);
}

OBJECT_ENTRY_AUTO(CLSID_ExportDirectoryAgent, CExportDirectoryAgent)
