/*
 * Implements the export directory's script methods. Each interface method but OpenEncryptedFile
 * first checks the calling page through CheckCaller. It then either hands the call unchanged to
 * m_agent, when FinalConstruct created one, or does the work in this process. Locally, names are
 * narrowed to ANSI and resolved by ResolveExportPath before any file API sees them, and Win32
 * failures come back as HRESULTs. The same methods run inside CatchAtComBoundary, so no C++
 * exception crosses COM. The only state is m_agent, fixed at construction.
 */
#include "CExportDirectory.h"

#include <vector>

#include "CatchAtBoundary.h"
#include "CorvCliGuids.h"
#include "ExportDirPath.h"
#include "HttpHelpers.h"
#include "RzUtils.h"
#include "ScriptableCaller.h"
#include "UploadScript.h"

namespace {

// One log category is passed to agent creation, to the caller check and to the upload script, so
// all of this class's lines share it.
const CorvLogLevel kLogCategory = 0x1000;

// Uses CStringA's wide-to-ANSI constructor with an explicit length, so a null BSTR gives an empty
// string.
CStringA Narrow(BSTR text) { return CStringA(text, text ? static_cast<int>(SysStringLen(text)) : 0); }

// Callers test for exactly S_OK, so any other result of ResolveExportPath, including another
// success code, counts as a refusal and is passed on.
HRESULT Resolve(BSTR name, CStringA* path) {
    *path = Narrow(name);
    return ResolveExportPath(path);
}

HRESULT LastWin32Error() { return HResultFromWin32Error(GetLastError()); }

// Goes FILETIME to SYSTEMTIME to OLE DATE with no local-time step, so the date stays in the UTC
// the file system reports. If either step fails, E_FAIL is returned and the VARIANT keeps its
// VT_EMPTY from the caller's VariantInit.
HRESULT FileTimeToDate(const FILETIME& time, VARIANT* result) {
    SYSTEMTIME system = {};
    DOUBLE date = 0;
    if (!FileTimeToSystemTime(&time, &system) || !SystemTimeToVariantTime(&system, &date)) return E_FAIL;
    result->vt = VT_DATE;
    result->date = date;
    return S_OK;
}

}  // namespace

HRESULT WINAPI CExportDirectory::UpdateRegistry(BOOL bRegister) {
    ATL::_ATL_REGMAP_ENTRY entries[] = {{L"CLSID", CORVCLI_GUID_TEXT(CORVCLI_CLSID_ExportDirectory)}, {nullptr, nullptr}};
    return ATL::_pAtlModule->UpdateRegistryFromResource(IDR_EXPORTDIRECTORY, bRegister, entries);
}

// Sets m_agent inside Protected-Mode Internet Explorer; elsewhere it stays null and every method
// works locally. A failing HRESULT here makes the object's creation fail.
HRESULT CExportDirectory::FinalConstruct() {
    return CatchAtComBoundary("CExportDirectory::FinalConstruct", [&]() -> HRESULT {
        return CreateAgentInProtectedMode(CLSID_ExportDirectoryAgent, IID_IExportDirectoryAgent,
                                          reinterpret_cast<void**>(&m_agent), "CExportDirectory", "ExportDirectoryAgent",
                                          kLogCategory);
    });
}

// m_spUnkSite is the site the container set through IObjectWithSite, so the check judges the page
// that hosts this object.
HRESULT CExportDirectory::CheckCaller() { return CheckScriptableCaller(m_spUnkSite, "CExportDirectory", kLogCategory); }

HRESULT CExportDirectory::ResolvePathPair(BSTR first, BSTR second, CStringA* firstPath, CStringA* secondPath) {
    // Both names are checked for emptiness before either is resolved, and SysStringLen of a null
    // BSTR is 0, so a null name is refused the same way.
    if (SysStringLen(first) == 0 || SysStringLen(second) == 0) return E_INVALIDARG;
    HRESULT hr = Resolve(first, firstPath);
    if (hr != S_OK) return hr;
    return Resolve(second, secondPath);
}

