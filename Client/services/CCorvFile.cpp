/*
 * Implements the scriptable file object's methods. Every method except PrivOpenFile first passes
 * CheckScriptableCaller with the object's site and runs inside CatchAtComBoundary under its own
 * name. The work then goes through CCorvFileBase's handle and conversion helpers. Read and Write
 * pass bytes straight through in CONV_NONE and otherwise convert between the file's bytes and text
 * with ConvertText. The three byte-order-mark methods work only while the file pointer is at
 * offset 0.
 */
#include "CCorvFile.h"

#include "CatchAtBoundary.h"
#include "CorvCliGuids.h"
#include "HttpHelpers.h"
#include "ScriptableCaller.h"

HRESULT WINAPI CCorvFile::UpdateRegistry(BOOL bRegister) {
    // The registry script of resource IDR_CORVFILE gets this class's CLSID text substituted for
    // its CLSID placeholder.
    ATL::_ATL_REGMAP_ENTRY entries[] = {{L"CLSID", CORVCLI_GUID_TEXT(CORVCLI_CLSID_CorvFile)}, {nullptr, nullptr}};
    return ATL::_pAtlModule->UpdateRegistryFromResource(IDR_CORVFILE, bRegister, entries);
}

HRESULT CCorvFile::CheckCaller() { return CheckScriptableCaller(m_spUnkSite, "CCorvFile", 0x1000); }

HRESULT CCorvFile::RequireStart() {
    ULONGLONG position = 0;
    // A pointer that cannot be read also counts as not at the start.
    if (!IsOpen() || !Position(&position) || position != 0) return E_UNEXPECTED;
    return S_OK;
}

STDMETHODIMP CCorvFile::get_ConversionMode(ECONVERSIONMODE* pMode) {
    return CatchAtComBoundary("CCorvFile::get_ConversionMode", [&]() -> HRESULT {
        if (HRESULT hr = CheckCaller(); FAILED(hr)) return hr;
        if (!pMode) return E_POINTER;
        *pMode = GetConversionMode();
        return S_OK;
    });
}

STDMETHODIMP CCorvFile::put_ConversionMode(ECONVERSIONMODE mode) {
    return CatchAtComBoundary("CCorvFile::put_ConversionMode", [&]() -> HRESULT {
        if (HRESULT hr = CheckCaller(); FAILED(hr)) return hr;
        return SetConversionMode(mode);
    });
}

STDMETHODIMP CCorvFile::SetFilePointer(LONG lDistanceToMove, EFPBASE eMoveMethod, LONG* plNewPosition) {
    return CatchAtComBoundary("CCorvFile::SetFilePointer", [&]() -> HRESULT {
        if (HRESULT hr = CheckCaller(); FAILED(hr)) return hr;
        if (!IsOpen()) return E_UNEXPECTED;
        LARGE_INTEGER distance, position = {};
        distance.QuadPart = lDistanceToMove;
        // The move method is passed through as the Win32 move method, and the signed 32-bit
        // distance is widened to 64 bits. plNewPosition is optional.
        if (!SetFilePointerEx(Handle(), distance, &position, static_cast<DWORD>(eMoveMethod)))
            return HResultFromWin32Error(GetLastError());
        if (plNewPosition) *plNewPosition = static_cast<LONG>(position.LowPart);
        return S_OK;
    });
}

STDMETHODIMP CCorvFile::Read(LONG lBytesToRead, BSTR* pbstrData) {
    return CatchAtComBoundary("CCorvFile::Read", [&]() -> HRESULT {
        if (HRESULT hr = CheckCaller(); FAILED(hr)) return hr;
        if (!pbstrData) return E_POINTER;
        *pbstrData = nullptr;
        if (!IsOpen()) return E_UNEXPECTED;
        // -1 asks for the rest of the file: ReadBytes takes it as the file's size and then cuts it
        // to what remains. Other negative counts are rejected, and 0 gives an empty string.
        if (lBytesToRead < -1) return E_INVALIDARG;
        CComBSTR bytes;
        LONG count = lBytesToRead;
        HRESULT hr = ReadBytes(&count, &bytes.m_str);
        if (FAILED(hr)) return hr;
        if (GetConversionMode() == CONV_NONE) {
            *pbstrData = bytes.Detach();
            return S_OK;
        }
        // The converted text is a new string; bytes frees the raw bytes when it goes out of scope.
        return ConvertText(Direction::BytesToText, bytes, pbstrData);
    });
}

