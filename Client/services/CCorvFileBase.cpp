/*
 * Holds the file-handle operations behind the file object: opening by access mode, reading into
 * and writing from byte strings, and converting between byte strings and text by the conversion
 * mode. A byte string is a BSTR whose byte length counts the file's bytes, which is what ReadBytes
 * produces and what ConvertText reads on its byte side. ReadBytes, CloseFile and a non-empty
 * WriteBytes need an open file, while OpenFile needs a closed one.
 */
#include "CCorvFileBase.h"

#include "HttpHelpers.h"

bool CCorvFileBase::Position(ULONGLONG* position) const {
    LARGE_INTEGER none = {}, at = {};
    // Moving by zero from FILE_CURRENT reads the pointer without changing it.
    if (!SetFilePointerEx(m_file.Get(), none, &at, FILE_CURRENT)) return false;
    *position = static_cast<ULONGLONG>(at.QuadPart);
    return true;
}

HRESULT CCorvFileBase::ReadBytes(LONG* count, BSTR* bytes) {
    *bytes = nullptr;
    if (!IsOpen()) return E_UNEXPECTED;
    LARGE_INTEGER size = {};
    ULONGLONG position = 0;
    if (!GetFileSizeEx(m_file.Get(), &size) || !Position(&position)) return HResultFromWin32Error(GetLastError());
    // The request is cut to what remains after the pointer. For a 100-byte file at position 60, -1
    // asks for 100 and is cut to 40, while 10 stays 10; at or past the end, 0 bytes are read.
    DWORD wanted = *count == -1 ? static_cast<DWORD>(size.LowPart) : static_cast<DWORD>(*count);
    const ULONGLONG left = static_cast<ULONGLONG>(size.QuadPart) > position ? size.QuadPart - position : 0;
    if (wanted > left) wanted = static_cast<DWORD>(left);
    *bytes = SysAllocStringByteLen(nullptr, wanted);
    if (!*bytes) return E_OUTOFMEMORY;
    DWORD got = 0;
    // With nothing wanted, ReadFile is skipped and an empty byte string with *count 0 is returned.
    // On a failed read the buffer is freed and *bytes is left null.
    if (wanted && !ReadFile(m_file.Get(), *bytes, wanted, &got, nullptr)) {
        const DWORD error = GetLastError();
        SysFreeString(*bytes);
        *bytes = nullptr;
        return HResultFromWin32Error(error);
    }
    // A short read is copied into an exact-size string, so its byte length matches *count.
    if (got < wanted) {
        BSTR cut = SysAllocStringByteLen(reinterpret_cast<const char*>(*bytes), got);
        SysFreeString(*bytes);
        *bytes = cut;
        if (!cut) return E_OUTOFMEMORY;
    }
    *count = static_cast<LONG>(got);
    return S_OK;
}

HRESULT CCorvFileBase::WriteBytes(DWORD count, const BYTE* bytes) {
    // An empty write succeeds even without an open file.
    if (count == 0) return S_OK;
    if (!IsOpen()) return E_UNEXPECTED;
    DWORD written = 0;
    if (!WriteFile(m_file.Get(), bytes, count, &written, nullptr)) return HResultFromWin32Error(GetLastError());
    // A partial write is reported as ERROR_WRITE_FAULT.
    return written == count ? S_OK : HRESULT_FROM_WIN32(ERROR_WRITE_FAULT);
}

HRESULT CCorvFileBase::ConvertText(Direction direction, BSTR input, BSTR* output) {
    *output = nullptr;
    // Any mode other than CONV_FILEISUTF8 uses the thread's ANSI code page.
    const UINT codePage = m_conversionMode == CONV_FILEISUTF8 ? CP_UTF8 : CP_THREAD_ACP;
    if (direction == Direction::TextToBytes) {
        const int length = static_cast<int>(SysStringLen(input));
        // A two-pass conversion: the first call sizes the output and the second fills exactly n
        // bytes. Empty input, or a conversion that returns 0, yields an empty string with S_OK.
        const int n = length ? WideCharToMultiByte(codePage, 0, input, length, nullptr, 0, nullptr, nullptr) : 0;
        *output = SysAllocStringByteLen(nullptr, static_cast<UINT>(n));
        if (!*output) return E_OUTOFMEMORY;
        if (n) WideCharToMultiByte(codePage, 0, input, length, reinterpret_cast<char*>(*output), n, nullptr, nullptr);
        return S_OK;
    }
    const int length = static_cast<int>(SysStringByteLen(input));
    const char* text = reinterpret_cast<const char*>(input);
    // The input is measured in bytes and the output in UTF-16 units: the UTF-8 bytes C3 A9 (2
    // bytes) give one character.
    const int n = length ? MultiByteToWideChar(codePage, 0, text, length, nullptr, 0) : 0;
    *output = SysAllocStringLen(nullptr, static_cast<UINT>(n));
    if (!*output) return E_OUTOFMEMORY;
    if (n) MultiByteToWideChar(codePage, 0, text, length, *output, n);
    return S_OK;
}

HRESULT CCorvFileBase::SetConversionMode(ECONVERSIONMODE mode) {
    // A rejected mode leaves the current mode unchanged.
    if (mode != CONV_NONE && mode != CONV_FILEISUTF8 && mode != CONV_FILEISANSI) return E_INVALIDARG;
    m_conversionMode = mode;
    return S_OK;
}

HRESULT CCorvFileBase::CloseFile() {
    if (!IsOpen()) return E_UNEXPECTED;
    // The handle is closed, so IsOpen is false afterwards and OpenFile can be called again.
    m_file.Close();
    return S_OK;
}

HRESULT CCorvFileBase::OpenFile(const char* path, EACCESSMODE mode) {
    if (IsOpen()) return E_UNEXPECTED;
    DWORD access = 0, creation = 0;
    switch (mode) {
        // Read needs an existing file. The other modes create a missing file and keep an existing
        // file's contents, since OPEN_ALWAYS does not truncate. Append opens with
        // FILE_APPEND_DATA, so every write goes to the end wherever the pointer is.
        case ACCESS_READ: access = GENERIC_READ; creation = OPEN_EXISTING; break;
        case ACCESS_WRITE: access = GENERIC_WRITE; creation = OPEN_ALWAYS; break;
        case ACCESS_READWRITE: access = GENERIC_READ | GENERIC_WRITE; creation = OPEN_ALWAYS; break;
        case ACCESS_APPEND: access = GENERIC_READ | FILE_APPEND_DATA; creation = OPEN_ALWAYS; break;
        default: return E_INVALIDARG;
    }
    (void)m_transaction;
    // Share mode 0 makes this fail with a sharing violation while any other handle, including
    // another file object's, has the file open.
    m_file.Reset(CreateFileA(path, access, 0, nullptr, creation, FILE_ATTRIBUTE_NORMAL, nullptr));
    return m_file.IsValid() ? S_OK : HResultFromWin32Error(GetLastError());
}
