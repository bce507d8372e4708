// The result codes of the page buffer and cursor objects. They travel in a method's result
// (plErrorCode, index), never as its HRESULT.
#pragma once

namespace scengine {

enum SCErrorCode : long {
    SCERR_SUCCESS = 0,
    SCERR_FILE = -1,                     // cannot be opened, its size cannot be told, or read short
    SCERR_SEEK = -2,                     // seeking in the file failed
    SCERR_BEFORE_START = -10,            // the move would go before the start of the buffer
    SCERR_PAST_END = -11,                // the move would go past the end of the buffer
    SCERR_OTHER_PAGE = -13,              // the other cursor is on another page
    SCERR_NO_SELECTION_END = -15,        // the cursor has no selection end
    SCERR_SELECTION_OTHER_PAGE = -16,    // the selection end is on another page, or gone
    SCERR_SELECTION_NOT_AFTER = -17,     // the selection end does not lie after the position
};

}  // namespace scengine