STDMETHODIMP CCorvFile::Write(BSTR bstrData) {
    return CatchAtComBoundary("CCorvFile::Write", [&]() -> HRESULT {
        if (HRESULT hr = CheckCaller(); FAILED(hr)) return hr;
        if (!IsOpen()) return E_UNEXPECTED;
        if (GetConversionMode() == CONV_NONE)
            return WriteBytes(SysStringByteLen(bstrData), reinterpret_cast<const BYTE*>(bstrData));
        CComBSTR bytes;
        HRESULT hr = ConvertText(Direction::TextToBytes, bstrData, &bytes.m_str);
        if (FAILED(hr)) return hr;
        // Only the converted byte string is written, so in UTF-8 mode "é" writes 2 bytes.
        return WriteBytes(SysStringByteLen(bytes), reinterpret_cast<const BYTE*>(bytes.m_str));
    });
}

STDMETHODIMP CCorvFile::Close() {
    return CatchAtComBoundary("CCorvFile::Close", [&]() -> HRESULT {
        if (HRESULT hr = CheckCaller(); FAILED(hr)) return hr;
        return CloseFile();
    });
}

STDMETHODIMP CCorvFile::ReadBOM() {
    return CatchAtComBoundary("CCorvFile::ReadBOM", [&]() -> HRESULT {
        if (HRESULT hr = CheckCaller(); FAILED(hr)) return hr;
        if (HRESULT hr = RequireStart(); FAILED(hr)) return hr;
        BYTE mark[4] = {};
        DWORD got = 0;
        // Reads up to four bytes; a shorter file gives fewer in got, which the length checks below
        // allow for.
        if (!ReadFile(Handle(), mark, sizeof mark, &got, nullptr)) return HResultFromWin32Error(GetLastError());
        LONG length = 0;
        // A UTF-16LE mark (FF FE) or a UTF-8 mark (EF BB BF) is skipped. With no mark, the pointer
        // goes back to 0. The conversion mode is not changed by what is found.
        if (got >= 2 && mark[0] == 0xFF && mark[1] == 0xFE)
            length = 2;
        else if (got >= 3 && mark[0] == 0xEF && mark[1] == 0xBB && mark[2] == 0xBF)
            length = 3;
        LARGE_INTEGER to;
        to.QuadPart = length;
        return SetFilePointerEx(Handle(), to, nullptr, FILE_BEGIN) ? S_OK : HResultFromWin32Error(GetLastError());
    });
}

STDMETHODIMP CCorvFile::WriteUnicodeBOM() {
    return CatchAtComBoundary("CCorvFile::WriteUnicodeBOM", [&]() -> HRESULT {
        if (HRESULT hr = CheckCaller(); FAILED(hr)) return hr;
        if (HRESULT hr = RequireStart(); FAILED(hr)) return hr;
        static const BYTE kMark[] = {0xFF, 0xFE};
        // RequireStart above ensures the mark can only be the file's first bytes.
        return WriteBytes(sizeof kMark, kMark);
    });
}

STDMETHODIMP CCorvFile::WriteUTF8BOM() {
    return CatchAtComBoundary("CCorvFile::WriteUTF8BOM", [&]() -> HRESULT {
        if (HRESULT hr = CheckCaller(); FAILED(hr)) return hr;
        if (HRESULT hr = RequireStart(); FAILED(hr)) return hr;
        static const BYTE kMark[] = {0xEF, 0xBB, 0xBF};
        return WriteBytes(sizeof kMark, kMark);
    });
}

// The file is opened without the caller check, so only code holding the private interface can
// reach this.
STDMETHODIMP CCorvFile::PrivOpenFile(LPCSTR path, EACCESSMODE mode) { return OpenFile(path, mode); }

OBJECT_ENTRY_AUTO(CLSID_CorvFile, CCorvFile)
