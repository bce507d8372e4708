/*
 * Implements the page engine. InitPage creates the ten pool records and two clip records and
 * registers each in SCHandleTable, then registers the page. Each record's destructor, and the
 * page's, removes its own handle. The buffer changes through Append (for bytes and script text),
 * ReadFile, CopyFrom and SpliceText. Append, ReadFile and SpliceText check growth against INT_MAX
 * first. Only Append resets the pool positions. The complex-clip routines drive the two clip
 * records through the same selection copy that the cursor records use.
 */
#include "SCEnginePage.h"

#include <limits.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <new>

#include "SCErrorCode.h"
#include "SCFile.h"
#include "SCText.h"

namespace scengine {

namespace {

const size_t kMaxLength = INT_MAX;

// How many more bytes the buffer can take.
size_t RoomLeft(const std::string& buffer) { return kMaxLength - buffer.size(); }

}  // namespace

SCPage::~SCPage() { SCHandleTable::Remove(m_handle); }

// Call this before any other use; on failure, the records created so far keep their handles and
// the page handle stays 0.
HRESULT SCPage::InitPage(IUnknown* pLifetime) noexcept {
    m_pLifetime = pLifetime;
    for (auto& record : m_pool) {
        // Pool records are registered as PoolRecord, which lets FindPoolRecord tell them apart
        // from the clip records.
        record.reset(new (std::nothrow) SCCursor(this));
        if (!record || !record->Register(SCHandleTable::Kind::PoolRecord)) return E_OUTOFMEMORY;
    }
    for (auto* clip : {&m_startClip, &m_endClip}) {
        // The clip records are registered as ClipRecord, so cursor objects cannot bind to them.
        clip->reset(new (std::nothrow) SCCursor(this));
        if (!*clip || !(*clip)->Register(SCHandleTable::Kind::ClipRecord)) return E_OUTOFMEMORY;
    }
    m_handle = SCHandleTable::AddPage(this);
    return m_handle ? S_OK : E_OUTOFMEMORY;
}

SCCursor* SCPage::FirstFreeRecord() const noexcept {
    for (const auto& record : m_pool) {
        if (!record->InUse()) return record.get();
    }
    return nullptr;
}

SCCursor* SCPage::OwnPoolRecord(long handle) const noexcept {
    SCCursor* record = SCHandleTable::FindPoolRecord(handle);
    return record && record->Page() == this ? record : nullptr;
}

template <class Write>
HRESULT SCPage::Append(size_t count, Write write) noexcept {
    // Room is checked before resizing: with INT_MAX-5 bytes held, a count of 6 returns
    // E_INVALIDARG and the buffer stays as it was.
    if (count > RoomLeft(m_buffer)) return E_INVALIDARG;
    const size_t before = m_buffer.size();
    try {
        m_buffer.resize(before + count);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    write(&m_buffer[before]);
    // Every append puts the pool records at 0; the clip records keep their positions.
    for (auto& record : m_pool) record->SetPosition(0);
    return S_OK;
}

HRESULT SCPage::AppendBytes(const char* bytes, size_t count) noexcept {
    return Append(count, [&](char* out) { memcpy(out, bytes, count); });
}

HRESULT SCPage::AppendText(BSTR text) noexcept {
    // The byte length PageTextLength reports is both the growth and the length handed to
    // WritePageText.
    const int length = PageTextLength(text);
    return Append(length, [&](char* out) { WritePageText(text, out, length); });
}

HRESULT SCPage::ReadFile(const char* path, long* code) noexcept {
    StdioFile file(fopen(path, "rb"));
    *code = SCERR_FILE;
    if (!file) return S_OK;
    *code = SCERR_SEEK;
    if (fseek(file.get(), 0, SEEK_END) != 0) return S_OK;
    const long size = ftell(file.get());
    *code = SCERR_FILE;
    if (size < 0) return S_OK;
    *code = SCERR_SEEK;
    if (fseek(file.get(), 0, SEEK_SET) != 0) return S_OK;
    // A file larger than the room left returns E_INVALIDARG before the buffer grows.
    if (static_cast<size_t>(size) > RoomLeft(m_buffer)) return E_INVALIDARG;
    const size_t before = m_buffer.size();
    try {
        m_buffer.resize(before + size);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    const size_t read = fread(&m_buffer[before], 1, size, file.get());
    *code = SCERR_SUCCESS;
    // A short read shrinks the buffer back to its old size, so nothing is appended.
    if (read != static_cast<size_t>(size)) {
        m_buffer.resize(before);
        *code = SCERR_FILE;
    }
    return S_OK;
}

HRESULT SCPage::CopyFrom(const SCPage& other) noexcept {
    // Copying a page onto itself does nothing.
    if (&other == this) return S_OK;
    try {
        m_buffer = other.m_buffer;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT SCPage::SpliceText(DWORD position, DWORD count, const std::string& text) noexcept {
    const long long length = static_cast<long long>(m_buffer.size());
    const long long left = (std::min)(static_cast<long long>(position), length);
    // Length 10, position 3, count 4 gives left 3, right 3 and replaced 4; position 12, count 2
    // gives left 10, right 0 and replaced 0, an append.
    const long long right = (std::max)(0LL, (std::min)(length - position - count, length));
    const size_t replaced = static_cast<size_t>(length - left - right);
    // The room check applies only when the text is longer than the span it replaces.
    if (text.size() > replaced && text.size() - replaced > RoomLeft(m_buffer)) return E_INVALIDARG;
    try {
        m_buffer.replace(static_cast<size_t>(left), replaced, text);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

void SCPage::ClearComplexClip() noexcept {
    m_startStrings.clear();
    m_endStrings.clear();
}

HRESULT SCPage::AddStartString(const std::string& text) noexcept { return PushBack(&m_startStrings, text); }

HRESULT SCPage::AddEndString(const std::string& text) noexcept { return PushBack(&m_endStrings, text); }

HRESULT SCPage::PushBack(std::vector<std::string>* list, const std::string& text) noexcept {
    try {
        list->push_back(text);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

void SCPage::ResetClipCursors() noexcept {
    m_startClip->SetPosition(0);
    m_endClip->SetPosition(0);
}

HRESULT SCPage::RunComplexClip(std::string* text) noexcept {
    // The end clip sits at the start clip's position, so the check finds the position not below
    // the end: the text comes back empty with S_OK, and the code is dropped.
    m_endClip->SetPosition(m_startClip->Position());
    m_startClip->SetSelectionEnd(m_endClip->Handle());
    long code = SCERR_SUCCESS;
    return m_startClip->CopySelection(text, &code);
}

}  // namespace scengine
