// One cursor record of a page: a byte position in its page's buffer, the text it last copied, and
// the record its selection ends at. A record always belongs to the page that created it. The
// selection end is held by handle and looked up at each use, so a record of a page that is gone
// is simply not found.
#pragma once

#include <windows.h>

#include <string>

#include "SCHandleTable.h"

namespace scengine {

class SCPage;

class SCCursor {
public:
    explicit SCCursor(SCPage* page) noexcept : m_page(page) {}
    virtual ~SCCursor();
    SCCursor(const SCCursor&) = delete;
    SCCursor& operator=(const SCCursor&) = delete;

    // Issues the record's handle; false when memory runs out.
    bool Register(SCHandleTable::Kind kind) noexcept;
    long Handle() const noexcept { return m_handle; }

    bool InUse() const noexcept { return m_inUse != 0; }
    void SetInUse(bool inUse) noexcept { m_inUse = inUse ? 1 : 0; }
    DWORD Position() const noexcept { return m_position; }
    void SetPosition(DWORD position) noexcept { m_position = position; }
    SCPage* Page() const noexcept { return m_page; }
    const std::string& SelectionCopy() const noexcept { return m_selectionCopy; }
    long SelectionEnd() const noexcept { return m_selectionEnd; }
    void SetSelectionEnd(long handle) noexcept { m_selectionEnd = handle; }

    // The selection check: no selection end, -15; the end's page is not this record's (or is
    // gone), -16; the position not below the end's, -17; else 0 with *pEnd the end's position.
    long CheckSelection(DWORD* pEnd) const noexcept;

    // A bounded move: -10 below 0, -11 past the buffer's length (the position stays); else the
    // position becomes the target, which is the result.
    long MoveTo(long long target) noexcept;

    // The selected bytes (as far as the buffer reaches), kept as the selection copy; when the
    // check fails, an empty text and the copy as it was.
    HRESULT CopySelection(std::string* text, long* code);
    // The selection replaced by the text (an empty text deletes it); *code is the check's.
    HRESULT ReplaceSelection(const std::string& text, long* code);
    // The text pasted: over the one byte at the position without a selection end, else over the
    // selection.
    HRESULT Paste(const std::string& text, long* code);
    HRESULT Insert(const std::string& text);

private:
    LONG m_inUse = 0;
    DWORD m_position = 0;
    SCPage* m_page;
    std::string m_selectionCopy;
    long m_selectionEnd = 0;
    long m_handle = 0;
};

}  // namespace scengine
