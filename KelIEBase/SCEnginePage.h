// The page engine behind the page object: one byte string (any bytes, NUL included) in the
// thread's ANSI code page, a pool of 10 cursor records, the start and end strings of the complex
// clip and its two cursor records. Positions, lengths and counts are byte counts; the buffer
// never grows past the largest signed 32-bit length.
#pragma once

#include <windows.h>
#include <oleauto.h>
#include <unknwn.h>

#include <memory>
#include <string>
#include <vector>

#include "SCEngineCursor.h"

namespace scengine {

class SCPage {
public:
    static const int kPoolSize = 10;

    SCPage() noexcept = default;
    virtual ~SCPage();
    SCPage(const SCPage&) = delete;
    SCPage& operator=(const SCPage&) = delete;

    // Creates the cursor records and issues the handles (E_OUTOFMEMORY when that fails).
    // pLifetime: the COM object whose references keep this page alive (null for none).
    HRESULT InitPage(IUnknown* pLifetime) noexcept;
    IUnknown* Lifetime() const noexcept { return m_pLifetime; }
    long PageHandle() const noexcept { return m_handle; }

    SCCursor* PoolRecord(int index) const noexcept { return m_pool[index].get(); }
    // The first pool record not in use (lowest index); null when all are.
    SCCursor* FirstFreeRecord() const noexcept;
    // The record when the handle names one of this page's pool records, else null.
    SCCursor* OwnPoolRecord(long handle) const noexcept;

    const std::string& Bytes() const noexcept { return m_buffer; }
    long Length() const noexcept { return static_cast<long>(m_buffer.size()); }

    // Appends the bytes, then puts every pool record at position 0. E_INVALIDARG when the length
    // would pass the largest signed 32-bit value (the page stays as it was).
    HRESULT AppendBytes(const char* bytes, size_t count) noexcept;
    // The same for the 8-bit text of a script's string.
    HRESULT AppendText(BSTR text) noexcept;
    // Appends the whole file; *code 0, -1 (cannot open, tell its size, or read it whole: then
    // nothing is appended) or -2 (seek failed). Positions stay.
    HRESULT ReadFile(const char* path, long* code) noexcept;
    // The buffer becomes a copy of the other page's. Positions stay.
    HRESULT CopyFrom(const SCPage& other) noexcept;
    // Left(position) + text + Right(length - position - count), each length limited to 0 ... the
    // buffer's length; no position of any record changes.
    HRESULT SpliceText(DWORD position, DWORD count, const std::string& text) noexcept;

    void ClearComplexClip() noexcept;
    HRESULT AddStartString(const std::string& text) noexcept;
    HRESULT AddEndString(const std::string& text) noexcept;
    void ResetClipCursors() noexcept;
    // The strings are kept for the clip but not searched: the end clip cursor goes to the start
    // clip cursor, becomes its selection end, and the start clip cursor's (empty) selection is the
    // result.
    HRESULT RunComplexClip(std::string* text) noexcept;

private:
    // Grows the buffer by `count` bytes that `write` fills, then resets the pool's positions.
    template <class Write>
    HRESULT Append(size_t count, Write write) noexcept;
    static HRESULT PushBack(std::vector<std::string>* list, const std::string& text) noexcept;

    std::unique_ptr<SCCursor> m_pool[kPoolSize];
    std::vector<std::string> m_startStrings;
    std::vector<std::string> m_endStrings;
    std::unique_ptr<SCCursor> m_startClip;
    std::unique_ptr<SCCursor> m_endClip;
    std::string m_buffer;
    long m_handle = 0;
    IUnknown* m_pLifetime = nullptr;
};

}  // namespace scengine
