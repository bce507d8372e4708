// The 32-bit handles by which scripts name pages and cursor records and pass them from one object
// to another. A handle is nonzero and positive, the same for its object's whole life, and unique
// among the live objects of the process. It resolves only on the thread that created its object:
// the objects are apartment-threaded, so another thread must not touch them.
#pragma once

#include <windows.h>

namespace scengine {

class SCPage;
class SCCursor;

class SCHandleTable {
public:
    // A pool record is one of the 10 that scripts obtain and name; a clip record is one of a
    // page's own, which no script can name.
    enum class Kind { Page, PoolRecord, ClipRecord };

    // A new handle for the object; 0 when memory runs out.
    static long AddPage(SCPage* page) noexcept;
    static long AddRecord(SCCursor* record, Kind kind) noexcept;
    static void Remove(long handle) noexcept;

    // The live object of the calling thread that the handle names; null for anything else.
    static SCPage* FindPage(long handle) noexcept;
    static SCCursor* FindPoolRecord(long handle) noexcept;
    // A pool or clip record (a selection end may be either).
    static SCCursor* FindRecord(long handle) noexcept;

private:
    static long Add(Kind kind, void* object) noexcept;
    static void* Find(long handle, bool (*accept)(Kind)) noexcept;
};

}  // namespace scengine