STDMETHODIMP CExportDirectory::ListFiles(VARIANT varFileMask, VARIANT* pvarFiles) {
    return CatchAtComBoundary("CExportDirectory::ListFiles", [&]() -> HRESULT {
        if (HRESULT hr = CheckCaller(); FAILED(hr)) return hr;
        if (!pvarFiles) return E_POINTER;
        // The caller's slot is cleared before either path fills it.
        VariantInit(pvarFiles);
        if (m_agent) return m_agent->ListFiles(varFileMask, pvarFiles);
        CStringA exportDir;
        RzUtilsGetExportDir(&exportDir, true);
        // Only a non-empty BSTR counts as a mask; any other VARIANT, such as VT_EMPTY for an
        // omitted argument, lists "*.*".
        const bool masked = varFileMask.vt == VT_BSTR && SysStringLen(varFileMask.bstrVal) != 0;
        // The mask is appended to the directory as given: "DOV*.xml" gives <exportdir>DOV*.xml.
        // The whole pattern, not only the mask, is then validated.
        const CStringA pattern = exportDir + (masked ? Narrow(varFileMask.bstrVal) : CStringA("*.*"));
        if (ValidateExportDirPattern(pattern) != S_OK) return E_INVALIDARG;

        std::vector<CComBSTR> names;
        WIN32_FIND_DATAA data;
        // No match or a failed search gives an empty array, not an error.
        HANDLE search = FindFirstFileA(pattern, &data);
        if (search != INVALID_HANDLE_VALUE) {
            do {
                // Subdirectories are skipped, and the names come back without the directory part.
                if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.emplace_back(data.cFileName);
            } while (FindNextFileA(search, &data));
            FindClose(search);
        }
        // A zero-based vector of VARIANTs, the form script arrays read; its length is fixed from
        // the collected count before it is filled.
        SAFEARRAY* array = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(names.size()));
        if (!array) return E_OUTOFMEMORY;
        for (LONG i = 0; i < static_cast<LONG>(names.size()); ++i) {
            VARIANT element;
            element.vt = VT_BSTR;
            element.bstrVal = names[static_cast<size_t>(i)].m_str;
            // A null bstrVal means the CComBSTR could not allocate. SafeArrayPutElement copies the
            // VARIANT, so the vector still frees its own strings, and any failure destroys the
            // partly filled array.
            if (!element.bstrVal || FAILED(SafeArrayPutElement(array, &i, &element))) {
                SafeArrayDestroy(array);
                return E_OUTOFMEMORY;
            }
        }
        pvarFiles->vt = VT_ARRAY | VT_VARIANT;
        pvarFiles->parray = array;
        return S_OK;
    });
}

STDMETHODIMP CExportDirectory::FileInfo(BSTR bstrFilename, BSTR bstrAttributeName, VARIANT* pvarAttributeValue) {
    return CatchAtComBoundary("CExportDirectory::FileInfo", [&]() -> HRESULT {
        if (HRESULT hr = CheckCaller(); FAILED(hr)) return hr;
        if (!pvarAttributeValue) return E_POINTER;
        if (m_agent) {
            VariantInit(pvarAttributeValue);
            return m_agent->FileInfo(bstrFilename, bstrAttributeName, pvarAttributeValue);
        }
        CStringA path;
        HRESULT hr = Resolve(bstrFilename, &path);
        if (hr != S_OK) return hr;
        // The VARIANT is cleared only after the name resolves, so a refused name leaves the
        // caller's VARIANT as it was passed.
        VariantInit(pvarAttributeValue);
        WIN32_FILE_ATTRIBUTE_DATA data = {};
        // Any failure to read the attributes, not only a missing file, is reported as
        // ERROR_FILE_NOT_FOUND.
        if (!GetFileAttributesExA(path, GetFileExInfoStandard, &data)) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
        CStringA attribute = Narrow(bstrAttributeName);
        // Attribute names match in any case: "Size" and "SIZE" both reach the size branch.
        attribute.MakeLower();
        if (attribute == "size") {
            pvarAttributeValue->vt = VT_UI8;
            // The two 32-bit halves form one 64-bit size: high 1 and low 5 give 4294967301 bytes.
            pvarAttributeValue->ullVal = (static_cast<ULONGLONG>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
            return S_OK;
        }
        if (attribute == "attributes") {
            pvarAttributeValue->vt = VT_UI4;
            pvarAttributeValue->ulVal = data.dwFileAttributes;
            return S_OK;
        }
        if (attribute == "createtime") return FileTimeToDate(data.ftCreationTime, pvarAttributeValue);
        if (attribute == "modifytime") return FileTimeToDate(data.ftLastWriteTime, pvarAttributeValue);
        if (attribute == "accesstime") return FileTimeToDate(data.ftLastAccessTime, pvarAttributeValue);
        // An attribute not named above gives E_INVALIDARG, with the VARIANT still VT_EMPTY.
        return E_INVALIDARG;
    });
}

STDMETHODIMP CExportDirectory::OpenFile(BSTR bstrFilename, EACCESSMODE eAccessMode, IDispatch** ppDispFile) {
    return CatchAtComBoundary("CExportDirectory::OpenFile", [&]() -> HRESULT {
        if (HRESULT hr = CheckCaller(); FAILED(hr)) return hr;
        if (!ppDispFile) return E_POINTER;
        *ppDispFile = nullptr;
        if (m_agent) return m_agent->OpenFile(bstrFilename, eAccessMode, ppDispFile);
        // The empty-name check runs only on the local path, before resolution.
        if (SysStringLen(bstrFilename) == 0) return E_INVALIDARG;
        CStringA path;
        HRESULT hr = Resolve(bstrFilename, &path);
        if (hr != S_OK) return hr;
        CComPtr<ICorvFilePriv> file;
        // The file is created as a CorvFile and opened through its private interface with the
        // resolved path and the caller's access mode; only its IDispatch goes back to the page.
        hr = file.CoCreateInstance(CLSID_CorvFile, nullptr, CLSCTX_ALL);
        if (FAILED(hr)) return hr;
        hr = file->PrivOpenFile(path, eAccessMode);
        if (FAILED(hr)) return hr;
        // QueryInterface adds the caller's reference, and the CComPtr releases the creating one on
        // return.
        return file->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(ppDispFile));
    });
}

