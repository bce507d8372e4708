#include "SCHandleTable.h"

#include <mutex>
#include <new>
#include <unordered_map>

namespace scengine {

namespace {

struct Entry {
    SCHandleTable::Kind kind;
    DWORD thread;
    void* object;
};

// Objects of several apartments may come and go at once, so the table takes a lock.
struct Table {
    std::mutex lock;
    std::unordered_map<long, Entry> entries;
    unsigned long issued = 0;
};

// Never destroyed: an object that outlives the library's static data at process exit may still
// remove its handle.
Table& TheTable() {
    static Table* table = new Table;
    return *table;
}

// The n-th issued value: n times an odd number, cut to 31 bits, which gives every value from 0 to
// 2^31 - 1 once before any comes again; handles look unrelated to one another and stay positive.
long HandleValue(unsigned long n) noexcept { return static_cast<long>((n * 0x9E3779B1ul) & 0x7FFFFFFFul); }

bool IsPage(SCHandleTable::Kind kind) { return kind == SCHandleTable::Kind::Page; }
bool IsPoolRecord(SCHandleTable::Kind kind) { return kind == SCHandleTable::Kind::PoolRecord; }
bool IsRecord(SCHandleTable::Kind kind) { return kind != SCHandleTable::Kind::Page; }

}  // namespace

long SCHandleTable::AddPage(SCPage* page) noexcept { return Add(Kind::Page, page); }

long SCHandleTable::AddRecord(SCCursor* record, Kind kind) noexcept { return Add(kind, record); }

long SCHandleTable::Add(Kind kind, void* object) noexcept {
    Table& table = TheTable();
    std::lock_guard<std::mutex> guard(table.lock);
    long handle = 0;
    do {
        handle = HandleValue(++table.issued);
    } while (handle == 0 || table.entries.count(handle) != 0);
    try {
        table.entries.emplace(handle, Entry{kind, GetCurrentThreadId(), object});
    } catch (const std::bad_alloc&) {
        return 0;
    }
    return handle;
}

void SCHandleTable::Remove(long handle) noexcept {
    if (handle == 0) return;
    Table& table = TheTable();
    std::lock_guard<std::mutex> guard(table.lock);
    table.entries.erase(handle);
}

void* SCHandleTable::Find(long handle, bool (*accept)(Kind)) noexcept {
    if (handle <= 0) return nullptr;
    Table& table = TheTable();
    std::lock_guard<std::mutex> guard(table.lock);
    auto it = table.entries.find(handle);
    if (it == table.entries.end() || !accept(it->second.kind) || it->second.thread != GetCurrentThreadId())
        return nullptr;
    return it->second.object;
}

SCPage* SCHandleTable::FindPage(long handle) noexcept { return static_cast<SCPage*>(Find(handle, IsPage)); }

SCCursor* SCHandleTable::FindPoolRecord(long handle) noexcept {
    return static_cast<SCCursor*>(Find(handle, IsPoolRecord));
}

SCCursor* SCHandleTable::FindRecord(long handle) noexcept { return static_cast<SCCursor*>(Find(handle, IsRecord)); }

}  // namespace scengine
