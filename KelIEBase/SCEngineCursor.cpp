/*
 * Implements the cursor record's behaviour. It covers handle registration and removal, the
 * selection check, bounded moves, and selection edits that go through the page's SpliceText. Each
 * edit runs CheckSelection first and reports its code through *code. The HRESULT reflects only the
 * copy or the splice.
 */
#include "SCEngineCursor.h"

#include <algorithm>
#include <new>

#include "SCEnginePage.h"
#include "SCErrorCode.h"

namespace scengine {

// Removing the handle means later lookups return null instead of this record.
SCCursor::~SCCursor() { SCHandleTable::Remove(m_handle); }

bool SCCursor::Register(SCHandleTable::Kind kind) noexcept {
    m_handle = SCHandleTable::AddRecord(this, kind);
    return m_handle != 0;
}

long SCCursor::CheckSelection(DWORD* pEnd) const noexcept {
    if (m_selectionEnd == 0) return SCERR_NO_SELECTION_END;
    // FindRecord takes any kind of record, so a clip record can serve as the selection end.
    const SCCursor* end = SCHandleTable::FindRecord(m_selectionEnd);
    if (!end || end->Page() != m_page) return SCERR_SELECTION_OTHER_PAGE;
    // The position must be strictly below the end: position 4 with end 4 gives -17.
    if (m_position >= end->Position()) return SCERR_SELECTION_NOT_AFTER;
    *pEnd = end->Position();
    return SCERR_SUCCESS;
}

long SCCursor::MoveTo(long long target) noexcept {
    if (target < 0) return SCERR_BEFORE_START;
    if (target > m_page->Length()) return SCERR_PAST_END;
    m_position = static_cast<DWORD>(target);
    return static_cast<long>(target);
}

HRESULT SCCursor::CopySelection(std::string* text, long* code) {
    text->clear();
    DWORD end = 0;
    *code = CheckSelection(&end);
    if (*code != SCERR_SUCCESS) return S_OK;
    const std::string& buffer = m_page->Bytes();
    // Both ends are clamped to the buffer: position 8 and end 12 on a 10-byte buffer copy bytes 8
    // and 9.
    const size_t first = (std::min)(static_cast<size_t>(m_position), buffer.size());
    const size_t last = (std::min)(static_cast<size_t>(end), buffer.size());
    try {
        text->assign(buffer, first, last - first);
        // The kept copy changes only when the copy succeeds.
        m_selectionCopy = *text;
    } catch (const std::bad_alloc&) {
        text->clear();
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT SCCursor::ReplaceSelection(const std::string& text, long* code) {
    DWORD end = 0;
    *code = CheckSelection(&end);
    if (*code != SCERR_SUCCESS) return S_OK;
    return m_page->SpliceText(m_position, end - m_position, text);
}

HRESULT SCCursor::Paste(const std::string& text, long* code) {
    DWORD end = 0;
    *code = CheckSelection(&end);
    if (*code == SCERR_NO_SELECTION_END) {
        *code = SCERR_SUCCESS;
        // At the end of the buffer there is no byte to replace, so SpliceText just appends the
        // text.
        return m_page->SpliceText(m_position, 1, text);
    }
    if (*code != SCERR_SUCCESS) return S_OK;
    return m_page->SpliceText(m_position, end - m_position, text);
}

HRESULT SCCursor::Insert(const std::string& text) { return m_page->SpliceText(m_position, 0, text); }

}  // namespace scengine
