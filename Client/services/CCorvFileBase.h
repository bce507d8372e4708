// The file-handle part of a file object of the export directory: one handle, opened without
// sharing (nothing else reads, writes or renames the file while it is open), and the conversion
// mode by which text is read and written.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include "CorvCli.h"
#include "ScopedHandle.h"

class CCorvFileBase {
public:
    enum class Direction { TextToBytes, BytesToText };

    CCorvFileBase() = default;
    CCorvFileBase(const CCorvFileBase&) = delete;
    CCorvFileBase& operator=(const CCorvFileBase&) = delete;

    // *count bytes (-1: the file's size) into a new byte string, cut to what remains after the
    // file pointer before anything is allocated; *count returns the bytes read.
    virtual HRESULT ReadBytes(LONG* count, BSTR* bytes);
    virtual HRESULT WriteBytes(DWORD count, const BYTE* bytes);
    // A byte string to text or text to a byte string, by the conversion mode (UTF-8, else the
    // thread's ANSI code page).
    virtual HRESULT ConvertText(Direction direction, BSTR input, BSTR* output);
    virtual ~CCorvFileBase() = default;
    virtual ECONVERSIONMODE GetConversionMode() const { return m_conversionMode; }
    // CONV_NONE, CONV_FILEISUTF8 and CONV_FILEISANSI; anything else E_INVALIDARG.
    virtual HRESULT SetConversionMode(ECONVERSIONMODE mode);
    virtual HRESULT CloseFile();
    // E_UNEXPECTED when a file is open; E_INVALIDARG for a mode outside 1 to 4.
    virtual HRESULT OpenFile(const char* path, EACCESSMODE mode);

protected:
    bool IsOpen() const { return m_file.IsValid(); }
    HANDLE Handle() const { return m_file.Get(); }
    // The file pointer; false on failure.
    bool Position(ULONGLONG* position) const;

private:
    CScopedHandle m_file;
    HANDLE m_transaction = nullptr;  // files are opened without a transaction
    ECONVERSIONMODE m_conversionMode = CONV_NONE;
};