STDMETHODIMP CExportDirectory::OpenEncryptedFile(BSTR, IDispatch*, EACCESSMODE, IDispatch** ppDispEncFile) {
    // There is no caller check, agent call or exception guard here: the method only clears the out
    // pointer and reports E_NOTIMPL.
    if (ppDispEncFile) *ppDispEncFile = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP CExportDirectory::CopyFile(BSTR bstrExistingFileName, BSTR bstrNewFileName, VARIANT varOverwriteExisting) {
    return CatchAtComBoundary("CExportDirectory::CopyFile", [&]() -> HRESULT {
        if (HRESULT hr = CheckCaller(); FAILED(hr)) return hr;
        if (m_agent) return m_agent->CopyFile(bstrExistingFileName, bstrNewFileName, varOverwriteExisting);
        CStringA from, to;
        HRESULT hr = ResolvePathPair(bstrExistingFileName, bstrNewFileName, &from, &to);
        if (hr != S_OK) return hr;
        // Only a VT_BOOL holding VARIANT_TRUE allows overwriting; an omitted argument, a number or
        // a string all keep an existing target.
        const bool overwrite = varOverwriteExisting.vt == VT_BOOL && varOverwriteExisting.boolVal == VARIANT_TRUE;
        // CopyFileA's third argument means "fail if exists", hence the inverted flag. A refused
        // copy returns its Win32 error, such as ERROR_FILE_EXISTS, as an HRESULT.
        return ::CopyFileA(from, to, overwrite ? FALSE : TRUE) ? S_OK : LastWin32Error();
    });
}

STDMETHODIMP CExportDirectory::RenameFile(BSTR bstrExistingFileName, BSTR bstrNewFileName) {
    return CatchAtComBoundary("CExportDirectory::RenameFile", [&]() -> HRESULT {
        if (HRESULT hr = CheckCaller(); FAILED(hr)) return hr;
        if (m_agent) return m_agent->RenameFile(bstrExistingFileName, bstrNewFileName);
        CStringA from, to;
        HRESULT hr = ResolvePathPair(bstrExistingFileName, bstrNewFileName, &from, &to);
        if (hr != S_OK) return hr;
        // MoveFileA does not replace an existing target, so renaming onto a taken name fails with
        // its Win32 error.
        return ::MoveFileA(from, to) ? S_OK : LastWin32Error();
    });
}

STDMETHODIMP CExportDirectory::DeleteFile(BSTR bstrFilename) {
    return CatchAtComBoundary("CExportDirectory::DeleteFile", [&]() -> HRESULT {
        if (HRESULT hr = CheckCaller(); FAILED(hr)) return hr;
        if (m_agent) return m_agent->DeleteFile(bstrFilename);
        // As in OpenFile, an empty name is refused only on the local path.
        if (SysStringLen(bstrFilename) == 0) return E_INVALIDARG;
        CStringA path;
        HRESULT hr = Resolve(bstrFilename, &path);
        if (hr != S_OK) return hr;
        return ::DeleteFileA(path) ? S_OK : LastWin32Error();
    });
}

STDMETHODIMP CExportDirectory::UploadFile(BSTR bstrFilename, BSTR bstrUploadScript, BSTR bstrScriptParameters) {
    return CatchAtComBoundary("CExportDirectory::UploadFile", [&]() -> HRESULT {
        // The caller's page is judged here: the agent cannot see it.
        if (HRESULT hr = CheckCaller(); FAILED(hr)) return hr;
        if (m_agent) return m_agent->UploadFile(bstrFilename, bstrUploadScript, bstrScriptParameters);
        // Built once per process on first use; it gives RunUploadScript this method's name, the
        // class's log category and the "CVU" tag.
        static const UploadScriptCaller kCaller = {"CExportDirectory::UploadFile", kLogCategory, "CVU"};
        return RunUploadScript(kCaller, bstrFilename, bstrUploadScript, bstrScriptParameters);
    });
}

OBJECT_ENTRY_AUTO(CLSID_ExportDirectory, CExportDirectory)
