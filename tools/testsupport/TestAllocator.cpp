// Replaces the program's global operator new and delete; see TestAllocator.h.
#include "TestAllocator.h"

#include <malloc.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <new>

namespace {

// A limit is on while g_limitOn; g_largeLeft counts down with every large block asked for.
std::atomic<bool> g_limitOn{false};
// Only blocks strictly larger than this many bytes count against the limit; smaller ones are
// always given.
std::atomic<size_t> g_largerThan{0};
// Signed, so it keeps falling below zero once used up, and every later large block is refused.
std::atomic<long> g_largeLeft{0};
std::atomic<int> g_refused{0};

// The watched bytes (owned by the watch); null when no watch is on.
std::atomic<const std::string*> g_watched{nullptr};
std::atomic<bool> g_seen{false};

// Example: largerThan 100, allowed 2. The first 101-byte block sees fetch_sub return 2 and is
// given, the second sees 1 and is given, and the third sees 0 and is refused, leaving -1. A block
// of 100 bytes or fewer never touches the counter.
bool Refuse(size_t size) {
    if (!g_limitOn.load() || size <= g_largerThan.load()) return false;
    if (g_largeLeft.fetch_sub(1) > 0) return false;
    ++g_refused;
    return true;
}

void* Allocate(size_t size) noexcept {
    if (Refuse(size)) return nullptr;
    // malloc(0) may return null, which would read as a refusal; asking for one byte gives a
    // zero-size new a real block.
    return malloc(size ? size : 1);
}

void Free(void* p) noexcept {
    if (!p) return;
    if (const std::string* watched = g_watched.load()) {
        // _msize can exceed the size asked for, so the scan covers the whole usable block. An
        // empty watched string (n 0) never matches, and the scan stops at the first match.
        const size_t size = _msize(p);
        const char* bytes = static_cast<const char*>(p);
        const size_t n = watched->size();
        for (size_t at = 0; n && at + n <= size && !g_seen.load(); ++at)
            if (memcmp(bytes + at, watched->data(), n) == 0) g_seen = true;
    }
    free(p);
}

}  // namespace

namespace corvtest {

AllocationLimit::AllocationLimit(size_t largerThan, int allowed) {
    g_largerThan = largerThan;
    g_largeLeft = allowed;
    g_refused = 0;
    // Switched on last, after the threshold, count and tally are in place.
    g_limitOn = true;
}

AllocationLimit::~AllocationLimit() { g_limitOn = false; }

int AllocationLimit::Refused() const { return g_refused.load(); }

FreedMemoryWatch::FreedMemoryWatch(const std::string& bytes) {
    g_seen = false;
    // The copy is made before g_watched is set, so making it is not scanned.
    g_watched = new std::string(bytes);
}

FreedMemoryWatch::~FreedMemoryWatch() {
    // Cleared before the delete, so freeing the watch's own copy of the bytes cannot count as a
    // match.
    const std::string* watched = g_watched.exchange(nullptr);
    delete watched;
}

bool FreedMemoryWatch::Seen() const { return g_seen.load(); }

}  // namespace corvtest

// The throwing forms turn a refused or failed block into std::bad_alloc.
void* operator new(size_t size) {
    if (void* p = Allocate(size)) return p;
    throw std::bad_alloc();
}

void* operator new[](size_t size) {
    if (void* p = Allocate(size)) return p;
    throw std::bad_alloc();
}

void* operator new(size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }

void operator delete(void* p) noexcept { Free(p); }
void operator delete[](void* p) noexcept { Free(p); }
void operator delete(void* p, size_t) noexcept { Free(p); }
void operator delete[](void* p, size_t) noexcept { Free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Free(p); }
