// The test program's own operator new and delete (TestAllocator.cpp: a program links the object
// library corvtestallocator to get them), for what a test must see of the heap:
//
// - AllocationLimit refuses large blocks while it lives: the first `allowed` blocks larger than
//   `largerThan` bytes are given, every later one is refused (std::bad_alloc, or null from the
//   nothrow forms). Stepping `allowed` up from 0 makes each large allocation of a call fail in
//   turn.
// - FreedMemoryWatch looks at every block given back while it lives and remembers whether one
//   still held its bytes (a secret that was not wiped before its buffer was freed).
//
// Only allocations of this program's code go through them (a DLL has its own operator new).
#pragma once

#include <stddef.h>

#include <string>

namespace corvtest {

class AllocationLimit {
public:
    AllocationLimit(size_t largerThan, int allowed);
    ~AllocationLimit();
    AllocationLimit(const AllocationLimit&) = delete;
    AllocationLimit& operator=(const AllocationLimit&) = delete;

    // The blocks refused so far.
    int Refused() const;
};

class FreedMemoryWatch {
public:
    explicit FreedMemoryWatch(const std::string& bytes);
    ~FreedMemoryWatch();
    FreedMemoryWatch(const FreedMemoryWatch&) = delete;
    FreedMemoryWatch& operator=(const FreedMemoryWatch&) = delete;

    // Whether a block given back since the watch began held the bytes.
    bool Seen() const;
};

}  // namespace corvtest
